// Every name the sizing helper binds at load or looks up while it runs,
// declared once.
#pragma once

#include "pylayer/names.hpp"

namespace qv::sizing {

// Names bound in the module's namespace at load.
inline const Name kDocName("__doc__");
inline const Name kMostGoalUnitsName("MOST_GOAL_UNITS");

// Modules the solver imports through the import system at use, and the
// attributes it takes from them.
inline const Name kFractions("fractions");
inline const Name kFraction("Fraction");

}  // namespace qv::sizing
