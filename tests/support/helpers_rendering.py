"""Plain Python renderings of the engine's helpers and of its two trigger
scans (classifiers, stakes, gross returns, the pass loop, the settings
file), written straight from their description, used to cross-check the
engine.

Everything outside the engine comes in through `env`: `env.Rulvanta` (the
automation library) and `env.time`. namespace() gathers them, with the
screen, the date, the statistics window and these renderings, into one
object with the engine's names, which live_model.live_run takes in place of
the engine module: a test can then drive the rendered run and the engine
with the very same scripted table.
"""
import json
import os
import types

from tests.support import strategy_tables as st

OPTIONS = st.PROGRESSIONS
TABLES = st.TABLES


def _classify(result, groups, labels):
    for numbers, label in zip(groups, labels):
        for n in numbers:
            if result == n:
                return label
    return 0


def get_section(result):
    return _classify(result, st.SECTION_NUMBERS, st.SECTION_LABELS)


def get_dozen(result):
    return _classify(result, st.DOZENS, st.DOZEN_LABELS)


def get_column(result):
    return _classify(result, st.COLUMNS, st.COLUMN_LABELS)


# --- stakes and returns -----------------------------------------------------

def _value(env, prog_option, step, scale):
    if prog_option == "Fibonacci":
        return env.Rulvanta.fibonacci(step - 1)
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
    length = 13 if section == st.SECTION_A else 12
    if step > 0 and prog_option in OPTIONS:
        return _value(env, prog_option, step, scale) * length
    raise UnboundLocalError("no stake for this step or option")


def bet_amount_per_step(env, prog_option, steps, scales):
    d = bet_amount_per_dozens(env, prog_option, steps, scales)
    c = bet_amount_per_columns(env, prog_option, steps, scales)
    return sum(d) + sum(c)


def profit_brut(env, result, prog_option, steps, scales, indexes):
    brut = 0
    for pos, label in enumerate(st.DOZEN_LABELS, 1):
        if get_dozen(result) == label and pos in indexes:
            brut += 3 * bet_amount_per_dozens(env, prog_option, steps, scales)[pos - 1]
    for pos, label in enumerate(st.COLUMN_LABELS, 4):
        if get_column(result) == label and pos in indexes:
            brut += 3 * bet_amount_per_columns(env, prog_option, steps, scales)[pos - 4]
    return brut


def profit_brut_S(env, result, prog_option, step, scale, index):
    brut = 0
    for pos, label, size in zip((1, 2, 3), st.SECTION_LABELS, (13, 12, 12)):
        if get_section(result) == label and index == pos:
            brut += round(36 * bet_amount_per_section(env, prog_option, step, scale, label) / size, 2)
    return brut


# --- trigger scans ------------------------------------------------------------

def _pass_loop(env, casino, table, currency, balance, initial_balance, version, scan_times, just_start,
               numbers, ngroups, count, on_trigger):
    if scan_times < 1:
        raise ValueError("scan_times must be at least 1")
    h = env.Rulvanta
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

    def read_latest():
        result = h.result_check(casino, table, 1)
        if not second_start:
            numbers.append(result)
        zero_run()
        for nb in window():
            count(hits, nb)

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
        elif stake_us and not difference:
            read = False
        else:
            read_latest()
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
    for k, label in enumerate(st.DOZEN_LABELS):
        if get_dozen(value) == label:
            hits[k] += 1
    for k, label in enumerate(st.COLUMN_LABELS):
        if get_column(value) == label:
            hits[3 + k] += 1


def _count_sections(hits, value):
    for k, label in enumerate(st.SECTION_LABELS):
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


# --- the names the live run looks up --------------------------------------------

RENDERED = ("get_section", "get_dozen", "get_column", "bet_amount_per_dozens", "bet_amount_per_columns",
            "bet_amount_per_section", "bet_amount_per_step", "profit_brut", "profit_brut_S",
            "scan_n_numbers_DC", "scan_n_sections")


def namespace(rulvanta, time, screen, datetime, live_graph):
    """An object with the engine's names for live_model.live_run: the given
    host, clock, screen, date and window module, and these renderings bound
    to it (those that take `env` get this very object)."""
    env = types.SimpleNamespace(Rulvanta=rulvanta, time=time, screen=screen, datetime=datetime,
                                Live_Graph=live_graph, os=os, read_data_from_file=read_data_from_file,
                                process_data=process_data)
    for name in RENDERED:
        rendering = globals()[name]
        if name.startswith("get_"):
            setattr(env, name, rendering)
        else:
            setattr(env, name, (lambda f: lambda *args: f(env, *args))(rendering))
    return env
