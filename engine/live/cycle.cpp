// The betting loop: the run conditions, and one betting cycle up to the
// reading of the spin's result.
#include "engine/live/placement.hpp"
#include "engine/live/run.hpp"

namespace qv::engine::live {

namespace {

const Name kIndexesLine("indexes:");

PyObject* flag(bool value) { return value ? Py_True : Py_False; }

// Puts a yes/no question to Rulvanta about this table. The operation is looked up afresh each time
// and Python truthiness decides, so None, 0 or an empty value counts as no.
bool table_says(const Name& question, const RunState& run) {
    Ref answer = call(host(question).get(), {run.casino, run.table});
    return truthy(answer.get());
}

// Records the balance as it stands before this cycle's stake comes off. Both lists grow in step
// even when no window is shown, because end_of_run saves them.
void plot_point(RunState& run) {
    Ref x = py_int(run.spin - 1);
    append(run.spins.get(), x.get());
    append(run.balances.get(), run.balance.get());
    // The first point of the run is already on the window from start-up.
    if (!run.just_start && run.live_stats) {
        Ref strategy = py_text("Quorvex");
        call_method(run.live_graph.get(), kUpdateGraph,
                    {strategy.get(), run.spins.get(), run.balances.get(), run.bet_amount.get()});
        call_method(run.live_graph.get(), kKeepAlive, {});
    }
}

// Two clicks at the centre of the screen bring the table's window to front.
void focus_table(const RunState& run) {
    // True division gives float coordinates: on a 1920 by 1080 screen both clicks land at (960.0,
    // 540.0).
    Ref two = py_int(2);
    {
        Ref x = true_divide(run.screen_width.get(), two.get());
        Ref y = true_divide(run.screen_height.get(), two.get());
        call(host(kClickAt).get(), {x.get(), y.get()});
    }
    Ref pause = py_float(0.01);
    sleep_for(pause.get());
    {
        Ref x = true_divide(run.screen_width.get(), two.get());
        Ref y = true_divide(run.screen_height.get(), two.get());
        call(host(kClickAt).get(), {x.get(), y.get()});
    }
}

void scan_dozens_and_columns(RunState& run) {
    Ref found = call_op(Op::scan_n_numbers_DC,
                        {run.casino, run.table, run.currency, run.balance.get(), run.initial_balance.get(),
                         run.version, run.scan_times.get(), flag(run.just_start), run.numbers.get(), run.steps.get(),
                         run.scales.get(), flag(run.first_steps)});
    auto values = unpack<4>(found.get());
    run.indexes = std::move(values[0]);
    run.steps = std::move(values[1]);
    run.scales = std::move(values[2]);
    run.numbers = std::move(values[3]);
    // Must come after the call above, which still reads the flag; once cleared, the next scan lets
    // the steps carry on.
    run.first_steps = false;
    print_with(kIndexesLine, run.indexes.get());
    print_steps_and_scales(run);
    // Cleared last, so an exception in the scan or while unpacking its results leaves the scan
    // due.
    run.scan = false;
}

void scan_sections(RunState& run) {
    Ref found = call_op(Op::scan_n_sections,
                        {run.casino, run.table, run.currency, run.balance.get(), run.initial_balance.get(),
                         run.version, run.scan_times.get(), flag(run.just_start), run.numbers.get()});
    auto values = unpack<2>(found.get());
    run.index = std::move(values[0]);
    run.numbers = std::move(values[1]);
    run.scan = false;
}

void scan_if_due(RunState& run) {
    Ref zero = py_int(0);
    // Both conditions are needed: with scan_times at 0 no scan runs whatever `scan` says, and
    // placement uses the choice the run already holds.
    if (!(compare(run.scan_times.get(), zero.get(), Py_GT) && run.scan)) {
        return;
    }
    if (plays_dozens_and_columns(run)) {
        scan_dozens_and_columns(run);
    } else {
        scan_sections(run);
    }
}

// The stake of this cycle, worked out also when nothing was placed.
void cycle_stake(RunState& run) {
    if (plays_dozens_and_columns(run)) {
        Ref stake =
            call_op(Op::bet_amount_per_step, {run.prog_option.get(), run.steps.get(), run.scales.get()});
        run.bet_amount = money(run, stake.get());
        return;
    }
    const int row = section_row(run);
    if (row < 0) {
        return;  // no section chosen yet: the stake stays what it was
    }
    Ref stake = call_op(Op::bet_amount_per_section,
                        {run.prog_option.get(), run.step.get(), run.scale.get(), kSectionRows[row].label->get()});
    run.bet_amount = money(run, stake.get());
}

void deduct_stake(RunState& run) {
    Ref stake = cents(run.bet_amount.get());
    Ref after = subtract(run.balance.get(), stake.get());
    run.balance = cents(after.get());
}

}  // namespace

// Checks three limits in turn, and the first one reached ends the run. With an initial balance of
// 100, max_loss 50, goal 20 and a last stake of 5, the floor is 100 - 50 + 5 = 55 and the target
// 120: a balance of 55 goes on, 54 stops, and 120 stops. Last, the amount for the current steps
// and scales may equal max_dozen but not exceed it.
bool run_may_go_on(RunState& run) {
    {
        Ref floor_base = subtract(run.initial_balance.get(), run.max_loss.get());
        Ref floor = add(floor_base.get(), run.bet_amount.get());
        if (!compare(run.balance.get(), floor.get(), Py_GE)) {
            return false;
        }
    }
    {
        Ref target = add(run.initial_balance.get(), run.goal.get());
        if (!compare(run.balance.get(), target.get(), Py_LT)) {
            return false;
        }
    }
    Ref stake = call_op(Op::bet_amount_per_step, {run.prog_option.get(), run.steps.get(), run.scales.get()});
    Ref amount = money(run, stake.get());
    return compare(amount.get(), run.max_dozen.get(), Py_LE);
}

// Returns true only when a new result has been read into run.result. On false, spin, result and
// the list of numbers gain nothing from a spin, so the caller must not settle the cycle as if one
// had been read.
bool betting_cycle(RunState& run) {
    if (table_says(kCanIBet, run)) {
        plot_point(run);
        focus_table(run);
        scan_if_due(run);
        if (plays_dozens_and_columns(run)) {
            place_group_stakes(run);
        } else {
            place_section_stake(run);
        }
    }
    // Has to follow the scan, which may have replaced the steps, scales or section the stake is
    // worked out from, and to precede the deduction, which reads the new bet_amount.
    cycle_stake(run);
    deduct_stake(run);
    run.just_start = false;

    // Bets not closed, or the table not ready: no result to read this time.
    if (!table_says(kBetTimeClosed, run)) {
        return false;
    }
    if (!table_says(kCanIBet, run)) {
        return false;
    }

    run.spin += 1;
    Ref newest = py_int(1);
    run.result = call(host(kResultCheck).get(), {run.casino, run.table, newest.get()});
    // The list handed to the next scan, so the scan starts from results that include this one.
    append(run.numbers.get(), run.result.get());
    return true;
}

}  // namespace qv::engine::live
