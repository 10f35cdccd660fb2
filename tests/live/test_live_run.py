"""Quorvex_Strategy on scripted tables: whole call sequences (host calls,
sleeps, scan calls and window calls in one order), console lines, balances
and the end-of-run record and report."""
import os
import unittest

from tests.support import live_model
from tests.support import live_runner as lt
import Quorvex
import Rulvanta
from tests.support.live_runner import CASINO, CURRENCY, FOCUS, TABLE, TO_ADDR, VERSION, host, report, sleep
from tests.support import strategy_tables as st

T = lt.table_call
ZEROS, ONES = [0] * 6, [1] * 6
START = [T("max_bets"), T("is_light")]
READ = [T("bet_time_closed"), T("can_I_bet"), T("result_check", 1)]
SENDER = live_model.DEFAULT_SENDER


def scan_dc(balance, just_start, numbers, steps, scales, first_steps, scan_times=3, ib=100):
    return ("scan_n_numbers_DC", (CASINO, TABLE, CURRENCY, balance, ib, VERSION, scan_times, just_start, numbers,
                                  steps, scales, first_steps), {})


def scan_s(balance, just_start, numbers, scan_times=3, ib=100):
    return ("scan_n_sections", (CASINO, TABLE, CURRENCY, balance, ib, VERSION, scan_times, just_start, numbers), {})


def chips(amount, balance, spot, where, ib=100, pairs=None, number=None):
    """find_best_combination for `amount`, then per chip its selection and
    `count` clicks on the spot (and on `number`), each with its pause."""
    pairs = pairs or {amount: 1}
    out = [T("find_best_combination", CURRENCY, amount, VERSION)]
    for chip, count in pairs.items():
        out.append(T("click_at_base_unit", CURRENCY, chip, balance, ib, VERSION))
        out += [T(spot, where), sleep(0.01)] * count
        if number is not None:
            out += [T("click_on_number", number), sleep(0.01)] * count
    return out


def window(name, *args):
    return ("window." + name, args, {})


def lines_of(*pairs):
    out = []
    for steps, scales in pairs:
        out += ["steps:" + str(steps), "scales:" + str(scales)]
    return out


Stop = lt.Stop
LiveRunCase = lt.LiveRunCase


