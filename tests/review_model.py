"""A plain second rendering of the live run and of the two trigger scans,
written straight from their description, used to cross-check the engine.

Everything outside the engine comes in through `env`: `env.host` (the
automation library), `env.time`, `env.screen`, `env.datetime`,
`env.Live_Graph`, and the scans the run calls (`env.scan_dc`,
`env.scan_sections`), so that a test can drive this rendering and the
engine with the very same scripted table.
"""
import json
import os

SENDER_ENV = "QUORVEX_SENDER_ADDRESS"
SENDER_DEFAULT = "quorvex-reports@localhost"

OPTIONS = ("Fibonacci", "Scaled Progression A", "Scaled Progression B", "Scaled Progression C")
TABLES = {
    "Scaled Progression A": [[1, 2, 3, 4, 6], [2, 4, 6, 8, 12], [3, 6, 9, 12, 18], [5, 10, 15, 20, 30]],
    "Scaled Progression B": [[1, 2, 3, 5, 8, 13, 21, 34, 55, 89], [2, 4, 6, 10, 16, 26, 42, 68, 110, 178]],
    "Scaled Progression C": [[1, 2, 3, 5, 8, 13, 21], [2, 4, 6, 10, 16, 26, 42], [4, 8, 12, 20, 32, 52, 84]],
}
LIMITS = {"Scaled Progression A": (5, 4), "Scaled Progression B": (10, 2), "Scaled Progression C": (7, 3)}

SECTION_A = (7, 28, 12, 35, 3, 26, 0, 32, 15, 19, 4, 21, 2)
SECTION_B = (25, 17, 34, 6, 27, 13, 36, 11, 30, 8, 23, 10)
SECTION_C = (5, 24, 16, 33, 1, 20, 14, 31, 9, 22, 18, 29)
DOZENS = (tuple(range(1, 13)), tuple(range(13, 25)), tuple(range(25, 37)))
COLUMNS = (tuple(range(1, 37, 3)), tuple(range(2, 37, 3)), tuple(range(3, 37, 3)))

# index -> label, wheel length, wheel centre, single number, divisor
PLACEMENT = {
    1: ("Section A", 13, 0, None, 13),
    2: ("Section B", 11, 13, 10, 12),
    3: ("Section C", 11, 20, 29, 12),
}


def _classify(result, groups, labels):
    for numbers, label in zip(groups, labels):
        for n in numbers:
            if result == n:
                return label
    return 0


def get_section(result):
    return _classify(result, (SECTION_A, SECTION_B, SECTION_C), ("Section A", "Section B", "Section C"))


def get_dozen(result):
    return _classify(result, DOZENS, ("First Dozen", "Second Dozen", "Third Dozen"))


def get_column(result):
    return _classify(result, COLUMNS, ("First Column", "Second Column", "Third Column"))


# --- stakes and returns -----------------------------------------------------

def _value(env, prog_option, step, scale):
    if prog_option == "Fibonacci":
        return env.host.fibonacci(step - 1)
    if scale < 1 or step < 1:
        raise IndexError("progression position out of range")
    return TABLES[prog_option][scale - 1][step - 1]


def bet_amount_per_dozens(env, prog_option, steps, scales):
    out = [0, 0, 0]
    for i in range(3):
        step, scale = steps[i], scales[i]
        if step > 0 and prog_option in OPTIONS:
            out[i] = _value(env, prog_option, step, scale)
    return out


def bet_amount_per_columns(env, prog_option, steps, scales):
    out = [0, 0, 0]
    for i in range(3, 6):
        step, scale = steps[i], scales[i]
        if step > 0 and prog_option in OPTIONS:
            out[i - 3] = _value(env, prog_option, step, scale)
    return out


def bet_amount_per_section(env, prog_option, step, scale, section):
    length = 13 if section == "Section A" else 12
    if step > 0 and prog_option in OPTIONS:
        return _value(env, prog_option, step, scale) * length
    raise UnboundLocalError("no stake for this step or option")


