// One combination of a chunk as the native player holds it: the run's
// settings as the strategy takes them and the table's rules as Rulvanta's
// stand-in would be configured with them, read from a RunSettings while the
// interpreter lock is held.
#pragma once

#include <memory>

#include "engine/native_live/live_run.hpp"
#include "engine/native_table/table.hpp"
#include "pylayer/ref.hpp"

namespace qv::lab {

struct Combination {
    engine::native_live::LiveSettings live;
    engine::native_table::TableRules rules;
    double max_dozen = 0;          // the table's maximum on a dozen, as the run compares it
    std::shared_ptr<engine::native_table::ChipSplitter> splitter;
};

// The table's rules that every combination shares (quorvex_tools.table_rules).
struct SharedTableRules {
    std::vector<PyObject*> max_bets;  // borrowed from `held`
    Ref held;
    int max_entry[engine::native_table::kSpotKinds] = {};
    int history = 0;
    int display_length = 0;
    std::array<int, engine::native_table::kPockets> wheel_order{};
    std::array<bool, engine::native_table::kPockets> black{};
    std::int64_t return_factor[engine::native_table::kSpotKinds] = {};
};

SharedTableRules read_shared_rules();

// The combination of `settings` (a RunSettings); the interpreter's TypeError
// or ValueError for a field the native table cannot play.
Combination read_combination(PyObject* settings, const SharedTableRules& shared);

}  // namespace qv::lab
