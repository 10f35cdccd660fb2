// Stake placement: the cycle's stakes put on the table chip by chip.
#pragma once

#include "engine/live/run.hpp"

namespace qv::engine::live {

// Type "DC": each group of `indexes`, in list order.
void place_group_stakes(const RunState& run);
// Wheel sections: the section that the last scan chose, if any.
void place_section_stake(const RunState& run);

}  // namespace qv::engine::live
