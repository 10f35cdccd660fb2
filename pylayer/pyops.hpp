// The interpreter operations that the modules' code is written in: calls,
// attribute access, comparisons, truth, arithmetic, rounding and printing,
// each with the interpreter's own semantics and errors.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>

#include "pylayer/names.hpp"

namespace qv {

// The most arguments that one call passes: each call's arguments are
// counted when it is compiled, and a call with more does not compile.
inline constexpr std::size_t kMaxCallArgs = 16;

// A call's positional arguments, written as a braced list: {a, b}. Their
// count N is part of the call's type.
template <std::size_t N>
using Args = PyObject* const (&)[N];

// The arguments of a call that passes none, written {}.
struct NoArgs {};

template <std::size_t N>
consteval void check_arg_count() {
    static_assert(N <= kMaxCallArgs, "a call passes at most kMaxCallArgs arguments");
}

namespace detail {
// `slots` holds the arguments from slots[1] on; slots[0] is free for the
// interpreter's use (PY_VECTORCALL_ARGUMENTS_OFFSET), or holds `self` for
// a method call.
Ref vectorcall(PyObject* callable, PyObject** slots, std::size_t n, PyObject* kwnames);
Ref vectorcall_method(const Name& method, PyObject** slots, std::size_t n);
Ref keyword_names(const Name& keyword);

template <std::size_t N, std::size_t Extra = 0>
std::array<PyObject*, 1 + N + Extra> slots_for(PyObject* first, const PyObject* const* args) {
    std::array<PyObject*, 1 + N + Extra> slots{};
    slots[0] = first;
    for (std::size_t i = 0; i < N; ++i) {
        slots[1 + i] = const_cast<PyObject*>(args[i]);
    }
    return slots;
}
}  // namespace detail

template <std::size_t N>
Ref call(PyObject* callable, Args<N> args) {
    check_arg_count<N>();
    auto slots = detail::slots_for<N>(nullptr, args);
    return detail::vectorcall(callable, slots.data(), N, nullptr);
}
Ref call(PyObject* callable, NoArgs = {});

// Positional arguments followed by one keyword argument.
template <std::size_t N>
Ref call_with_keyword(PyObject* callable, Args<N> args, const Name& keyword, PyObject* value) {
    check_arg_count<N + 1>();
    auto slots = detail::slots_for<N, 1>(nullptr, args);
    slots[1 + N] = value;
    Ref kwnames = detail::keyword_names(keyword);
    return detail::vectorcall(callable, slots.data(), N, kwnames.get());
}

template <std::size_t N>
Ref call_method(PyObject* obj, const Name& method, Args<N> args) {
    check_arg_count<N>();
    auto slots = detail::slots_for<N>(obj, args);
    return detail::vectorcall_method(method, slots.data(), N);
}
Ref call_method(PyObject* obj, const Name& method, NoArgs = {});

// A call whose arguments are counted only when it runs (they are passed on
// from a caller that counted them).
Ref call_all(PyObject* callable, std::span<PyObject* const> args);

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

// obj[i], as the subscript expression with a whole-number index (from the
// end when negative), owned, with the IndexError of the list or tuple.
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
