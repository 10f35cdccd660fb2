// End of a live run: the last plot point, the outcome, the saved series and
// record, the e-mail report, and the statistics window left to the user.
#include "engine/live/run.hpp"

namespace qv::engine::live {

namespace {

// Where the report comes from. Read when the report is sent, so that it can
// be set in Rulvanta's environment without reloading the engine.
constexpr const char* kSenderVariable = "QUORVEX_SENDER_ADDRESS";
constexpr const char* kDefaultSender = "quorvex-reports@localhost";

// The order of the tests matters. With an initial balance of 100, goal 20, max_loss 50 and a last
// stake of 5, the target is 120 and the floor 55: 120 is Won, 54 is Lost, 100 is Tied, and 80
// falls through to Table Limit.
Ref outcome(const RunState& run) {
    Ref target = add(run.initial_balance.get(), run.goal.get());
    if (compare(run.balance.get(), target.get(), Py_GE)) {
        return py_text("Won");
    }
    Ref floor_base = subtract(run.initial_balance.get(), run.max_loss.get());
    Ref stake = cents(run.bet_amount.get());
    Ref floor = add(floor_base.get(), stake.get());
    // A stake larger than max_loss lifts the floor above the initial balance: 100 - 5 + 10 = 105.
    // The second condition keeps an unchanged balance of 100 from counting as Lost, so that it
    // reaches the Tied test.
    if (compare(run.balance.get(), floor.get(), Py_LT) &&
        compare(run.balance.get(), run.initial_balance.get(), Py_NE)) {
        return py_text("Lost");
    }
    if (equals(run.balance.get(), run.initial_balance.get())) {
        return py_text("Tied");
    }
    return py_text("Table Limit");
}

Ref run_length(const RunState& run) {
    Ref end = call(module_attr(kTime, kTime).get(), {});
    Ref elapsed = subtract(end.get(), run.start.get());
    // `int` is resolved through the namespace first; the builtin drops the fraction, so 125.9
    // seconds are formatted as 125.
    Ref seconds = call(global(kInt).get(), {elapsed.get()});
    return call(host(kFormatTime).get(), {seconds.get()});
}

Ref today() {
    // The namespace binds `datetime` to the class, not to the module of that name, so `now` is
    // reached directly.
    Ref current_date = call(module_attr(kDatetime, kNow).get(), {});
    Ref pattern = py_text("%d/%m/%Y");
    return call_method(current_date.get(), kStrftime, {pattern.get()});
}

Ref sender_address() {
    Ref getenv = module_attr(kOs, kGetenv);
    Ref variable = py_text(kSenderVariable);
    Ref address = call(getenv.get(), {variable.get()});
    // An unset variable and one set to an empty text both fall back to the default sender.
    if (address.get() == Py_None || !truthy(address.get())) {
        return py_text(kDefaultSender);
    }
    return address;
}

}  // namespace

void end_of_run(RunState& run) {
    {
        Ref x = py_int(run.spin);
        append(run.spins.get(), x.get());
        append(run.balances.get(), run.balance.get());
    }
    Ref strategy = py_text("Quorvex");
    if (run.live_stats) {
        Ref no_stake = py_int(0);
        call_method(run.live_graph.get(), kUpdateGraph,
                    {strategy.get(), run.spins.get(), run.balances.get(), no_stake.get()});
        call_method(run.live_graph.get(), kKeepAlive, {});
    }

    // From here on run.result holds the outcome text instead of the last spin's result; the record
    // and the e-mail below both read it, so this must come before them.
    run.result = outcome(run);
    Ref total_time = run_length(run);
    Ref formatted_date = today();

    call(host(kSaveBalance).get(), {run.spins.get()});
    call(host(kSaveBalance).get(), {run.balances.get()});

    Ref record = list_with({formatted_date.get(), run.casino, strategy.get(), run.base_unit,
                            run.initial_balance.get(), run.goal.get(), run.balance.get(), run.result.get(),
                            total_time.get()});
    call(host(kSaveData).get(), {record.get()});

    Ref sender = sender_address();
    call_with_keyword(host(kSendEmail).get(),
                      {run.casino, run.table, run.to_addr, run.result.get(), run.currency, run.base_unit,
                       run.initial_balance.get(), run.balance.get(), run.goal.get(), total_time.get(),
                       strategy.get()},
                      kFromAddr, sender.get());

    // Kept last so that the series, the record and the report are already dealt with, however long
    // the window's `run` takes or if it raises.
    if (run.live_stats) {
        call_method(run.live_graph.get(), kRun, {});
    }
}

}  // namespace qv::engine::live