class DozensAndColumns(LiveRunCase):
    def test_scaled_run_to_the_goal(self):
        played = self.play({"result_check": [14, 5]},
                           dc=lt.DCScan(([2, 5], [7, 9, 20]), ([1], [])), goal=5)
        expected = (START + [T("can_I_bet")] + FOCUS + [scan_dc(100, True, [], ZEROS, ONES, True)]
                    + chips(1, 100, "click_on_twelve", 2) + chips(1, 100, "click_on_column", 2) + READ
                    + [T("can_I_bet")] + FOCUS + [scan_dc(104, False, [7, 9, 20, 14], ZEROS, ONES, False)]
                    + chips(1, 104, "click_on_twelve", 1) + READ
                    + report([0, 1, 3], [100, 104, 106], "Won", 106, goal=5))
        self.assertCalls(played, expected)
        self.assertEqual(played.lines, ["indexes:[2, 5]", "steps:[0, 1, 0, 0, 1, 0]", "scales:" + str(ONES)]
                         + lines_of((ZEROS, ONES))
                         + ["indexes:[1]", "steps:[1, 0, 0, 0, 0, 0]", "scales:" + str(ONES)]
                         + lines_of((ZEROS, ONES)))

    def test_fibonacci_with_statistics_window(self):
        # Every stake asks Rulvanta's fibonacci afresh: its calls show where
        # each stake is worked out.
        fib = lambda k: host("fibonacci", k)  # noqa: E731
        played = self.play({"result_check": [2, 25]}, dc=lt.DCScan(([3], [1, 2, 3, 4]), ([3, 4], [])),
                           base_unit=0.5, goal=1.5, max_loss=20, live_stats=True,
                           number=(st.FIBONACCI, 4, "DC"))
        expected = (START
                    + [window("LiveGraph", "Live Stats", "Quorvex", "assets/Rulvanta_logo.ico", 100),
                       window("update_graph", "Quorvex", [0], [100], 0), window("keep_alive")]
                    + [T("can_I_bet")] + FOCUS + [scan_dc(100, True, [], ZEROS, ONES, True, scan_times=4)]
                    + [fib(0)] + chips(0.5, 100, "click_on_twelve", 3)
                    + [fib(0)] + READ + [fib(1)]          # stake of the cycle; next stake
                    + [fib(1)]                              # the table limit test
                    + [T("can_I_bet"), window("update_graph", "Quorvex", [0, 1], [100, 99.5], 0.5),
                       window("keep_alive")] + FOCUS
                    + [scan_dc(99.5, False, [1, 2, 3, 4, 2], [0, 0, 2, 0, 0, 0], ONES, False, scan_times=4)]
                    + [fib(1)] + chips(0.5, 99.5, "click_on_twelve", 3)
                    + [fib(0)] + chips(0.5, 99.5, "click_on_column", 1)
                    + [fib(1), fib(0)] + READ
                    + [fib(1), fib(0)]                      # both staked groups won
                    + [window("update_graph", "Quorvex", [0, 1, 3], [100, 99.5, 101.5], 0), window("keep_alive")]
                    + report([0, 1, 3], [100, 99.5, 101.5], "Won", 101.5, base_unit=0.5, goal=1.5)
                    + [window("run")])
        self.assertCalls(played, expected)
        self.assertEqual(played.lines,
                         ["indexes:[3]", "steps:[0, 0, 1, 0, 0, 0]", "scales:" + str(ONES)]
                         + lines_of(([0, 0, 2, 0, 0, 0], ONES))
                         + ["indexes:[3, 4]", "steps:[0, 0, 2, 1, 0, 0]", "scales:" + str(ONES)]
                         + lines_of((ZEROS, ONES)))

    def test_gate_false_in_first_cycle(self):
        # The first cycle stakes nothing and still settles its spin; the
        # window is fed from the second cycle on, its first accepting one.
        played = self.play({"can_I_bet": [False, True], "result_check": [7, 3, 6]},
                           dc=lt.DCScan(([6], [])), goal=3, live_stats=True)
        expected = (START
                    + [window("LiveGraph", "Live Stats", "Quorvex", "assets/Rulvanta_logo.ico", 100),
                       window("update_graph", "Quorvex", [0], [100], 0), window("keep_alive")]
                    + [T("can_I_bet")] + READ
                    + [T("can_I_bet"), window("update_graph", "Quorvex", [1], [100], 0), window("keep_alive")]
                    + FOCUS + [scan_dc(100, False, [7], ZEROS, ONES, True)]
                    + chips(1, 100, "click_on_column", 3) + READ
                    + [T("can_I_bet"), window("update_graph", "Quorvex", [1, 2], [100, 102], 0),
                       window("keep_alive")]
                    + FOCUS + [scan_dc(102, False, [7, 3], ZEROS, ONES, False)]
                    + chips(1, 102, "click_on_column", 3) + READ
                    + [window("update_graph", "Quorvex", [1, 2, 4], [100, 102, 104], 0), window("keep_alive")]
                    + report([1, 2, 4], [100, 102, 104], "Won", 104, goal=3) + [window("run")])
        self.assertCalls(played, expected)

    def test_gate_false_later_deducts_without_placing(self):
        # Second cycle: the gate is shut, nothing is clicked, the stake of the
        # steps in force is deducted and the spin is settled all the same.
        played = self.play({"can_I_bet": [True, True, False, True], "result_check": [0, 0]},
                           dc=lt.DCScan(([1], []), stop),
                           goal=50, initial_balance=1000)
        self.assertIsInstance(played.error, Stop)
        names = played.names()
        second = names.index("result_check") + 1
        self.assertEqual(names[second:], ["can_I_bet", "bet_time_closed", "can_I_bet", "result_check",
                                          "can_I_bet"] + ["click_at", "sleep", "click_at", "scan_n_numbers_DC"])
        # 1000 - 1 (step 1) - 2 (step 2, not placed) = 997 when the third scan starts.
        self.assertEqual(played.calls[-1][1][3], 997)
        self.assertEqual(played.lines[3:], lines_of(([2, 0, 0, 0, 0, 0], ONES), ([3, 0, 0, 0, 0, 0], ONES)))

    def test_bet_time_closed_false_keeps_the_deduction(self):
        played = self.play({"bet_time_closed": [False, True], "result_check": [13]},
                           dc=lt.DCScan(([2], [])), goal=1)
        expected = (START + [T("can_I_bet")] + FOCUS + [scan_dc(100, True, [], ZEROS, ONES, True)]
                    + chips(1, 100, "click_on_twelve", 2) + [T("bet_time_closed")]
                    # no scan until a spin is settled: the same group again
                    + [T("can_I_bet")] + FOCUS + chips(1, 99, "click_on_twelve", 2) + READ
                    + report([0, 0, 2], [100, 99, 101], "Won", 101, goal=1))
        self.assertCalls(played, expected)

    def test_chips_in_the_map_order(self):
        played = self.play({"find_best_combination": {5: 2, 1: 3}, "result_check": [Stop()]},
                           dc=lt.DCScan(([2], [])), base_unit=13, initial_balance=1000, goal=500, max_loss=500)
        self.assertIsInstance(played.error, Stop)
        placed = played.calls[played.names().index("find_best_combination"):played.names().index("bet_time_closed")]
        self.assertEqual(placed, chips(13, 1000, "click_on_twelve", 2, ib=1000, pairs={5: 2, 1: 3}))
        self.assertEqual(Rulvanta.calls[-1], T("result_check", 1))

    def test_counts_must_be_whole_numbers(self):
        for counts, error in [({1: 2.0}, TypeError), ({1: "2"}, TypeError), ([(1, 2)], AttributeError)]:
            with self.subTest(counts=counts):
                played = self.play({"find_best_combination": [counts]}, dc=lt.DCScan(([2], [])))
                self.assertIsInstance(played.error, error)
                self.assertNotIn("click_on_twelve", played.names())
                self.assertNotIn("save_data", played.names())

    def test_run_ends_on_the_loss_floor_or_the_table_limit(self):
        # Five groups at step 1 lose on 0; their next stake, 10, no longer
        # fits above the floor (95 < 90 + 10), or above the table's 5.
        for max_loss, max_dozen, outcome in [(10, 1000, "Lost"), (50, 5, "Table Limit")]:
            with self.subTest(outcome=outcome):
                played = self.play({"result_check": [0], "max_bets": [[0, 0, 0, 0, 0, max_dozen]]},
                                   dc=lt.DCScan(([1, 2, 3, 4, 5], [])), max_loss=max_loss, goal=50)
                placed = (chips(1, 100, "click_on_twelve", 1) + chips(1, 100, "click_on_twelve", 2)
                          + chips(1, 100, "click_on_twelve", 3) + chips(1, 100, "click_on_column", 1)
                          + chips(1, 100, "click_on_column", 2))
                expected = (START + [T("can_I_bet")] + FOCUS + [scan_dc(100, True, [], ZEROS, ONES, True)]
                            + placed + READ + report([0, 2], [100, 95], outcome, 95, goal=50))
                self.assertCalls(played, expected)
                self.assertEqual(played.lines[-2:], lines_of(([2, 2, 2, 2, 2, 0], ONES)))

    def test_run_conditions_failing_before_the_first_cycle(self):
        cases = [
            (dict(goal=0), "Won"),                                  # goal reached at once
            (dict(answers={"max_bets": [[0, 0, 0, 0, 0, -1]]}), "Tied"),  # table limit below 0
            (dict(max_loss=-5), "Tied"),                            # no room above the floor
        ]
        for kw, outcome in cases:
            with self.subTest(kw=kw):
                played = self.play(dc=lt.DCScan(([1], [])), **kw)
                self.assertCalls(played, START + report([1], [100], outcome, 100, goal=kw.get("goal", 20)))
                self.assertEqual(played.lines, [])

    def test_new_high_reached_again_restarts(self):
        # Three dozens staked at 1: 97, then the first dozen pays 3: back to
        # exactly 100, which counts as a new high.
        played = self.play({"result_check": [5, Stop()]}, dc=lt.DCScan(([1, 2, 3], [])), goal=50)
        self.assertIsInstance(played.error, Stop)
        self.assertEqual(played.lines[3:5], lines_of((ZEROS, ONES)))
        second_scan = played.of("scan_n_numbers_DC")[1]
        self.assertEqual(second_scan[1][3], 100)


