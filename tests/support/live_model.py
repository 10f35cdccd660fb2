"""A plain Python rendering of one live run of Quorvex_Strategy, the
reference that the engine's run is compared with call by call.

Every module-level name is taken from `Q` at the moment of use, as the
engine does, so that both see the same scripted host, clock, screen and
scans. `Q` is the engine module itself, or any object with the same names
(helpers_rendering.namespace() gives one made of plain renderings of the
engine's helpers and scans).

Where two readings of the run were possible, this rendering follows what
the built engine does:
- an empty QUORVEX_SENDER_ADDRESS counts as unset: the report goes out from
  the default address (not from "");
- while no scan has chosen a section, a result outside every section does
  not count as a hit of the staked section (the engine keeps "no section"
  apart from a scan that handed back None);
- whether the statistics window is shown is decided once, at start-up;
- the base unit is checked before anything else, the window and the
  progression right after the settings are taken, with the engine's texts.
"""
from tests.support import strategy_tables as st

SENDER_VARIABLE = "QUORVEX_SENDER_ADDRESS"
DEFAULT_SENDER = "quorvex-reports@localhost"

LIMITS = st.LIMITS
SECTIONS = st.PLACEMENT

# Stands for "no section chosen yet", which no value a scan hands back is.
UNSET = object()


def _row(index):
    if index is UNSET:
        return None
    for key in (1, 2, 3):
        if index == key:
            return SECTIONS[key]
    return None


def _refuse_bad_base_unit(base_unit):
    if not base_unit > 0 or not base_unit < float("inf"):
        raise ValueError("Quorvex_Strategy: base_unit must be a finite amount greater than 0, got %r"
                         % (base_unit,))


def _refuse_bad_settings(prog_option, scan_times):
    if not hasattr(type(scan_times), "__index__"):
        raise TypeError("Quorvex_Strategy: the trigger window (scan_times, the \"wait\" setting) must be a whole "
                        "number of spins, got %r" % (scan_times,))
    if not scan_times > 0:
        raise ValueError("Quorvex_Strategy: the trigger window (scan_times, the \"wait\" setting) must be a whole "
                         "number of spins above 0, got %r" % (scan_times,))
    if prog_option not in st.PROGRESSIONS:
        names = [repr(name) for name in st.PROGRESSIONS]
        raise ValueError("Quorvex_Strategy: the progression (prog_option, the \"Quorvex_prog\" setting) must be "
                         "one of %s and %s, got %r" % (", ".join(names[:-1]), names[-1], prog_option))