def bet_amount_per_step(env, prog_option, steps, scales):
    d = bet_amount_per_dozens(env, prog_option, steps, scales)
    c = bet_amount_per_columns(env, prog_option, steps, scales)
    return sum(d) + sum(c)


def profit_brut(env, result, prog_option, steps, scales, indexes):
    brut = 0
    for pos, label in ((1, "First Dozen"), (2, "Second Dozen"), (3, "Third Dozen")):
        if get_dozen(result) == label and pos in indexes:
            brut += 3 * bet_amount_per_dozens(env, prog_option, steps, scales)[pos - 1]
    for pos, label in ((4, "First Column"), (5, "Second Column"), (6, "Third Column")):
        if get_column(result) == label and pos in indexes:
            brut += 3 * bet_amount_per_columns(env, prog_option, steps, scales)[pos - 4]
    return brut


def profit_brut_S(env, result, prog_option, step, scale, index):
    brut = 0
    for pos, label, size in ((1, "Section A", 13), (2, "Section B", 12), (3, "Section C", 12)):
        if get_section(result) == label and index == pos:
            brut += round(36 * bet_amount_per_section(env, prog_option, step, scale, label) / size, 2)
    return brut


# --- trigger scans ------------------------------------------------------------

def _pass_loop(env, casino, table, currency, balance, initial_balance, version, scan_times, just_start,
               numbers, ngroups, count, on_trigger):
    if scan_times < 1:
        raise ValueError("scan_times must be at least 1")
    h = env.host
    hits = [0] * ngroups
    second_start = True
    stake_us = isinstance(casino, str) and casino == "Stake_us"
    h.save_last_results(casino, table)

    def window():
        return numbers[-scan_times:]

    def zero_run():
        nonlocal scan_times
        while len(numbers) >= scan_times and numbers[-scan_times:] == [0] * scan_times:
            scan_times = scan_times + scan_times

    def gesture():
        units = h.get_base_units(casino, table, currency)
        h.click_at_base_unit(casino, table, currency, min(units), balance, initial_balance, version)
        h.click_on_black(casino, table)
        env.time.sleep(0.1)
        h.click_at_undo(casino, table, balance, initial_balance)

    while True:
        h.can_I_bet(casino, table)
        difference = h.is_there_a_difference(casino, table)
        if stake_us and difference:
            h.save_last_results(casino, table)
        starting = just_start == True  # noqa: E712
        read = True
        if starting and not stake_us:
            for i in range(1, scan_times + 1):
                result = h.result_check(casino, table, i)
                numbers.append(result)
                count(hits, result)
            just_start = False
            numbers = list(reversed(numbers))
        elif stake_us and starting:
            result = h.result_check(casino, table, 1)
            numbers.append(result)
            zero_run()
            for nb in window():
                count(hits, nb)
            just_start = False
        elif stake_us:
            if difference:
                result = h.result_check(casino, table, 1)
                if not second_start:
                    numbers.append(result)
                zero_run()
                for nb in window():
                    count(hits, nb)
            else:
                read = False
        else:
            result = h.result_check(casino, table, 1)
            if not second_start:
                numbers.append(result)
            zero_run()
            for nb in window():
                count(hits, nb)
        if read:
            if len(numbers) >= scan_times:
                list_hits = list(hits)
                print(numbers)
                print("hits:" + str(list_hits))
                if any(x == 0 for x in list_hits):
                    positions = [i + 1 for i, x in enumerate(list_hits) if x == 0]
                    return on_trigger(positions, numbers)
                hits[:] = [0] * ngroups
                if not stake_us:
                    gesture()
            elif not stake_us:
                gesture()
        h.bet_time_closed(casino, table)
        second_start = False