def set_state(indexes, steps, scales):
    def reply(*args):
        args[9][:] = steps
        args[10][:] = scales
        return list(indexes), args[9], args[10], args[8]
    return reply


def stop(*args):
    raise Stop()


class SettlementLimits(unittest.TestCase):
    """The steps and scales after one settled spin, with the state that the
    scan set before it; a losing cycle first puts the balance below its high."""

    CASES = [
        # option, indexes, steps, scales, result, steps after, scales after
        (st.SCALED_A, [1, 5], [3, 0, 0, 0, 5, 0], ONES, 3, ONES, [2] * 6),
        (st.SCALED_A, [1], [5, 0, 0, 0, 0, 0], [4] * 6, 0, ONES, ONES),
        (st.SCALED_A, [1], [4, 0, 0, 0, 0, 0], [4] * 6, 0, [5, 0, 0, 0, 0, 0], [4] * 6),
        (st.SCALED_B, [1], [10, 0, 0, 0, 0, 0], [2] * 6, 0, ONES, ONES),
        (st.SCALED_B, [6], [0, 0, 0, 0, 0, 9], ONES, 0, [0, 0, 0, 0, 0, 10], ONES),
        (st.SCALED_C, [3], [0, 0, 7, 0, 0, 0], ONES, 0, ONES, [2] * 6),
        (st.SCALED_C, [3, 4], [0, 0, 7, 2, 0, 0], [3] * 6, 0, ONES, ONES),
        (st.FIBONACCI, [2], [0, 12, 0, 0, 0, 0], ONES, 0, [0, 13, 0, 0, 0, 0], ONES),
        # both staked groups win: their steps drop out after rising
        (st.SCALED_A, [1, 4], [2, 0, 0, 2, 0, 0], ONES, 1, ZEROS, ONES),
        # a staked dozen wins, the staked column loses
        (st.SCALED_A, [1, 6], [2, 0, 0, 0, 0, 2], ONES, 4, [0, 0, 0, 0, 0, 3], ONES),
        # 0 wins nothing: every staked step rises
        (st.SCALED_B, [2, 4], [0, 3, 0, 1, 0, 0], ONES, 0, [0, 4, 0, 2, 0, 0], ONES),
        # an unstaked group's scale past the limit is not looked at
        (st.SCALED_A, [1], [1, 0, 0, 0, 0, 0], [1, 5, 1, 1, 1, 1], 0, [2, 0, 0, 0, 0, 0],
         [1, 5, 1, 1, 1, 1]),
    ]
    PRELUDE = {st.SCALED_A: ([0, 5, 0, 0, 0, 0], [4] * 6), st.SCALED_B: (
        [0, 10, 0, 0, 0, 0], [2] * 6), st.SCALED_C: ([0, 7, 0, 0, 0, 0], [3] * 6),
        st.FIBONACCI: ([0, 10, 0, 0, 0, 0], ONES)}

    def tearDown(self):
        lt.restore()
        Rulvanta.reset()

    def test_cases(self):
        for option, indexes, steps, scales, result, steps_after, scales_after in self.CASES:
            with self.subTest(option=option, steps=steps, scales=scales, result=result):
                lt.reset_host({"result_check": [0, result]})
                prelude_steps, prelude_scales = self.PRELUDE[option]
                scan = lt.DCScan(set_state([2], prelude_steps, prelude_scales),
                                 set_state(indexes, steps, scales), stop)
                lt.bind(dc_scan=scan)
                played = lt.play(lt.run_args(number=(option, 3, "DC"), initial_balance=1000, max_loss=900,
                                             goal=500))
                self.assertIsInstance(played.error, Stop)
                balance_before = played.of("scan_n_numbers_DC")[1][1][3]
                self.assertLess(played.of("scan_n_numbers_DC")[2][1][3], 1000)
                self.assertLess(balance_before, 1000)
                self.assertEqual(played.lines[8:10], lines_of((steps_after, scales_after)))
                self.assertEqual(played.of("scan_n_numbers_DC")[2][1][9:11], (steps_after, scales_after))


