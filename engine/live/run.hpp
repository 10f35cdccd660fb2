// One live run of Quorvex_Strategy: the state that its four phases share,
// and the phases themselves.
//
// Every value the run keeps is an interpreter object, so that money, steps
// and lists behave exactly as the interpreter's own arithmetic and
// comparisons make them. Every module-level name (Rulvanta, time, screen,
// the engine's own operations...) is looked up at the moment it is used.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "engine/frame/operations.hpp"
#include "engine/model/layout.hpp"
#include "pylayer/unpack.hpp"

namespace qv::engine::live {

struct RunState {
    // Parameters, borrowed from the call; they outlive the run.
    PyObject* casino = nullptr;
    PyObject* table = nullptr;
    PyObject* currency = nullptr;
    PyObject* base_unit = nullptr;
    PyObject* to_addr = nullptr;
    PyObject* version = nullptr;

    // Money parameters, rounded to the cent at start-up.
    Ref initial_balance;
    Ref goal;
    Ref max_loss;

    // Strategy settings. `number` keeps the name of the operation's
    // parameter: it holds the settings list [prog_option, wait, type] (read
    // from the settings file when the caller passed 0), not a number.
    Ref number;
    Ref prog_option;
    Ref scan_times;
    Ref type;

    Ref balance;
    // Not the initial balance, despite its established name: the highest
    // balance so far (it starts as the initial balance and only rises).
    Ref initial_balance_1;
    Ref start;
    Ref screen_width;
    Ref screen_height;

    bool scan = true;
    bool just_start = true;
    bool first_steps = true;

    // Wheel sections: progression of the staked section.
    Ref step;
    Ref scale;
    // Dozens and columns: progression of each of the six groups.
    Ref steps;
    Ref scales;

    long long spin = 1;  // 64 bits on Windows too, where long has 32
    Ref indexes;  // positions (layout.hpp: 1-6) of the dozens and columns staked
    Ref index;    // the staked section's number (1-3); null while no scan chose one
    Ref spins;
    Ref balances;
    Ref numbers;

    Ref max_bets;
    Ref max_dozen;
    Ref bet_amount;
    bool live_stats = false;  // liveStats, taken once
    Ref live_graph;           // only when live_stats

    // The spin's result during the loop; the run's outcome at the end.
    Ref result;
};

// Phases, in the order in which a run goes through them.
void start_up(RunState& run, const Params<Op::Quorvex_Strategy>& p);
bool run_may_go_on(RunState& run);
// One betting cycle; true when it read a result that is to be settled.
bool betting_cycle(RunState& run);
void settle(RunState& run);
void end_of_run(RunState& run);

// Shared pieces of the phases.

// A new list of `count` copies of the whole number `value`.
Ref list_of(long value, std::size_t count);
// A new list holding `items`.
Ref list_with(std::initializer_list<PyObject*> items);
// round(x, 2).
inline Ref cents(PyObject* x) { return round2(x); }
// round(stake * base_unit, 2): a stake in base units turned into money.
Ref money(const RunState& run, PyObject* stake);
// type == "DC", asked afresh at each use.
bool plays_dozens_and_columns(const RunState& run);
// The wheel section that `index` names (1, 2, 3), or -1 for any other
// value and while no section has been chosen.
int section_row(const RunState& run);
// Prints "steps:<steps>" and "scales:<scales>".
void print_steps_and_scales(const RunState& run);

// The wheel sections as the run places and settles them.
using SectionRow = layout::Section;
inline constexpr const SectionRow (&kSectionRows)[layout::kGroupsOfAKind] = layout::kSections;

}  // namespace qv::engine::live