def _count_dc(hits, value):
    for k, label in enumerate(("First Dozen", "Second Dozen", "Third Dozen")):
        if get_dozen(value) == label:
            hits[k] += 1
    for k, label in enumerate(("First Column", "Second Column", "Third Column")):
        if get_column(value) == label:
            hits[3 + k] += 1


def _count_sections(hits, value):
    for k, label in enumerate(("Section A", "Section B", "Section C")):
        if get_section(value) == label:
            hits[k] += 1


def step_rule(indexes, steps, first_steps):
    if first_steps:
        for p in indexes:
            steps[p - 1] = 1
        return
    for lo in (0, 3):
        in_half = any((p <= 3) if lo == 0 else (p > 3) for p in indexes)
        staked = any(steps[k] > 0 for k in range(lo, lo + 3))
        if in_half and staked:
            for k in range(lo, lo + 3):
                if k + 1 in indexes:
                    steps[k] = 1 if steps[k] == 0 else steps[k]
                else:
                    steps[k] = 0
        elif in_half:
            for k in range(lo, lo + 3):
                if k + 1 in indexes:
                    steps[k] = 1
        else:
            # no absent group in this half: none of it stays staked
            for k in range(lo, lo + 3):
                steps[k] = 0


def scan_n_numbers_DC(env, casino, table, currency, balance, initial_balance, version, scan_times, just_start,
                      numbers, steps, scales, first_steps):
    def trigger(indexes, numbers_now):
        step_rule(indexes, steps, first_steps)
        return (indexes, steps, scales, numbers_now)

    return _pass_loop(env, casino, table, currency, balance, initial_balance, version, scan_times, just_start,
                      numbers, 6, _count_dc, trigger)


def scan_n_sections(env, casino, table, currency, balance, initial_balance, version, scan_times, just_start,
                    numbers):
    return _pass_loop(env, casino, table, currency, balance, initial_balance, version, scan_times, just_start,
                      numbers, 3, _count_sections, lambda positions, nums: (min(positions), nums))


# --- settings file --------------------------------------------------------------

def read_data_from_file(file_path):
    if os.stat(file_path).st_size == 0:
        return None
    with open(file_path, "r") as f:
        return json.load(f)


def process_data(data):
    return data.get("Quorvex_prog"), data.get("wait"), data.get("Quorvex_type")


# --- the live run -------------------------------------------------------------------

PROGRESSIONS = ["Fibonacci", "Scaled Progression A", "Scaled Progression B", "Scaled Progression C"]


