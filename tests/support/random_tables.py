"""Randomised scripted tables for whole live runs, and one run of each
drawn from a seed played by the engine and by its plain rendering
(live_model), compared call by call: every host call, sleep, scan call,
window call and console line, values compared by repr."""
import random

from tests.support import live_runner as lt
from tests.support import strategy_tables as st

OPTIONS = list(st.PROGRESSIONS)


class ResultsRunOut(Exception):
    """The scripted table has shown all its spins: the run ends here."""


def scripted_table(seed, type_, real_scans=False):
    """Host answers and scans for one run, all drawn from `seed`; two calls
    with the same seed give tables that answer identically."""
    rng = random.Random(seed)
    spins_left = [rng.randint(20, 160)]

    def chance(p):
        return lambda *a: rng.random() < p

    def result_check(casino, table, position):
        if spins_left[0] <= 0:
            raise ResultsRunOut("no more spins")
        spins_left[0] -= 1
        return rng.randint(0, 36)

    def chips(casino, table, currency, amount, version):
        # Deterministic splits of several shapes: one chip, whole units plus
        # the rest, or two equal halves.
        kind = int(round(amount * 100)) % 3
        if kind == 0 or amount < 1:
            return {amount: 1}
        if kind == 1:
            whole = int(amount)
            rest = round(amount - whole, 2)
            return {1: whole, rest: 1} if rest else {1: whole}
        return {amount / 2: 2}

    light = [True] * rng.choice([0, 0, 1, 3]) + [False]
    answers = {
        "can_I_bet": chance(rng.choice([1.0, 0.9, 0.7])),
        "bet_time_closed": chance(rng.choice([1.0, 0.9, 0.75])),
        "result_check": result_check,
        "is_light": light,
        "find_best_combination": chips,
        "max_bets": [[1, 2, 3, 4, 5, rng.choice([15, 40, 100, 1000])]],
        "get_base_units": [[rng.choice([0.1, 0.5, 1]), 5, 25]],
    }
    if real_scans:
        answers["is_there_a_difference"] = chance(0.8)
        return answers, None, None
    scan_rng = random.Random(seed * 7 + 1)

    def dc_reply(casino, table, currency, balance, initial_balance, version, scan_times, just_start, numbers,
                 steps, scales, first_steps):
        numbers.extend(scan_rng.randint(0, 36) for _ in range(scan_rng.randint(0, 3)))
        indexes = sorted(scan_rng.sample(range(1, 7), scan_rng.randint(1, 3)))
        lt.scripted_step_rule(indexes, steps, first_steps)
        return indexes, steps, scales, numbers

    def section_reply(casino, table, currency, balance, initial_balance, version, scan_times, just_start,
                      numbers):
        numbers.extend(scan_rng.randint(0, 36) for _ in range(scan_rng.randint(0, 3)))
        return scan_rng.randint(1, 3), numbers

    if type_ == "DC":
        return answers, lt.DCScan(dc_reply), None
    return answers, None, lt.SectionScan(section_reply)


def random_args(seed, casinos=(lt.CASINO,)):
    rng = random.Random(seed)
    casino = rng.choice(casinos)
    type_ = rng.choice(["DC", "DC", "Sections", "dc"])
    number = [rng.choice(OPTIONS), rng.randint(1, 6), type_]
    return type_, lt.run_args(base_unit=rng.choice([1, 2, 0.1, 0.25, 0.3, 0.05, 1.5]),
                              initial_balance=rng.choice([100, 57.35, 250.125, 1000.0, 80.5]),
                              goal=rng.choice([5, 12.5, 20, 33.333, 2.675]),
                              max_loss=rng.choice([10, 25.5, 50, 0.125, 80]),
                              number=number, live_stats=rng.random() < 0.5, casino=casino)


def play_both(seed, real_scans=False):
    """(engine's run, rendering's run) of the table and settings drawn from
    `seed`; with `real_scans` both run the engine's own trigger scans."""
    type_, args = random_args(seed, (lt.CASINO, "Stake_us") if real_scans else (lt.CASINO,))
    played = []
    for runner in (lt.play, lt.play_model):
        answers, dc_scan, section_scan = scripted_table(seed, type_, real_scans)
        lt.reset_host(answers)
        lt.bind(clock=lt.Clock((500.25, 541.75)), dc_scan=dc_scan, section_scan=section_scan)
        played.append(runner(args))
    return played


def assert_same_run(test, engine, model):
    test.assertEqual(repr(engine.error), repr(model.error))
    test.assertEqual(len(engine.calls), len(model.calls))
    for k, (e, m) in enumerate(zip(engine.calls, model.calls)):
        test.assertEqual(repr(e), repr(m), "call %d" % k)
    test.assertEqual(engine.lines, model.lines)
    test.assertEqual(repr(engine.graph), repr(model.graph))