class WheelSections(LiveRunCase):
    def test_second_section_clicks_wheel_then_number(self):
        def split(casino, table, currency, amount, version):
            return {0.5: 2} if amount == 1.0 else {amount: 1}
        played = self.play({"result_check": [0, 10], "find_best_combination": split},
                           sections=lt.SectionScan((2, [5, 29])), number=(st.SCALED_B, 2, "Sections"),
                           goal=30, max_loss=100)
        expected = (START + [T("can_I_bet")] + FOCUS + [scan_s(100, True, [], scan_times=2)]
                    + [T("adjust_length_section", 11)]
                    + chips(1.0, 100, "click_on_the_wheel", 13, pairs={0.5: 2}, number=10) + READ
                    + [T("can_I_bet")] + FOCUS + [T("adjust_length_section", 11)]
                    + chips(2.0, 88, "click_on_the_wheel", 13, number=10) + READ
                    + report([0, 1, 3], [100, 88, 136.0], "Won", 136.0, goal=30))
        self.assertCalls(played, expected)
        self.assertEqual(played.lines, lines_of((ZEROS, ONES), (ZEROS, ONES)))

    def test_staked_section_wins_below_the_high_and_rescans(self):
        # Three cycles whose bets never close leave 12 each deducted; the
        # fourth wins 36 on the third section: 88.0, below the high of 100,
        # so the step goes back to 1 and the next cycle scans again.
        played = self.play({"bet_time_closed": [False, False, False, True], "result_check": [29, 26]},
                           sections=lt.SectionScan((3, [1, 2, 3]), (1, [])),
                           number=(st.SCALED_A, 3, "Sections"), goal=11, max_loss=100)
        third = lambda balance: ([T("adjust_length_section", 11)]  # noqa: E731
                                 + chips(1.0, balance, "click_on_the_wheel", 20, number=29))
        expected = (START + [T("can_I_bet")] + FOCUS + [scan_s(100, True, [])] + third(100)
                    + [T("bet_time_closed")]
                    + [T("can_I_bet")] + FOCUS + third(88) + [T("bet_time_closed")]
                    + [T("can_I_bet")] + FOCUS + third(76) + [T("bet_time_closed")]
                    + [T("can_I_bet")] + FOCUS + third(64) + READ
                    + [T("can_I_bet")] + FOCUS + [scan_s(88.0, False, [1, 2, 3, 29])]
                    + [T("adjust_length_section", 13)] + chips(1.0, 88.0, "click_on_the_wheel", 0) + READ
                    + report([0, 0, 0, 0, 1, 3], [100, 88, 76, 64, 88.0, 111.0], "Won", 111.0, goal=11))
        self.assertCalls(played, expected)

    def test_no_section_chosen_yet(self):
        # Gate shut in the first cycle: no section is staked, deducted or
        # paid; the spin still counts as settled at the start balance.
        played = self.play({"can_I_bet": [False, True], "result_check": [13, Stop()]},
                           sections=lt.SectionScan((2, [])), number=(st.FIBONACCI, 3, "Sections"))
        self.assertIsInstance(played.error, Stop)
        self.assertEqual(played.calls, START + [T("can_I_bet")] + READ + [T("can_I_bet")] + FOCUS
                         + [scan_s(100, False, [13]), T("adjust_length_section", 11), host("fibonacci", 0)]
                         + chips(1.0, 100, "click_on_the_wheel", 13, number=10)
                         + [host("fibonacci", 0)] + READ)
        self.assertEqual(played.lines, lines_of((ZEROS, ONES)))

    def test_progression_through_every_scale(self):
        # The staked section loses every spin: the stake on each number walks
        # along each row of the table, then starts over at step 1, scale 1.
        tables = st.TABLES
        for option, rows in tables.items():
            with self.subTest(option=option):
                stakes = [v for row in rows for v in row] + [1, 2]
                results = [5] * (len(stakes) - 1) + [Stop()]
                played = self.play({"result_check": results}, sections=lt.SectionScan((2, [])),
                                   number=(option, 3, "Sections"), initial_balance=100000, max_loss=90000, goal=1)
                self.assertIsInstance(played.error, Stop)
                amounts = [c[1][3] for c in played.of("find_best_combination")]
                self.assertEqual(amounts, [float(v) for v in stakes])
                self.assertEqual(len(played.of("scan_n_sections")), 1)


