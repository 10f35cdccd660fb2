/*
 * Resolves the names the engine uses at run time to Python objects. Name::get turns its C text
 * into an interned key on first use and keeps it; lookup tries that key in the module's namespace,
 * then in the current builtins, and raises NameError if neither has it.
 */
#include "names.hpp"

namespace qv {

PyObject* Name::get() const {
    if (obj_ == nullptr) {
        obj_ = check_borrowed(PyUnicode_InternFromString(text_));
    }
    return obj_;
}

Ref lookup(PyObject* module, const Name& name) {
    PyObject* key = name.get();
    if (module != nullptr) {
        PyObject* dict = PyModule_GetDict(module);
        PyObject* value = PyDict_GetItemWithError(dict, key);
        if (value != nullptr) {
            return Ref::borrow(value);
        }
        // A null value means either an absent key or a failed lookup; only a pending exception
        // tells them apart, and only absence may fall through to the builtins.
        if (PyErr_Occurred() != nullptr) {
            throw_error();
        }
    }
    PyObject* builtins = PyEval_GetBuiltins();
    if (builtins != nullptr) {
        PyObject* value = PyDict_GetItemWithError(builtins, key);
        if (value != nullptr) {
            return Ref::borrow(value);
        }
        if (PyErr_Occurred() != nullptr) {
            throw_error();
        }
    }
    raise_format(PyExc_NameError, "name '%U' is not defined", key);
}

PyObject* builtin(const Name& name) {
    // Taken from the interpreter's builtins module rather than from the
    // frame's builtins, so that the interpreter's own function is used.
    static PyObject* builtins_module = nullptr;
    if (builtins_module == nullptr) {
        builtins_module = check_borrowed(PyImport_ImportModule("builtins"));
    }
    return check_borrowed(PyDict_GetItemWithError(PyModule_GetDict(builtins_module), name.get()));
}

}  // namespace qv
