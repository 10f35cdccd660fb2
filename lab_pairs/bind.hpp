// What _quorvex_lab's load calls to bind the paired sums' operations.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace qv::lab_pairs {

// Binds every operation of QV_LAB_PAIR_OPERATIONS into `namespace_dict`, as
// functions whose __module__ is `module_name`.
void bind_operations(PyObject* namespace_dict, PyObject* module_name);

}  // namespace qv::lab_pairs
