#include "pylayer/pyops.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string>

#include "pylayer/looked_up_names.hpp"

namespace qv {

using namespace layer_names;

namespace detail {

Ref vectorcall(PyObject* callable, PyObject** slots, std::size_t n, PyObject* kwnames) {
    return Ref::checked(PyObject_Vectorcall(callable, slots + 1, n | PY_VECTORCALL_ARGUMENTS_OFFSET, kwnames));
}

Ref vectorcall_method(const Name& method, PyObject** slots, std::size_t n) {
    // `self` in slots[0] is borrowed from the caller, who holds it.
    return Ref::checked(PyObject_VectorcallMethod(method.get(), slots, n + 1, nullptr));
}

Ref keyword_names(const Name& keyword) { return Ref::checked(PyTuple_Pack(1, keyword.get())); }

}  // namespace detail

Ref call(PyObject* callable, NoArgs) {
    PyObject* slots[1] = {nullptr};
    return detail::vectorcall(callable, slots, 0, nullptr);
}

Ref call_all(PyObject* callable, std::span<PyObject* const> args) {
    return Ref::checked(PyObject_Vectorcall(callable, args.data(), args.size(), nullptr));
}

Ref call_method(PyObject* obj, const Name& method, NoArgs) {
    PyObject* slots[1] = {obj};
    return detail::vectorcall_method(method, slots, 0);
}

Ref get_attr(PyObject* obj, const Name& attr) { return Ref::checked(PyObject_GetAttr(obj, attr.get())); }

Ref import_module(const char* name) { return Ref::checked(PyImport_ImportModule(name)); }
Ref import_module(const Name& name) { return Ref::checked(PyImport_Import(name.get())); }

void bind(PyObject* namespace_dict, const char* name, Ref value) {
    check_status(PyDict_SetItemString(namespace_dict, name, value.get()));
}
void bind(PyObject* namespace_dict, const Name& name, Ref value) {
    check_status(PyDict_SetItem(namespace_dict, name.get(), value.get()));
}

bool truthy(PyObject* obj) { return check_status(PyObject_IsTrue(obj)) != 0; }

bool compare(PyObject* a, PyObject* b, int op) {
    Ref result = Ref::checked(PyObject_RichCompare(a, b, op));
    if (result.get() == Py_True) {
        return true;
    }
    if (result.get() == Py_False) {
        return false;
    }
    return truthy(result.get());
}

bool contains(PyObject* container, PyObject* item) { return check_status(PySequence_Contains(container, item)) != 0; }

Ref py_int(long long value) { return Ref::checked(PyLong_FromLongLong(value)); }
Ref py_float(double value) { return Ref::checked(PyFloat_FromDouble(value)); }
Ref py_text(const char* text) { return Ref::checked(PyUnicode_FromString(text)); }

Ref add(PyObject* a, PyObject* b) { return Ref::checked(PyNumber_Add(a, b)); }
Ref subtract(PyObject* a, PyObject* b) { return Ref::checked(PyNumber_Subtract(a, b)); }
Ref multiply(PyObject* a, PyObject* b) { return Ref::checked(PyNumber_Multiply(a, b)); }
Ref true_divide(PyObject* a, PyObject* b) { return Ref::checked(PyNumber_TrueDivide(a, b)); }
Ref negative(PyObject* a) { return Ref::checked(PyNumber_Negative(a)); }

namespace {

// Whether `fn` is the interpreter's own round(): a built-in function of that
// name of the builtins module, recognised afterwards by its C function.
bool is_interpreter_round(PyObject* fn) {
    static PyCFunction interpreter_round = nullptr;
    if (!PyCFunction_CheckExact(fn)) {
        return false;
    }
    const PyMethodDef* def = reinterpret_cast<PyCFunctionObject*>(fn)->m_ml;
    if (interpreter_round != nullptr) {
        return def->ml_meth == interpreter_round;
    }
    PyObject* self = PyCFunction_GET_SELF(fn);
    if (std::strcmp(def->ml_name, "round") != 0 || self == nullptr || !PyModule_CheckExact(self)) {
        return false;
    }
    const char* module_name = PyModule_GetName(self);
    if (module_name == nullptr) {
        PyErr_Clear();
        return false;
    }
    if (std::strcmp(module_name, "builtins") != 0) {
        return false;
    }
    interpreter_round = def->ml_meth;
    return true;
}

}  // namespace

Ref round2(PyObject* x) {
    Ref round = builtin(kRound);
    // round(n, 2) of a whole number is n itself (int.__round__ hands back the
    // very object for a number of digits from 0).
    if (PyLong_CheckExact(x) && is_interpreter_round(round.get())) {
        return Ref::borrow(x);
    }
    Ref two = py_int(2);
    return call(round.get(), {x, two.get()});
}

void append(PyObject* list, PyObject* item) {
    if (PyList_CheckExact(list)) {
        check_status(PyList_Append(list, item));
        return;
    }
    call_method(list, kAppend, {item});
}

Ref get_item(PyObject* obj, Py_ssize_t index) {
    // The length is read now, not before: whatever ran since may have
    // changed the list. A negative index counts from the end, as in Python.
    if (PyList_CheckExact(obj)) {
        const Py_ssize_t n = PyList_GET_SIZE(obj);
        const Py_ssize_t at = index < 0 ? index + n : index;
        if (at < 0 || at >= n) {
            raise(PyExc_IndexError, "list index out of range");
        }
        return Ref::borrow(PyList_GET_ITEM(obj, at));
    }
    if (PyTuple_CheckExact(obj)) {
        const Py_ssize_t n = PyTuple_GET_SIZE(obj);
        const Py_ssize_t at = index < 0 ? index + n : index;
        if (at < 0 || at >= n) {
            raise(PyExc_IndexError, "tuple index out of range");
        }
        return Ref::borrow(PyTuple_GET_ITEM(obj, at));
    }
    Ref key = Ref::checked(PyLong_FromSsize_t(index));
    return Ref::checked(PyObject_GetItem(obj, key.get()));
}

namespace {

// sys.stdout as print() finds it, owned for the write (whatever runs
// meanwhile may rebind it), or null when it is None.
Ref standard_output() {
    Ref out = Ref::borrow(PySys_GetObject(kStdout.text()));
    if (!out) {
        raise(PyExc_RuntimeError, "lost sys.stdout");
    }
    return out.get() == Py_None ? Ref() : std::move(out);
}

// The texts `parts` (exact str) and a line end, as one new text.
Ref line_of(std::initializer_list<PyObject*> parts) {
    Py_ssize_t length = 1;
    Py_UCS4 widest = 127;
    for (PyObject* part : parts) {
        length += PyUnicode_GET_LENGTH(part);
        widest = std::max(widest, PyUnicode_MAX_CHAR_VALUE(part));
    }
    Ref line = Ref::checked(PyUnicode_New(length, widest));
    Py_ssize_t at = 0;
    for (PyObject* part : parts) {
        const Py_ssize_t n = PyUnicode_GET_LENGTH(part);
        if (PyUnicode_CopyCharacters(line.get(), at, part, 0, n) < 0) {
            throw_error();
        }
        at += n;
    }
    PyUnicode_WRITE(PyUnicode_KIND(line.get()), PyUnicode_DATA(line.get()), at, '\n');
    return line;
}

// A whole number's digits, appended as int.__repr__ writes them.
void append_whole(std::string& text, long long value) {
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, written.ptr);
}

// str(list) for an exact list of exact whole and real numbers, written into
// `text` as the list's repr writes it: "[" then the items' reprs joined by
// ", " then "]". False, with `text` as it was, for any other list or value,
// whose repr may be the user's own.
bool plain_list_text(PyObject* obj, std::string& text) {
    if (!PyList_CheckExact(obj)) {
        return false;
    }
    const std::size_t start = text.size();
    text += '[';
    const Py_ssize_t n = PyList_GET_SIZE(obj);
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = PyList_GET_ITEM(obj, i);
        if (i > 0) {
            text += ", ";
        }
        if (PyLong_CheckExact(item)) {
            int overflow = 0;
            const long value = PyLong_AsLongAndOverflow(item, &overflow);
            if (overflow == 0) {
                append_whole(text, value);
                continue;
            }
        } else if (PyFloat_CheckExact(item)) {
            // float.__repr__ itself: the shortest text that reads back.
            char* repr = PyOS_double_to_string(PyFloat_AS_DOUBLE(item), 'r', 0, Py_DTSF_ADD_DOT_0, nullptr);
            if (repr == nullptr) {
                throw_error();
            }
            text += repr;
            PyMem_Free(repr);
            continue;
        }
        text.resize(start);
        return false;
    }
    text += ']';
    return true;
}

