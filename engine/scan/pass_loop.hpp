// The watch loop shared by the two trigger scans.
//
// Both scans follow the live table pass by pass (one pass per spin), keep a
// hit count per group over the latest `scan_times` results, and stop at the
// first check where some group has no hit. They differ only in the groups
// they count and in what they make of the absent ones, so the loop lives
// here and each scan hands it its group table.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/frame/operations.hpp"

namespace qv::engine::scan {

// One counted group: the classifier asked about a result and the label it
// gives for a result of this group. Counters follow the table's order.
struct Group {
    Op classifier;
    const Name* label;
};

struct Trigger {
    // Positions (from 1, in table order) of the groups with no hit at the
    // triggering check, ascending; never empty.
    std::vector<long> absent;
    // The history the caller carries on with: its own list, or the reversed
    // copy made by an initial reading of the table.
    Ref numbers;
};

// Runs passes until a check triggers, on the arguments that both scans take:
// casino, table, currency, balance, initial_balance, version, scan_times,
// just_start, numbers. P is the parameters of either scan.
template <class P>
Trigger watch(const P& p, const Group* groups, std::size_t group_count);

}  // namespace qv::engine::scan