def quorvex_strategy(env, casino, table, currency, base_unit, initial_balance, goal, max_loss, number, to_addr,
                     version, liveStats):
    h = env.host
    # A run that could never move its balance, or would turn losses into
    # gains, is refused before anything else, the settings file included.
    if not (base_unit > 0 and base_unit < float("inf")):
        raise ValueError("base_unit must be a finite amount greater than 0")
    if number == 0:
        user_data_path = os.path.join(os.environ["APPDATA"], "Brisklot_Roulette")
        os.makedirs(user_data_path, exist_ok=True)
        file_path = os.path.join(user_data_path, "form_data.txt")
        data = read_data_from_file(file_path)
        open(file_path, "w").close()
        while data is None:
            data = read_data_from_file(file_path)
        prog_option, wait, type_ = process_data(data)
        if wait == False or wait == " " or wait == "" or wait is None:  # noqa: E712
            scan_times = 0
        else:
            scan_times = int(wait)
        number = [prog_option, scan_times, type_]
    prog_option = number[0]
    scan_times = number[1]
    type_ = number[2]
    if not hasattr(type(scan_times), "__index__"):
        raise TypeError("the trigger window must be a whole number of spins")
    if scan_times <= 0:
        raise ValueError("the trigger window must be at least 1 spin")
    if prog_option not in PROGRESSIONS:
        raise ValueError("unknown progression")
    start = env.time.time()
    screen_width, screen_height = env.screen.size()
    initial_balance = round(initial_balance, 2)
    initial_balance_1 = round(initial_balance, 2)
    balance = round(initial_balance, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    scan = just_start = first_steps = True
    step, scale = 1, 1
    steps = [0] * 6
    scales = [1] * 6
    spin = 1
    indexes, spins, balances, numbers = [], [], [], []
    index = None
    max_bets = h.max_bets(casino, table)
    max_dozen = max_bets[5]
    bet_amount = round(bet_amount_per_step(env, prog_option, steps, scales) * base_unit, 2)

    mute_called = message_told = False
    while h.is_light(casino, table):
        if not mute_called:
            h.mute(casino, table)
            mute_called = True
        if not message_told:
            h.speak_message()
            env.time.sleep(7)
            h.speak_message()
            message_told = True

    live_graph = None
    if liveStats:
        live_graph = env.Live_Graph.LiveGraph("Live Stats", "Quorvex", "assets/Rulvanta_logo.ico", initial_balance)
        live_graph.update_graph("Quorvex", [0], [initial_balance], 0)
        live_graph.keep_alive()

    is_dc = type_ == "DC"
    limits = LIMITS.get(prog_option) if isinstance(prog_option, str) else None

    while True:
        if not (balance >= initial_balance - max_loss + bet_amount):
            break
        if not (balance < initial_balance + goal):
            break
        if not (round(bet_amount_per_step(env, prog_option, steps, scales) * base_unit, 2) <= max_dozen):
            break

        if h.can_I_bet(casino, table):
            spins.append(spin - 1)
            balances.append(balance)
            if just_start == False and liveStats:  # noqa: E712
                live_graph.update_graph("Quorvex", spins, balances, bet_amount)
                live_graph.keep_alive()
            h.click_at(screen_width / 2, screen_height / 2)
            env.time.sleep(0.01)
            h.click_at(screen_width / 2, screen_height / 2)
            if scan_times > 0 and scan:
                if is_dc:
                    indexes, steps, scales, numbers = env.scan_dc(
                        casino, table, currency, balance, initial_balance, version, scan_times, just_start,
                        numbers, steps, scales, first_steps)
                    first_steps = False
                    print("indexes:" + str(indexes))
                    print("steps:" + str(steps))
                    print("scales:" + str(scales))
                    scan = False
                else:
                    index, numbers = env.scan_sections(
                        casino, table, currency, balance, initial_balance, version, scan_times, just_start,
                        numbers)
                    scan = False
            if is_dc:
                for g in indexes:
                    if g <= 3:
                        amount = bet_amount_per_dozens(env, prog_option, steps, scales)[g - 1]
                    else:
                        amount = bet_amount_per_columns(env, prog_option, steps, scales)[g - 4]
                    amount = round(amount * base_unit, 2)
                    unit_counts_dict = h.find_best_combination(casino, table, currency, amount, version)
                    for base_unit_1, count in unit_counts_dict.items():
                        h.click_at_base_unit(casino, table, currency, base_unit_1, balance, initial_balance, version)
                        for _ in range(count):
                            if g <= 3:
                                h.click_on_twelve(casino, table, g)
                            else:
                                h.click_on_column(casino, table, g - 3)
                            env.time.sleep(0.01)
            elif index in (1, 2, 3):
                label, length, centre, single, divisor = PLACEMENT[index]
                h.adjust_length_section(casino, table, length)
                amount = round(bet_amount_per_section(env, prog_option, step, scale, label) * base_unit / divisor, 2)
                unit_counts_dict = h.find_best_combination(casino, table, currency, amount, version)
                for base_unit_1, count in unit_counts_dict.items():
                    h.click_at_base_unit(casino, table, currency, base_unit_1, balance, initial_balance, version)
                    for _ in range(count):
                        h.click_on_the_wheel(casino, table, centre)
                        env.time.sleep(0.01)
                    if single is not None:
                        for _ in range(count):
                            h.click_on_number(casino, table, single)
                            env.time.sleep(0.01)

        if is_dc:
            bet_amount = round(bet_amount_per_step(env, prog_option, steps, scales) * base_unit, 2)
        elif index in (1, 2, 3):
            bet_amount = round(bet_amount_per_section(env, prog_option, step, scale, PLACEMENT[index][0])
                               * base_unit, 2)
        balance = balance - round(bet_amount, 2)
        balance = round(balance, 2)
        just_start = False
        if not h.bet_time_closed(casino, table):
            continue
        if not h.can_I_bet(casino, table):
            continue
        spin += 1
        result = h.result_check(casino, table, 1)
        numbers.append(result)

        # settlement
        if is_dc:
            balance = balance + round(profit_brut(env, result, prog_option, steps, scales, indexes) * base_unit, 2)
            if balance >= initial_balance_1:
                initial_balance_1 = balance
                steps = [0] * 6
                scales = [1] * 6
                scan = True
            else:
                dozen_map = {"First Dozen": 1, "Second Dozen": 2, "Third Dozen": 3}
                column_map = {"First Column": 4, "Second Column": 5, "Third Column": 6}
                dozen_label = get_dozen(result)
                column_label = get_column(result)
                steps = [x + 1 if x != 0 else 0 for x in steps]
                g = dozen_map.get(dozen_label)
                if g in indexes:
                    steps[g - 1] = 0
                g = column_map.get(column_label)
                if g in indexes:
                    steps[g - 1] = 0
                scan = True
                for i in range(6):
                    if steps[i] != 0 and limits:
                        if steps[i] > limits[0]:
                            steps[:] = [1] * 6
                            scales[:] = [x + 1 for x in scales]
                        if scales[i] > limits[1]:
                            steps[:] = [1] * 6
                            scales[:] = [1] * 6
            print("steps:" + str(steps))
            print("scales:" + str(scales))
            bet_amount = round(bet_amount_per_step(env, prog_option, steps, scales) * base_unit, 2)
        else:
            balance = balance + round(profit_brut_S(env, result, prog_option, step, scale, index) * base_unit, 2)
            if balance >= initial_balance_1:
                initial_balance_1 = balance
                step = 1
                scale = 1
                scan = True
            else:
                section_map = {"Section A": 1, "Section B": 2, "Section C": 3}
                section_label = get_section(result)
                step += 1
                if section_map.get(section_label) == index:
                    step = 1
                    scan = True
                if step != 1 and limits:
                    if step > limits[0]:
                        step = 1
                        scale += 1
                    if scale > limits[1]:
                        step = 1
                        scale = 1
            print("steps:" + str(steps))
            print("scales:" + str(scales))
            if index in (1, 2, 3):
                bet_amount = round(bet_amount_per_section(env, prog_option, step, scale, PLACEMENT[index][0])
                                   * base_unit, 2)

    # end of run
    spins.append(spin)
    balances.append(balance)
    if liveStats:
        live_graph.update_graph("Quorvex", spins, balances, 0)
        live_graph.keep_alive()
    if balance >= initial_balance + goal:
        outcome = "Won"
    elif balance < initial_balance - max_loss + round(bet_amount, 2) and balance != initial_balance:
        outcome = "Lost"
    elif balance == initial_balance:
        outcome = "Tied"
    else:
        outcome = "Table Limit"
    end = env.time.time()
    total_time = h.format_time(int(end - start))
    formatted_date = env.datetime.now().strftime("%d/%m/%Y")
    h.save_balance(spins)
    h.save_balance(balances)
    h.save_data([formatted_date, casino, "Quorvex", base_unit, initial_balance, goal, balance, outcome, total_time])
    h.send_email(casino, table, to_addr, outcome, currency, base_unit, initial_balance, balance, goal, total_time,
                 "Quorvex", from_addr=os.environ.get(SENDER_ENV, SENDER_DEFAULT))
    if liveStats:
        live_graph.run()
    return None
