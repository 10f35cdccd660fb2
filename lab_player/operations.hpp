// The lab's native player: its operations.
#pragma once

#include "pylayer/op_table.hpp"

namespace qv::lab {

// An array with linkage, not a pointer to a literal, because lab_module.cpp passes it as a
// template argument, which a string literal cannot be.
inline constexpr char kModule[] = "_quorvex_lab";

inline constexpr const char* kPlayChunkDoc =
    "play_chunk(combinations, first_seed, count, with_runs) -> one dict per combination (a RunSettings):\n"
    "the sums of Tally of its runs at seeds first_seed .. first_seed + count - 1 at the native table,\n"
    "the per-seed columns (\"seed_ended\", \"seed_won\", \"seed_cents\") and, when with_runs is true,\n"
    "the runs themselves (\"records\", with each run's ledger and series).";

inline constexpr const char* kWheelDrawsDoc =
    "wheel_draws(seed, count) -> the first `count` results of the native table's wheel seeded `seed`.";

inline constexpr const char* kMissDrawsDoc =
    "miss_draws(seed, count) -> the first `count` random() draws of the native table's misses\n"
    "generator for the table seeded `seed`.";

// This is the one operation of the single form: its amount can be given by position only, while
// the others also take their parameters by name.
inline constexpr const char* kRoundMoneyDoc = "round_money(amount) -> round(amount, 2) as the native runs round a float.";

// The operation table: ROW(name, call form, doc, parameters...), in the order
// in which the load binds them (see pylayer/op_table.hpp).
#define QV_LAB_OPERATIONS(ROW)                                                        \
    ROW(play_chunk, fixed, kPlayChunkDoc, combinations, first_seed, count, with_runs) \
    ROW(wheel_draws, fixed, kWheelDrawsDoc, seed, count)                              \
    ROW(miss_draws, fixed, kMissDrawsDoc, seed, count)                                \
    ROW(round_money, single, kRoundMoneyDoc, amount)

// The parameter names in the list serve twice: callers may use them as keywords, and the bodies
// read them as fields of Params, such as p.seed. Renaming or reordering one therefore changes the
// Python call as well as the C++ code.
QV_DECLARE_OPERATIONS(QV_LAB_OPERATIONS)

}  // namespace qv::lab
