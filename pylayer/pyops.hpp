// The interpreter operations that the modules' code is written in: calls,
// attribute access, comparisons, truth, arithmetic, rounding and printing,
// each with the interpreter's own semantics and errors.
#pragma once

#include <initializer_list>
#include <span>

#include "pylayer/names.hpp"

namespace qv {

Ref call(PyObject* callable, std::initializer_list<PyObject*> args);
// Positional arguments followed by one keyword argument.
Ref call_with_keyword(PyObject* callable, std::initializer_list<PyObject*> args, const Name& keyword,
                      PyObject* value);
Ref call_method(PyObject* obj, const Name& method, std::initializer_list<PyObject*> args);
Ref get_attr(PyObject* obj, const Name& attr);

// `import name`, through the interpreter's import system.
Ref import_module(const char* name);
Ref import_module(const Name& name);
// namespace[name] = value, for filling a module's namespace at load.
void bind(PyObject* namespace_dict, const char* name, Ref value);
void bind(PyObject* namespace_dict, const Name& name, Ref value);

bool truthy(PyObject* obj);
// `a OP b` as the expression evaluates it: the rich comparison, then truth.
bool compare(PyObject* a, PyObject* b, int op);
inline bool equals(PyObject* a, PyObject* b) { return compare(a, b, Py_EQ); }
// `item in container`.
bool contains(PyObject* container, PyObject* item);

Ref py_int(long long value);
Ref py_float(double value);
Ref py_text(const char* text);

Ref add(PyObject* a, PyObject* b);
Ref subtract(PyObject* a, PyObject* b);
Ref multiply(PyObject* a, PyObject* b);
Ref true_divide(PyObject* a, PyObject* b);
Ref negative(PyObject* a);

// round(x, 2), the interpreter's built-in.
Ref round2(PyObject* x);

// list.append(item), the method call on whatever object holds the list.
void append(PyObject* list, PyObject* item);

// obj[i], as the subscript expression with a whole-number index.
Ref get_item(PyObject* obj, Py_ssize_t index);

// print(text): text and a line end written to sys.stdout, whole, in one
// write. As print() does, nothing is written when sys.stdout is None.
void print_line(PyObject* text);
// print(prefix + str(obj)): the text that print() would write, in one write.
void print_with(const Name& prefix, PyObject* obj);
// print(obj), likewise.
void print_str(PyObject* obj);
// print(prefix + str(list)) for the list of those whole numbers, without
// making the list.
void print_with(const Name& prefix, std::span<const Py_ssize_t> numbers);

}  // namespace qv
