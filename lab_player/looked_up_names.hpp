// Every name the lab's native player binds at load or looks up while it
// runs, declared once.
#pragma once

#include "pylayer/names.hpp"

namespace qv::lab {

// Names bound in the module's namespace at load.
inline const Name kDocName("__doc__");

// The table's shared rules, read from their one home when a chunk begins.
inline constexpr const char* kTableRulesModule = "quorvex_tools.table_rules";
inline const Name kDefaultMaxBets("DEFAULT_MAX_BETS");
inline const Name kHistory("HISTORY");
inline const Name kDisplayLength("DISPLAY_LENGTH");
inline const Name kMaxEntry("MAX_ENTRY");
inline const Name kWheelOrder("WHEEL_ORDER");
inline const Name kRed("RED");
inline const Name kReturnFactor("RETURN_FACTOR");

// The fields of a RunSettings the player reads.
inline const Name kType("type");
inline const Name kProg("prog");
inline const Name kWindow("window");
inline const Name kBaseUnit("base_unit");
inline const Name kBalance("balance");
inline const Name kGoal("goal");
inline const Name kMaxLoss("max_loss");
inline const Name kCasino("casino");
inline const Name kChips("chips");
inline const Name kMaxDozen("max_dozen");
inline const Name kGateMiss("gate_miss");
inline const Name kCloseMiss("close_miss");
inline const Name kLightPolls("light_polls");
inline const Name kMaxSpins("max_spins");

// The spot kinds of MAX_ENTRY.
inline const Name kNumberSpot("number");
inline const Name kDozenSpot("dozen");
inline const Name kColumnSpot("column");
inline const Name kBlackSpot("black");

}  // namespace qv::lab
