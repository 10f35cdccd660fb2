// The progression that a prog_option selects.
#pragma once

#include "pylayer/ref.hpp"

namespace qv::engine {

// Which of progs (layout::kProgressions) `prog_option` equals, -1 none, with
// the list's containment test.
int option_index(PyObject* prog_option);

}  // namespace qv::engine
