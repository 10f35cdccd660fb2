// The trigger scans of a native run (engine/scan/'s watch loop): follow the
// table pass by pass until a dozen or a column (or a wheel section) has had
// no hit in the latest `scan_times` results.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/native_live/live_host.hpp"

namespace qv::engine::native_live {

struct ScanCall {
    bool dozens_and_columns;  // the six groups of the table, else the three sections
    bool stake_us;
    long long scan_times;
    bool just_start;
};

// The positions (from 1, ascending) of the groups absent at the triggering
// check. `numbers` is the run's history, carried on as the scan leaves it.
std::vector<int> watch(LiveHost& host, const ScanCall& call, std::vector<std::uint8_t>& numbers);

}  // namespace qv::engine::native_live