class StartUp(LiveRunCase):
    def test_light_wait(self):
        played = self.play({"is_light": [True, True, True, False]}, dc=lt.DCScan(([1], [])), goal=0)
        self.assertCalls(played, [T("max_bets"), T("is_light"), T("mute"), host("speak_message"), sleep(7),
                                  host("speak_message"), T("is_light"), T("is_light"), T("is_light")]
                         + report([1], [100], "Won", 100, goal=0))

    def test_money_rounded_once_at_start(self):
        played = self.play({"max_bets": [[0, 0, 0, 0, 0, -1]]}, initial_balance=1000, goal=2.675, max_loss=0.125)
        self.assertCalls(played, START + report([1], [1000], "Tied", 1000, ib=1000, goal=2.67))


    def test_rounding_goes_through_the_round_bound_in_builtins_now(self):
        # Whole numbers too: the engine may skip round() for them only while
        # it is the interpreter's own.
        import builtins
        real_round = builtins.round
        rounded = []

        def recording_round(x, n=None):
            rounded.append(x)
            return real_round(x, n) + (1 if type(x) is int else 0)

        builtins.round = recording_round
        try:
            played = self.play({"max_bets": [[0, 0, 0, 0, 0, -1]]}, initial_balance=1000, goal=2.675,
                               max_loss=0.125)
        finally:
            builtins.round = real_round
        # initial balance, then the highest balance and the balance from it
        self.assertEqual(rounded[:3], [1000, 1001, 1001])
        self.assertIsNone(played.error)
        self.assertIn(repr(host("save_balance", [1002])), [repr(c) for c in played.calls])
    def test_odd_screen_and_table_answers(self):
        cases = [
            (dict(screen=lt.Screen((1920, 1080, 1))), ValueError, "too many values to unpack (expected 2)"),
            (dict(screen=lt.Screen((1920,))), ValueError, "not enough values to unpack (expected 2, got 1)"),
            (dict(answers={"max_bets": [[1, 2, 3]]}), IndexError, "list index out of range"),
            (dict(number=(st.FIBONACCI, 3)), IndexError, "list index out of range"),
            (dict(dc=lt.DCScan(lambda *a: ([1], a[9], a[10]))), ValueError,
             "not enough values to unpack (expected 4, got 3)"),
            (dict(number=(st.FIBONACCI, 3, "Sections"), sections=lt.SectionScan(lambda *a: 1)), TypeError,
             "cannot unpack non-iterable int object"),
        ]
        for kw, error, text in cases:
            with self.subTest(kw=kw):
                played = self.play(**kw)
                self.assertIsInstance(played.error, error)
                self.assertEqual(str(played.error), text)
                self.assertNotIn("save_balance", played.names())

    def test_screen_centre_is_a_real_number(self):
        played = self.play({"result_check": [Stop()]}, screen=lt.Screen((1366, 769)), dc=lt.DCScan(([1], [])))
        self.assertEqual(repr(played.of("click_at")), repr([host("click_at", 683.0, 384.5)] * 2))