def live_run(Q, casino, table, currency, base_unit, initial_balance, goal, max_loss, number, to_addr,
             version, liveStats):
    _refuse_bad_base_unit(base_unit)
    if number == 0:
        user_data_path = Q.os.path.join(Q.os.environ["APPDATA"], "Brisklot_Roulette")
        Q.os.makedirs(user_data_path, exist_ok=True)
        file_path = Q.os.path.join(user_data_path, "form_data.txt")
        data = Q.read_data_from_file(file_path)
        open(file_path, "w").close()
        while data is None:
            data = Q.read_data_from_file(file_path)
        prog_option, wait, type_ = Q.process_data(data)
        if wait == False or wait == " " or wait == "" or wait is None:  # noqa: E712
            scan_times = 0
        else:
            scan_times = int(wait)
        number = [prog_option, scan_times, type_]
    prog_option = number[0]
    scan_times = number[1]
    type_ = number[2]
    _refuse_bad_settings(prog_option, scan_times)

    start = Q.time.time()
    screen_width, screen_height = Q.screen.size()
    initial_balance = round(initial_balance, 2)
    initial_balance_1 = round(initial_balance, 2)
    balance = round(initial_balance, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    scan = just_start = first_steps = True
    step = scale = 1
    steps = [0, 0, 0, 0, 0, 0]
    scales = [1, 1, 1, 1, 1, 1]
    spin = 1
    indexes, spins, balances, numbers = [], [], [], []
    index = UNSET
    max_bets = Q.Rulvanta.max_bets(casino, table)
    max_dozen = max_bets[5]
    bet_amount = round(Q.bet_amount_per_step(prog_option, steps, scales) * base_unit, 2)

    mute_called = message_told = False
    while Q.Rulvanta.is_light(casino, table):
        if not mute_called:
            Q.Rulvanta.mute(casino, table)
            mute_called = True
        if not message_told:
            Q.Rulvanta.speak_message()
            Q.time.sleep(7)
            Q.Rulvanta.speak_message()
            message_told = True

    live = bool(liveStats)
    if live:
        live_graph = Q.Live_Graph.LiveGraph("Live Stats", "Quorvex", "assets/Rulvanta_logo.ico", initial_balance)
        live_graph.update_graph("Quorvex", [0], [initial_balance], 0)
        live_graph.keep_alive()

    while (balance >= initial_balance - max_loss + bet_amount and balance < initial_balance + goal
           and round(Q.bet_amount_per_step(prog_option, steps, scales) * base_unit, 2) <= max_dozen):
        if Q.Rulvanta.can_I_bet(casino, table):
            spins.append(spin - 1)
            balances.append(balance)
            if not just_start and live:
                live_graph.update_graph("Quorvex", spins, balances, bet_amount)
                live_graph.keep_alive()
            Q.Rulvanta.click_at(screen_width / 2, screen_height / 2)
            Q.time.sleep(0.01)
            Q.Rulvanta.click_at(screen_width / 2, screen_height / 2)
            if scan_times > 0 and scan:
                if type_ == "DC":
                    indexes, steps, scales, numbers = Q.scan_n_numbers_DC(
                        casino, table, currency, balance, initial_balance, version, scan_times, just_start,
                        numbers, steps, scales, first_steps)
                    first_steps = False
                    print("indexes:" + str(indexes))
                    print("steps:" + str(steps))
                    print("scales:" + str(scales))
                    scan = False
                else:
                    index, numbers = Q.scan_n_sections(casino, table, currency, balance, initial_balance, version,
                                                       scan_times, just_start, numbers)
                    scan = False
            if type_ == "DC":
                for i in range(len(indexes)):
                    g = indexes[i]
                    if g <= 3:
                        amount = round(Q.bet_amount_per_dozens(prog_option, steps, scales)[g - 1] * base_unit, 2)
                    else:
                        amount = round(Q.bet_amount_per_columns(prog_option, steps, scales)[g - 4] * base_unit, 2)
                    unit_counts_dict = Q.Rulvanta.find_best_combination(casino, table, currency, amount, version)
                    for base_unit_1, count in unit_counts_dict.items():
                        Q.Rulvanta.click_at_base_unit(casino, table, currency, base_unit_1, balance,
                                                      initial_balance, version)
                        for click in range(count):
                            if g <= 3:
                                Q.Rulvanta.click_on_twelve(casino, table, g)
                            else:
                                Q.Rulvanta.click_on_column(casino, table, g - 3)
                            Q.time.sleep(0.01)
            else:
                row = _row(index)
                if row is not None:
                    label, length, centre, single, divisor = row
                    Q.Rulvanta.adjust_length_section(casino, table, length)
                    amount = round(Q.bet_amount_per_section(prog_option, step, scale, label) * base_unit / divisor, 2)
                    unit_counts_dict = Q.Rulvanta.find_best_combination(casino, table, currency, amount, version)
                    for base_unit_1, count in unit_counts_dict.items():
                        Q.Rulvanta.click_at_base_unit(casino, table, currency, base_unit_1, balance,
                                                      initial_balance, version)
                        for click in range(count):
                            Q.Rulvanta.click_on_the_wheel(casino, table, centre)
                            Q.time.sleep(0.01)
                        if single is not None:
                            for click in range(count):
                                Q.Rulvanta.click_on_number(casino, table, single)
                                Q.time.sleep(0.01)
        if type_ == "DC":
            bet_amount = round(Q.bet_amount_per_step(prog_option, steps, scales) * base_unit, 2)
        else:
            row = _row(index)
            if row is not None:
                bet_amount = round(Q.bet_amount_per_section(prog_option, step, scale, row[0]) * base_unit, 2)
        balance = balance - round(bet_amount, 2)
        balance = round(balance, 2)
        just_start = False
        if not Q.Rulvanta.bet_time_closed(casino, table):
            continue
        if not Q.Rulvanta.can_I_bet(casino, table):
            continue
        spin += 1
        result = Q.Rulvanta.result_check(casino, table, 1)
        numbers.append(result)

        if type_ == "DC":
            balance = balance + round(Q.profit_brut(result, prog_option, steps, scales, indexes) * base_unit, 2)
            if balance >= initial_balance_1:
                initial_balance_1 = balance
                steps = [0, 0, 0, 0, 0, 0]
                scales = [1, 1, 1, 1, 1, 1]
                scan = True
            else:
                dozen_label = Q.get_dozen(result)
                column_label = Q.get_column(result)
                steps = [x + 1 if x != 0 else 0 for x in steps]
                dozen_map = {label: k for k, label in enumerate(st.DOZEN_LABELS, 1)}
                column_map = {label: k for k, label in enumerate(st.COLUMN_LABELS, 4)}
                if dozen_map.get(dozen_label) in indexes:
                    steps[dozen_map.get(dozen_label) - 1] = 0
                if column_map.get(column_label) in indexes:
                    steps[column_map.get(column_label) - 1] = 0
                scan = True
                limits = LIMITS.get(prog_option) if isinstance(prog_option, str) else None
                for i in range(6):
                    if steps[i] != 0 and limits is not None:
                        if steps[i] > limits[0]:
                            for x in range(6):
                                steps[x] = 1
                            for x in range(6):
                                scales[x] += 1
                        if scales[i] > limits[1]:
                            for x in range(6):
                                steps[x] = 1
                                scales[x] = 1
            print("steps:" + str(steps))
            print("scales:" + str(scales))
            bet_amount = round(Q.bet_amount_per_step(prog_option, steps, scales) * base_unit, 2)
        else:
            staked = None if index is UNSET else index
            balance = balance + round(Q.profit_brut_S(result, prog_option, step, scale, staked) * base_unit, 2)
            if balance >= initial_balance_1:
                initial_balance_1 = balance
                step = 1
                scale = 1
                scan = True
            else:
                section_label = Q.get_section(result)
                step += 1
                section_map = {label: k for k, label in enumerate(st.SECTION_LABELS, 1)}
                if index is not UNSET and section_map.get(section_label) == index:
                    step = 1
                    scan = True
                limits = LIMITS.get(prog_option) if isinstance(prog_option, str) else None
                if step != 1 and limits is not None:
                    if step > limits[0]:
                        step = 1
                        scale += 1
                    if scale > limits[1]:
                        step = 1
                        scale = 1
            print("steps:" + str(steps))
            print("scales:" + str(scales))
            row = _row(index)
            if row is not None:
                bet_amount = round(Q.bet_amount_per_section(prog_option, step, scale, row[0]) * base_unit, 2)

    spins.append(spin)
    balances.append(balance)
    if live:
        live_graph.update_graph("Quorvex", spins, balances, 0)
        live_graph.keep_alive()
    if balance >= initial_balance + goal:
        result = "Won"
    elif balance < initial_balance - max_loss + round(bet_amount, 2) and balance != initial_balance:
        result = "Lost"
    elif balance == initial_balance:
        result = "Tied"
    else:
        result = "Table Limit"
    end = Q.time.time()
    total_time = Q.Rulvanta.format_time(int(end - start))
    current_date = Q.datetime.now()
    formatted_date = current_date.strftime("%d/%m/%Y")
    Q.Rulvanta.save_balance(spins)
    Q.Rulvanta.save_balance(balances)
    Q.Rulvanta.save_data([formatted_date, casino, "Quorvex", base_unit, initial_balance, goal, balance, result,
                          total_time])
    sender = Q.os.getenv(SENDER_VARIABLE) or DEFAULT_SENDER
    Q.Rulvanta.send_email(casino, table, to_addr, result, currency, base_unit, initial_balance, balance, goal,
                          total_time, "Quorvex", from_addr=sender)
    if live:
        live_graph.run()
    return None