// out.write(line), the call print() makes.
void write_line(const Ref& out, PyObject* line) { call_method(out.get(), kWrite, {line}); }

// `line` written to sys.stdout, unless that is None.
void write_to_stdout(PyObject* line) {
    Ref out = standard_output();
    if (!out) {
        return;
    }
    write_line(out, line);
}

// The text made so far (UTF-8) and a line end, written to sys.stdout.
void write_text_line(std::string& text) {
    text += '\n';
    Ref line = Ref::checked(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    write_to_stdout(line.get());
}

}  // namespace

void print_line(PyObject* text) {
    // print() takes sys.stdout before it turns its argument into text.
    Ref out = standard_output();
    if (!out) {
        return;
    }
    Ref str = PyUnicode_CheckExact(text) ? Ref::borrow(text) : Ref::checked(PyObject_Str(text));
    Ref line = line_of({str.get()});
    write_line(out, line.get());
}

void print_with(const Name& prefix, PyObject* obj) {
    std::string text = prefix.text();
    if (plain_list_text(obj, text)) {
        write_text_line(text);
        return;
    }
    Ref tail = Ref::checked(PyObject_Str(obj));
    Ref line = line_of({prefix.get(), tail.get()});
    write_to_stdout(line.get());
}

void print_with(const Name& prefix, std::span<const Py_ssize_t> numbers) {
    std::string text = prefix.text();
    text += '[';
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        if (k > 0) {
            text += ", ";
        }
        append_whole(text, numbers[k]);
    }
    text += ']';
    write_text_line(text);
}

void print_str(PyObject* obj) {
    std::string text;
    if (plain_list_text(obj, text)) {
        write_text_line(text);
        return;
    }
    Ref str = Ref::checked(PyObject_Str(obj));
    print_line(str.get());
}

}  // namespace qv
