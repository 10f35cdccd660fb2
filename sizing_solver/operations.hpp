// The sizing helper's two operations and the limit of its solver.
#pragma once

#include "pylayer/op_table.hpp"

namespace qv::sizing {

inline constexpr char kModule[] = "_quorvex_sizing";

// The most base units a goal may span: the chain in whole units fills in one
// value for each, and beyond this many the answer is no longer quick. The
// module binds it as MOST_GOAL_UNITS, for the tools' checks of a goal.
inline constexpr long long kMostGoalUnits = 10'000'000;

inline constexpr const char* kExactChanceDoc =
    "exact_chance(base_unit, initial_balance, goal, max_loss) -> the chance, from 0.0 to 1.0, that a\n"
    "simulated run reaches its goal, with the runs' own arithmetic.";

inline constexpr const char* kModelChanceDoc =
    "model_chance(base_unit, initial_balance, goal, max_loss) -> the same chance with every amount at\n"
    "its decimal value, where no float rounding decides a balance that lands on a level.";

// The operation table: ROW(name, call form, doc, parameters...), in the order
// in which the load binds them (see pylayer/op_table.hpp).
#define QV_SIZING_OPERATIONS(ROW)                                                        \
    ROW(exact_chance, fixed, kExactChanceDoc, base_unit, initial_balance, goal, max_loss) \
    ROW(model_chance, fixed, kModelChanceDoc, base_unit, initial_balance, goal, max_loss)

QV_DECLARE_OPERATIONS(QV_SIZING_OPERATIONS)

}  // namespace qv::sizing
