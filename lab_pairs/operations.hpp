// The lab's paired sums, made natively: the operations that _quorvex_lab
// binds beside its batch entry, from this folder's own row list.
#pragma once

#include "pylayer/op_table.hpp"

namespace qv::lab_pairs {

inline constexpr char kModule[] = "_quorvex_lab";

// The five sums kept per pair of combinations i < j, in this order: the
// seeds both ended, i won where j did not, j won where i did not, the sum of
// i's final balance minus j's, and its sum of squares (in cents).
inline constexpr std::size_t kWidth = 5;

// The largest value of a field of the accumulator (a signed 64-bit number).
inline constexpr long long kLargest = 0x7fffffffffffffffLL;

inline constexpr const char* kAddPairBlockDoc =
    "add_pair_block(accumulator, count, headroom, active, ended, won, cents) -> the headroom used, or None.\n"
    "Adds the paired sums of a block of seeds into `accumulator`, a writable buffer of five signed 64-bit\n"
    "fields per pair i < j of `count` combinations (pairs in the order (0, 1), (0, 2), .., (1, 2), ..).\n"
    "`active`: the combinations played at the block's seeds, ascending; `ended`, `won`: for each, one\n"
    "byte (0 or 1) per seed; `cents`: for each, its final balances as signed 64-bit numbers. The block\n"
    "uses at most its seeds' sum of max(spread * spread, 1) of headroom (spread: the seed's largest\n"
    "balance less its lowest, over the runs that ended); when that is more than `headroom` nothing is\n"
    "added and None is returned.";

inline constexpr const char* kFlushPairSumsDoc =
    "flush_pair_sums(accumulator, sums) -> None. Adds every field of `accumulator` (signed 64-bit numbers)\n"
    "into the item of `sums` at the same place, as sums[k] = sums[k] + field, and sets the field to 0.";

// The operation table: ROW(name, call form, doc, parameters...), in the
// order in which the load binds them (see pylayer/op_table.hpp).
#define QV_LAB_PAIR_OPERATIONS(ROW)                                                              \
    ROW(add_pair_block, fixed, kAddPairBlockDoc, accumulator, count, headroom, active, ended, won, \
        cents)                                                                                    \
    ROW(flush_pair_sums, fixed, kFlushPairSumsDoc, accumulator, sums)

QV_DECLARE_OPERATIONS(QV_LAB_PAIR_OPERATIONS)

}  // namespace qv::lab_pairs
