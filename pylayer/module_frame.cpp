#include "pylayer/module_frame.hpp"

#include <cstring>

#include "pylayer/names.hpp"

namespace qv {

namespace {

// The frame of the module in this shared library. Each module is its own
// library with its own copy of this code, so there is exactly one.
ModuleFrame* registered_frame = nullptr;

// Copies spec.<from> into the namespace as <to>; a missing attribute is
// skipped, and None is skipped when `allow_none` is false.
void copy_spec_attribute(PyObject* spec, PyObject* dict, const char* from, const char* to, bool allow_none) {
    Ref value = Ref::steal(PyObject_GetAttrString(spec, from));
    if (!value) {
        // Only AttributeError counts as missing; an error of another kind raised by the spec's
        // attribute access fails the load.
        if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
            PyErr_Clear();
            return;
        }
        throw_error();
    }
    if (allow_none || value.get() != Py_None) {
        check_status(PyDict_SetItemString(dict, to, value.get()));
    }
}

[[nodiscard]] PyObject* refuse_interpreter() {
    PyErr_SetString(PyExc_ImportError,
                    "Interpreter change detected - this module can only be loaded into one interpreter per process.");
    return nullptr;
}

PyObject* create_step(PyObject* spec, PyModuleDef*) {
    ModuleFrame* frame = registered_frame;
    // The module lives in the main interpreter only (its slots say so; the
    // interpreter itself refuses it to an isolated sub-interpreter). A
    // sub-interpreter that shares the main one's lock is refused here,
    // before anything is recorded, so that it takes nothing of the module's
    // and the main interpreter can import it afterwards.
    PyInterpreterState* interpreter = PyInterpreterState_Get();
    if (interpreter != PyInterpreterState_Main()) {
        return refuse_interpreter();
    }
    const std::int64_t current = PyInterpreterState_GetID(interpreter);
    if (frame->interpreter_id == -1) {
        frame->interpreter_id = current;
    } else if (frame->interpreter_id != current) {
        return refuse_interpreter();  // a main interpreter of the runtime's earlier life
    }
    if (frame->loaded != nullptr) {
        return Py_NewRef(frame->loaded);
    }
    try {
        Ref name = Ref::checked(PyObject_GetAttrString(spec, "name"));
        Ref module = Ref::checked(PyModule_NewObject(name.get()));
        PyObject* dict = check_borrowed(PyModule_GetDict(module.get()));
        copy_spec_attribute(spec, dict, "loader", "__loader__", true);
        copy_spec_attribute(spec, dict, "origin", "__file__", true);
        copy_spec_attribute(spec, dict, "parent", "__package__", true);
        copy_spec_attribute(spec, dict, "submodule_search_locations", "__path__", false);
        return module.release();
    } catch (...) {
        if (holds_no_thread_state()) {
            throw;
        }
        set_error_from_current_exception();
        return nullptr;
    }
}

int exec_step(PyObject* module) {
    ModuleFrame* frame = registered_frame;
    if (frame->loaded != nullptr) {
        if (frame->loaded == module) {
            return 0;
        }
        PyErr_Format(PyExc_RuntimeError,
                     "Module '%s' has already been imported. Re-initialisation is not supported.", frame->name);
        return -1;
    }

    // Built for 3.12: the running interpreter's version text must begin so.
    const char* runtime = Py_GetVersion();
    if (std::strncmp(runtime, "3.12", 4) != 0) {
        char runtime_major_minor[5] = {0};
        std::size_t n = 0;
        bool seen_dot = false;
        while (n < 4 && runtime[n] != '\0') {
            const char c = runtime[n];
            if (c == '.') {
                if (seen_dot) {
                    break;
                }
                seen_dot = true;
            } else if (c < '0' || c > '9') {
                break;
            }
            runtime_major_minor[n++] = c;
        }
        if (PyErr_WarnFormat(PyExc_RuntimeWarning, 1,
                             "compiletime version %s of module '%.100s' does not match runtime version %s", "3.12",
                             frame->name, runtime_major_minor) < 0) {
            return -1;
        }
    }

    frame->loaded = Py_NewRef(module);
    try {
        PyObject* modules = check_borrowed(PyImport_GetModuleDict());
        Ref key = Ref::checked(PyUnicode_FromString(frame->name));
        if (check_status(PyDict_Contains(modules, key.get())) == 0) {
            check_status(PyDict_SetItem(modules, key.get(), module));
        }
        frame->populate(module);
        return 0;
    } catch (...) {
        if (holds_no_thread_state()) {
            throw;
        }
        set_error_from_current_exception();
    }
    add_traceback(frame->init_entry, frame->name);
    Py_CLEAR(frame->loaded);
    if (PyErr_Occurred() == nullptr) {
        PyErr_SetString(PyExc_ImportError, frame->init_entry);
    }
    return -1;
}

}  // namespace

ModuleFrame::ModuleFrame(const char* module_name, const char* init, Populate populate_fn) noexcept
    : name(module_name), init_entry(init), populate(populate_fn) {
    slots[0] = {Py_mod_create, reinterpret_cast<void*>(&create_step)};
    slots[1] = {Py_mod_exec, reinterpret_cast<void*>(&exec_step)};
    slots[2] = {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED};
    slots[3] = {0, nullptr};
    def = {
        PyModuleDef_HEAD_INIT,
        module_name,
        nullptr,  // no documentation text
        0,        // no per-module state
        nullptr,  // the operations reach the namespace in the execution step
        slots,
        nullptr,
        nullptr,
        nullptr,
    };
    registered_frame = this;
}

// Only prepares the definition and returns it; no module exists until the import system runs the
// slots.
PyObject* ModuleFrame::definition() noexcept { return PyModuleDef_Init(&def); }

}  // namespace qv
