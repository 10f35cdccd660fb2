// The names that the layer's own helpers look up while they run (print,
// round, append), declared once.
#pragma once

#include "pylayer/names.hpp"

namespace qv::layer_names {

// Built-in names, taken from the builtins.
inline const Name kRound("round");

// Attributes and methods: of sys, of sys.stdout, of a list-like object and
// of a file.
inline const Name kStdout("stdout");
inline const Name kWrite("write");
inline const Name kAppend("append");
inline const Name kClose("close");

}  // namespace qv::layer_names