class HostErrors(LiveRunCase):
    def test_error_ends_the_run_without_report(self):
        boom = RuntimeError("table lost")
        cases = ["is_light", "max_bets", "can_I_bet", "click_at", "find_best_combination", "click_at_base_unit",
                 "click_on_twelve", "bet_time_closed", "result_check", "format_time"]
        for name in cases:
            with self.subTest(name=name):
                played = self.play({name: [boom], "result_check": [14] if name != "result_check" else [boom]},
                                   dc=lt.DCScan(([2], [])), goal=1)
                self.assertIs(played.error, boom)
                self.assertEqual(played.calls[-1][0], name)
                for later in ("save_balance", "save_data", "send_email"):
                    self.assertNotIn(later, played.names())

    def test_failing_report_steps_keep_what_was_done(self):
        boom = OSError("disk full")
        for name, done in [("save_data", ["save_balance", "save_balance", "save_data"]),
                           ("send_email", ["save_balance", "save_balance", "save_data", "send_email"])]:
            with self.subTest(name=name):
                played = self.play({name: [boom]}, goal=0, live_stats=True)
                self.assertIs(played.error, boom)
                self.assertEqual([n for n in played.names() if n.startswith("save") or n == "send_email"], done)
                self.assertNotIn("window.run", played.names())

    def test_window_error(self):
        class Broken(lt.LoggedGraph):
            def keep_alive(self):
                raise RuntimeError("window closed")
        lt.reset_host()
        lt.bind()
        Quorvex.Live_Graph = type("M", (), {"LiveGraph": Broken})
        played = lt.play(lt.run_args(live_stats=True))
        self.assertEqual(str(played.error), "window closed")
        self.assertEqual(played.names(), ["max_bets", "is_light", "window.LiveGraph", "window.update_graph"])


class Report(LiveRunCase):
    def test_sender_address_from_the_environment(self):
        os.environ[self.sender_variable] = "desk@casino.example"
        played = self.play(goal=0)
        self.assertEqual(played.of("send_email")[0][2], {"from_addr": "desk@casino.example"})
        os.environ[self.sender_variable] = ""
        played = self.play(goal=0)
        self.assertEqual(played.of("send_email")[0][2], {"from_addr": SENDER})

    def test_run_length_cut_to_whole_seconds(self):
        for times, seconds in [((10.0, 75.9), 65), ((3.5, 3.9), 0), ((0.0, 7200.99), 7200)]:
            with self.subTest(times=times):
                played = self.play(goal=0, clock=lt.Clock(times))
                self.assertEqual(played.of("format_time"), [host("format_time", seconds)])


if __name__ == "__main__":
    unittest.main()
