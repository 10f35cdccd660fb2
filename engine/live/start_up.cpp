// Start-up of a live run: the strategy settings, the run's initial state,
// the wait while the table shows its light, and the statistics window.
#include <cmath>
#include <string>

#include "engine/live/run.hpp"
#include "engine/model/progressions.hpp"
#include "pylayer/signals.hpp"

namespace qv::engine::live {

namespace {

// The "wait" value of the settings file as a trigger window: none given
// means 0, anything else goes through int(), which accepts blanks around a
// whole number in a text and cuts a real number toward zero.
Ref window_from_wait(PyObject* wait) {
    Ref blank = py_text(" ");
    Ref empty = py_text("");
    if (equals(wait, Py_False) || equals(wait, blank.get()) || equals(wait, empty.get()) || wait == Py_None) {
        return py_int(0);
    }
    Ref to_int = global(kInt);
    return call(to_int.get(), {wait});
}

// os.path.join(a, b), looked up now.
Ref path_join(PyObject* a, PyObject* b) {
    Ref path = module_attr(kOs, kPath);
    Ref join = get_attr(path.get(), kJoin);
    return call(join.get(), {a, b});
}

// Settings that Rulvanta wrote for this run; the file is emptied right after
// the first read so that the next run does not take them again.
Ref settings_from_file() {
    Ref os_environ = module_attr(kOs, kEnviron);
    Ref app_data_key = py_text("APPDATA");
    Ref app_data = Ref::checked(PyObject_GetItem(os_environ.get(), app_data_key.get()));
    Ref folder_name = py_text("Brisklot_Roulette");
    Ref user_data_path = path_join(app_data.get(), folder_name.get());
    Ref makedirs = module_attr(kOs, kMakedirs);
    call_with_keyword(makedirs.get(), {user_data_path.get()}, kExistOk, Py_True);
    Ref file_name = py_text("form_data.txt");
    Ref file_path = path_join(user_data_path.get(), file_name.get());

    Ref data = call_op(Op::read_data_from_file, {file_path.get()});

    Ref open = global(kOpen);
    Ref write_mode = py_text("w");
    Ref file = call(open.get(), {file_path.get(), write_mode.get()});
    call_method(file.get(), kClose, {});

    // Until Rulvanta writes the settings, read again at once.
    while (data.get() == Py_None) {
        // The wait has no limit of its own: let Ctrl+C end it.
        check_signals();
        data = call_op(Op::read_data_from_file, {file_path.get()});
    }

    Ref processed = call_op(Op::process_data, {data.get()});
    auto values = unpack<3>(processed.get());
    Ref scan_times = window_from_wait(values[1].get());
    return list_with({values[0].get(), scan_times.get(), values[2].get()});
}

void take_settings(RunState& run, PyObject* number) {
    Ref zero = py_int(0);
    run.number = equals(number, zero.get()) ? settings_from_file() : Ref::borrow(number);
    run.prog_option = get_item(run.number.get(), 0);
    run.scan_times = get_item(run.number.get(), 1);
    run.type = get_item(run.number.get(), 2);

    // The scans count spins: a window that is no whole number would fail in
    // the first scan, after the focus clicks. Say so before the table is
    // touched.
    if (!PyIndex_Check(run.scan_times.get())) {
        raise_format(PyExc_TypeError,
                     "Quorvex_Strategy: the trigger window (scan_times, the \"wait\" setting) must be a whole "
                     "number of spins, got %R",
                     run.scan_times.get());
    }
    // Only a scan chooses what to stake: a run whose window is empty could
    // never stake, nor ever reach its goal or its loss limit.
    if (!compare(run.scan_times.get(), zero.get(), Py_GT)) {
        raise_format(PyExc_ValueError,
                     "Quorvex_Strategy: the trigger window (scan_times, the \"wait\" setting) must be a whole "
                     "number of spins above 0, got %R",
                     run.scan_times.get());
    }

    // Under another option every stake of the dozens and columns is 0, so
    // such a run would play for ever without moving the balance, and the
    // wheel sections would fail at their first stake, after a scan at the
    // table. Refuse it now.
    if (option_index(run.prog_option.get()) < 0) {
        // The option names quoted, as "'A', 'B' and 'C'".
        std::string options;
        const std::size_t count = std::size(layout::kProgressions);
        for (std::size_t i = 0; i < count; ++i) {
            options += i == 0 ? "'" : (i + 1 == count ? " and '" : ", '");
            options += layout::kProgressions[i].option.text();
            options += "'";
        }
        raise_format(PyExc_ValueError,
                     "Quorvex_Strategy: the progression (prog_option, the \"Quorvex_prog\" setting) must be one of "
                     "%s, got %R",
                     options.c_str(), run.prog_option.get());
    }
}

// Every stake is a number of base units times the base unit: with none above
// 0 no stake moves the balance (the run would never end), and a negative
// one turns every loss into a gain. Checked first, so that a run that cannot
// start does not consume the settings that Rulvanta wrote for it.
void check_base_unit(PyObject* base_unit) {
    Ref zero = py_int(0);
    Ref infinity = py_float(HUGE_VAL);
    if (!compare(base_unit, zero.get(), Py_GT) || !compare(base_unit, infinity.get(), Py_LT)) {
        raise_format(PyExc_ValueError,
                     "Quorvex_Strategy: base_unit must be a finite amount greater than 0, got %R", base_unit);
    }
}

void fix_money(RunState& run, const Params<Op::Quorvex_Strategy>& p) {
    run.initial_balance = cents(p.initial_balance);
    run.initial_balance_1 = cents(run.initial_balance.get());
    run.balance = cents(run.initial_balance.get());
    run.max_loss = cents(p.max_loss);
    run.goal = cents(p.goal);
}

void initial_state(RunState& run) {
    run.scan = true;
    run.just_start = true;
    run.first_steps = true;
    run.step = py_int(1);
    run.scale = py_int(1);
    run.steps = list_of(0, layout::kTableGroups);
    run.scales = list_of(1, layout::kTableGroups);
    run.spin = 1;
    run.indexes = list_with({});
    run.spins = list_with({});
    run.balances = list_with({});
    run.numbers = list_with({});
}

// While the table shows its light: mute it once and tell the user twice,
// seven seconds apart, then keep asking until the light is gone.
void wait_out_light(const RunState& run) {
    bool mute_called = false;
    bool message_told = false;
    while (truthy(call(host(kIsLight).get(), {run.casino, run.table}).get())) {
        check_signals();  // the wait has no limit of its own
        if (!mute_called) {
            call(host(kMute).get(), {run.casino, run.table});
            mute_called = true;
        }
        if (!message_told) {
            call(host(kSpeakMessage).get(), {});
            Ref seven = py_int(7);
            sleep_for(seven.get());
            call(host(kSpeakMessage).get(), {});
            message_told = true;
        }
    }
}

void open_statistics_window(RunState& run) {
    Ref module = global(kLiveGraphModule);
    Ref window_class = get_attr(module.get(), kLiveGraph);
    Ref title = py_text("Live Stats");
    Ref strategy = py_text("Quorvex");
    Ref icon = py_text("assets/Rulvanta_logo.ico");
    run.live_graph = call(window_class.get(), {title.get(), strategy.get(), icon.get(), run.initial_balance.get()});

    Ref xs = list_of(0, 1);
    Ref ys = list_with({run.initial_balance.get()});
    Ref no_stake = py_int(0);
    call_method(run.live_graph.get(), kUpdateGraph, {strategy.get(), xs.get(), ys.get(), no_stake.get()});
    call_method(run.live_graph.get(), kKeepAlive, {});
}

}  // namespace

void start_up(RunState& run, const Params<Op::Quorvex_Strategy>& p) {
    run.casino = p.casino;
    run.table = p.table;
    run.currency = p.currency;
    run.base_unit = p.base_unit;
    run.to_addr = p.to_addr;
    run.version = p.version;

    check_base_unit(run.base_unit);
    take_settings(run, p.number);

    run.start = call(module_attr(kTime, kTime).get(), {});

    Ref size = call(module_attr(kScreen, kSize).get(), {});
    auto width_height = unpack<2>(size.get());
    run.screen_width = std::move(width_height[0]);
    run.screen_height = std::move(width_height[1]);

    fix_money(run, p);
    initial_state(run);

    run.max_bets = call(host(kMaxBets).get(), {run.casino, run.table});
    run.max_dozen = get_item(run.max_bets.get(), 5);

    Ref stake = call_op(Op::bet_amount_per_step, {run.prog_option.get(), run.steps.get(), run.scales.get()});
    run.bet_amount = money(run, stake.get());

    wait_out_light(run);

    // Whether the window is shown is decided once, for the whole run.
    run.live_stats = truthy(p.liveStats);
    if (run.live_stats) {
        open_statistics_window(run);
    }
}

}  // namespace qv::engine::live
