// The load frame shared by both modules: multi-phase initialisation with one
// creation step and one execution step, load bookkeeping, the version check,
// registration and failure handling.
//
// Each module owns one ModuleFrame (one per process, since each module is its
// own shared library) and supplies `populate`, which fills the namespace once
// the frame's own steps have run.
#pragma once

#include <cstdint>

#include "pylayer/ref.hpp"

namespace qv {

struct ModuleFrame {
    using Populate = void (*)(PyObject* module);  // throws PythonError

    ModuleFrame(const char* module_name, const char* init_entry, Populate populate_fn) noexcept;

    // The PyModuleDef to return from PyInit_<name>.
    PyObject* definition() noexcept;

    // The loaded module object, or null before a load or after a failed one.
    PyObject* module() const noexcept { return loaded; }

    const char* name;
    const char* init_entry;  // "init <name>": traceback entry and import error
    Populate populate;
    std::int64_t interpreter_id = -1;  // the main interpreter's, once it created the module
    PyObject* loaded = nullptr;  // owned reference

    PyModuleDef_Slot slots[4];
    PyModuleDef def;
};

}  // namespace qv
