#include "pylayer/names.hpp"

namespace qv {

PyObject* Name::get() const {
    if (obj_ == nullptr) {
        obj_ = check_borrowed(PyUnicode_InternFromString(text_));
    }
    return obj_;
}

namespace {

// The namespace of the interpreter's builtins module (borrowed; the module
// lives as long as the interpreter).
PyObject* builtins_dict() {
    static PyObject* builtins_module = nullptr;
    if (builtins_module == nullptr) {
        // Straight from the import system: PyImport_ImportModule would go
        // through the calling frame's __import__, which such a frame may lack.
        builtins_module = check_borrowed(PyImport_ImportModuleLevel("builtins", nullptr, nullptr, nullptr, 0));
    }
    return PyModule_GetDict(builtins_module);
}

// dict[key], borrowed, or nullptr when the key is missing; a lookup that
// fails (a key whose comparison raises) throws.
PyObject* find(PyObject* dict, PyObject* key) {
    PyObject* value = PyDict_GetItemWithError(dict, key);
    if (value == nullptr && PyErr_Occurred() != nullptr) {
        throw_error();
    }
    return value;
}

}  // namespace

Ref lookup(PyObject* module, const Name& name) {
    PyObject* key = name.get();
    PyObject* value = module != nullptr ? find(PyModule_GetDict(module), key) : nullptr;
    if (value == nullptr) {
        // The interpreter's own built-in names, not those of whichever frame
        // happens to be calling (code run by exec() may carry a dict of its own).
        value = find(builtins_dict(), key);
    }
    if (value == nullptr) {
        raise_format(PyExc_NameError, "name '%U' is not defined", key);
    }
    return Ref::borrow(value);
}

Ref builtin(const Name& name) {
    PyObject* key = name.get();
    PyObject* value = find(builtins_dict(), key);
    if (value == nullptr) {
        raise_format(PyExc_NameError, "name '%U' is not defined", key);
    }
    return Ref::borrow(value);
}

}  // namespace qv
