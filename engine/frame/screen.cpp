#include "engine/frame/screen.hpp"

#include <string>

#include "engine/frame/platform.hpp"

namespace qv::engine {

namespace {

PyObject* screen_size(PyObject*, PyObject*) {
    // The platform call builds its error text: an allocation that fails
    // there is the interpreter's MemoryError, not the end of the process.
    try {
        platform::ScreenSize size;
        std::string error;
        if (!platform::primary_screen_size(size, error)) {
            PyErr_SetString(PyExc_RuntimeError, error.c_str());
            return nullptr;
        }
        return Py_BuildValue("(ll)", size.width, size.height);
    } catch (...) {
        if (holds_no_thread_state()) {
            throw;
        }
        set_error_from_current_exception();
    }
    return nullptr;
}

PyMethodDef size_def = {"size", &screen_size, METH_NOARGS,
                        "size() -> (width, height) of the primary screen in pixels"};

}  // namespace

Ref make_screen() {
    Ref screen = Ref::checked(PyModule_New("Quorvex.screen"));
    Ref name = Ref::checked(PyUnicode_FromString("Quorvex.screen"));
    Ref size = Ref::checked(PyCFunction_NewEx(&size_def, nullptr, name.get()));
    check_status(PyObject_SetAttrString(screen.get(), "size", size.get()));
    return screen;
}

}  // namespace qv::engine
