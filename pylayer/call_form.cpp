/*
 * Matches the arguments of a call to an operation's parameters and words the refusals. parse_fixed
 * takes positional arguments first, then looks up the remaining parameters by name, and only then
 * looks for keywords that don't belong. Parameter names become interpreter strings on first use
 * and are kept in the signature, a cache that relies on the interpreter lock being held.
 * fail_entry is the last step of a failed call.
 */
#include "pylayer/call_form.hpp"

namespace qv {

Signature::Signature(const char* module_name, const char* op_name, const std::string_view* param_list,
                     std::size_t n)
    : module(module_name), name(op_name), qualname(std::string(module_name) + "." + op_name), count(n) {
    for (std::size_t i = 0; i < n; ++i) {
        // Only the view is copied, not the characters, so the text behind the parameter names has
        // to outlive the signature.
        params[i] = param_list[i];
    }
}

namespace {

PyObject* param_name(const Signature& sig, std::size_t i) {
    if (sig.names[i] == nullptr) {
        PyObject* name = check_borrowed(
            PyUnicode_FromStringAndSize(sig.params[i].data(), static_cast<Py_ssize_t>(sig.params[i].size())));
        // Interning may replace the pointer with an existing equal string, so the name is stored
        // only afterwards. The signature keeps this reference for good, which lets callers treat
        // the result as borrowed.
        PyUnicode_InternInPlace(&name);
        sig.names[i] = name;
    }
    return sig.names[i];
}

// For wheel_draws called with one argument this reads "wheel_draws() takes exactly 2 positional
// arguments (1 given)".
[[noreturn]] void raise_count(const Signature& sig, Py_ssize_t given) {
    raise_format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
                 sig.name, "exactly", static_cast<Py_ssize_t>(sig.count), sig.count == 1 ? "" : "s",
                 given);
}

}  // namespace

void parse_fixed(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** out, Ref* held) {
    const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
    const auto count = static_cast<Py_ssize_t>(sig.count);
    if (nargs > count) {
        raise_count(sig, nargs);
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) {
        out[i] = PyTuple_GET_ITEM(args, i);
    }
    const bool has_kwargs = kwargs != nullptr && PyDict_GET_SIZE(kwargs) > 0;
    if (!has_kwargs) {
        if (nargs != count) {
            raise_count(sig, nargs);
        }
        return;
    }
    // The parameters not given by position are taken by name, in order; the
    // first one missing is reported by its position.
    for (Py_ssize_t i = nargs; i < count; ++i) {
        // A null result means either a missing name or a failed comparison; the pending error
        // tells which.
        PyObject* value = PyDict_GetItemWithError(kwargs, param_name(sig, static_cast<std::size_t>(i)));
        if (value == nullptr) {
            if (PyErr_Occurred() != nullptr) {
                throw_error();
            }
            // The index stands in for the number given: play_chunk(c, count=5) lacks first_seed at
            // index 1 and reports 1 given, although count was passed too.
            raise_count(sig, i);
        }
        held[i] = Ref::borrow(value);
        out[i] = value;
    }
    // Then every name given must be one of the parameters taken by name.
    const Py_ssize_t taken_by_name = count - nargs;
    // Each parameter taken by name was found above, so an equal size leaves no room for a stray
    // keyword and the slower scan is skipped.
    if (PyDict_GET_SIZE(kwargs) == taken_by_name) {
        return;
    }
    Py_ssize_t pos = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
        if (!PyUnicode_Check(key)) {
            raise_format(PyExc_TypeError, "%.200s() keywords must be strings", sig.name);
        }
        Py_ssize_t found = -1;
        for (Py_ssize_t i = 0; i < count; ++i) {
            const int equal = PyUnicode_Compare(key, param_name(sig, static_cast<std::size_t>(i)));
            // -1 also means that the key sorts before the name, so it is an error only when one is
            // pending.
            if (equal == -1 && PyErr_Occurred() != nullptr) {
                throw_error();
            }
            if (equal == 0) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            raise_format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", sig.name, key);
        }
        // This parameter was already filled by position: wheel_draws(1, seed=2, count=3) finds
        // seed at index 0, below nargs of 1.
        if (found < nargs) {
            raise_format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'", sig.name,
                         key);
        }
    }
}

void fail_entry(const Signature& sig) {
    // Works only inside a catch block, as it reads the exception being handled. The error has to
    // be set first, for the traceback entry to have something to attach to.
    set_error_from_current_exception();
    add_traceback(sig.qualname.c_str(), sig.module);
}

}  // namespace qv
