// Every name the engine looks up while it runs, declared once. A text that
// is used in two roles (`time`, the module and its function) is declared in
// the first group it belongs to.
//
// The operations' own names come from the operation table
// (engine/frame/operations.hpp: op_name), the group labels from
// engine/model/layout.hpp.
#pragma once

#include "pylayer/names.hpp"

namespace qv::engine {

// Names bound in the engine's namespace at load and looked up there at use.
inline const Name kRulvanta("Rulvanta");
inline const Name kTime("time");
inline const Name kDatetime("datetime");
inline const Name kOs("os");
inline const Name kPercentages("Percentages");
inline const Name kScreen("screen");
inline const Name kJson("json");
inline const Name kLiveGraphModule("Live_Graph");

// Built-in names, found in the namespace first and then among the builtins.
inline const Name kInt("int");
inline const Name kOpen("open");
inline const Name kSum("sum");
inline const Name kMin("min");
inline const Name kMax("max");

// Rulvanta's operations, attributes of the module bound as `Rulvanta`.
inline const Name kSaveLastResults("save_last_results");
inline const Name kCanIBet("can_I_bet");
inline const Name kIsThereADifference("is_there_a_difference");
inline const Name kResultCheck("result_check");
inline const Name kGetBaseUnits("get_base_units");
inline const Name kClickAt("click_at");
inline const Name kClickAtBaseUnit("click_at_base_unit");
inline const Name kClickOnBlack("click_on_black");
inline const Name kClickAtUndo("click_at_undo");
inline const Name kBetTimeClosed("bet_time_closed");
inline const Name kFindBestCombination("find_best_combination");
inline const Name kClickOnTwelve("click_on_twelve");
inline const Name kClickOnColumn("click_on_column");
inline const Name kAdjustLengthSection("adjust_length_section");
inline const Name kClickOnTheWheel("click_on_the_wheel");
inline const Name kClickOnNumber("click_on_number");
inline const Name kMaxBets("max_bets");
inline const Name kIsLight("is_light");
inline const Name kMute("mute");
inline const Name kSpeakMessage("speak_message");
inline const Name kFormatTime("format_time");
inline const Name kSaveBalance("save_balance");
inline const Name kSaveData("save_data");
inline const Name kSendEmail("send_email");
inline const Name kFibonacci("fibonacci");

// Other attributes and methods: of the library modules (time.sleep,
// os.path.join, json.load, ...), of the statistics window, of
// Percentages, and of the values those hand back.
inline const Name kSleep("sleep");
inline const Name kNow("now");
inline const Name kStrftime("strftime");
inline const Name kGetenv("getenv");
inline const Name kEnviron("environ");
inline const Name kPath("path");
inline const Name kJoin("join");
inline const Name kMakedirs("makedirs");
inline const Name kStat("stat");
inline const Name kStSize("st_size");
inline const Name kLoad("load");
inline const Name kClose("close");
inline const Name kGet("get");
inline const Name kSize("size");
inline const Name kLiveGraph("LiveGraph");
inline const Name kUpdateGraph("update_graph");
inline const Name kKeepAlive("keep_alive");
inline const Name kRun("run");
inline const Name kSpinWheel("spin_wheel");
inline const Name kItems("items");
inline const Name kIndex("index");

// Keyword names of the calls the engine makes.
inline const Name kExistOk("exist_ok");
inline const Name kFromAddr("from_addr");

}  // namespace qv::engine
