"""The pass loop of the trigger scans, driven through scan_n_numbers_DC:
readings, windows, counters, checks, the black-and-undo gesture, errors."""

import contextlib
import io
import operator
import unittest

from tests.support.scan_runner import Expect, Quorvex, Rulvanta, ScanTest

# Each scenario: the caller's history and settings, the table's answers, the
# whole expected call sequence, the console lines, the absent groups, and the
# history handed back (`same` tells whether it is the caller's own list) and
# what the caller's list holds afterwards.
SCENARIOS = [
    dict(
        name="initial reading into an empty history",
        numbers=[], just_start=True,
        answers=dict(result_check=[17, 4, 32]),
        calls=lambda e: e.start().opening().read(1, 2, 3),
        lines=["[32, 4, 17]", "hits:[1, 1, 1, 1, 2, 0]"],
        indexes=[6], returned=[32, 4, 17], same=False, caller=[17, 4, 32]),
    dict(
        name="initial reading reverses the whole history, earlier entries included",
        numbers=[8, 9], just_start=True,
        answers=dict(result_check=[17, 4, 32]),
        calls=lambda e: e.start().opening().read(1, 2, 3),
        lines=["[32, 4, 17, 9, 8]", "hits:[1, 1, 1, 1, 2, 0]"],
        indexes=[6], returned=[32, 4, 17, 9, 8], same=False, caller=[8, 9, 17, 4, 32]),
    dict(
        name="after an initial reading the next pass appends to the new list",
        numbers=[], just_start=True,
        answers=dict(result_check=[1, 14, 27, 8]),
        calls=lambda e: e.start().opening().read(1, 2, 3).gesture().close().opening().read(),
        lines=["[27, 14, 1]", "hits:[1, 1, 1, 1, 1, 1]", "[27, 14, 1, 8]", "hits:[2, 1, 0, 1, 2, 0]"],
        indexes=[3, 6], returned=[27, 14, 1, 8], same=False, caller=[1, 14, 27]),
    dict(
        name="first pass reads the newest result but keeps the caller's window",
        numbers=[5, 14, 27],
        answers=dict(result_check=[0]),
        calls=lambda e: e.start().opening().read(),
        lines=["[5, 14, 27]", "hits:[1, 1, 1, 0, 2, 1]"],
        indexes=[4], returned=[5, 14, 27], same=True),
    dict(
        name="a check without a trigger resets the counters; the next pass appends",
        numbers=[1, 14, 27],
        answers=dict(result_check=[36, 8]),
        calls=lambda e: e.start().opening().read().gesture().close().opening().read(),
        lines=["[1, 14, 27]", "hits:[1, 1, 1, 1, 1, 1]", "[1, 14, 27, 8]", "hits:[1, 1, 1, 0, 2, 1]"],
        indexes=[4], returned=[1, 14, 27, 8], same=True),
    dict(
        name="a short history makes no check, and the counters keep adding up",
        numbers=[],
        answers=dict(result_check=[9, 5, 14, 30]),
        calls=lambda e: (e.start().opening().read().gesture().close().opening().read().gesture().close()
                         .opening().read().gesture().close().opening().read()),
        lines=["[5, 14, 30]", "hits:[3, 2, 1, 0, 5, 1]"],
        indexes=[4], returned=[5, 14, 30], same=True),
    dict(
        name="a window of zeros is widened, and stays wide for the later passes",
        numbers=[1, 14, 27, 0, 0, 0],
        answers=dict(result_check=[33, 8]),
        calls=lambda e: e.start().opening().read().gesture().close().opening().read(),
        lines=["[1, 14, 27, 0, 0, 0]", "hits:[1, 1, 1, 1, 1, 1]",
               "[1, 14, 27, 0, 0, 0, 8]", "hits:[1, 1, 1, 0, 2, 1]"],
        indexes=[4], returned=[1, 14, 27, 0, 0, 0, 8], same=True),
    dict(
        name="a widened window longer than the history: no check until it fills",
        numbers=[5, 0, 0, 0],
        answers=dict(result_check=[11, 14, 27]),
        calls=lambda e: (e.start().opening().read().gesture().close().opening().read().gesture().close()
                         .opening().read()),
        lines=["[5, 0, 0, 0, 14, 27]", "hits:[3, 2, 1, 0, 5, 1]"],
        indexes=[4], returned=[5, 0, 0, 0, 14, 27], same=True),
    dict(
        name="the window doubles as often as it stays all zeros",
        numbers=[7, 0, 0, 0, 0], scan_times=2,
        answers=dict(result_check=[0]),
        calls=lambda e: (e.start().opening().read().gesture().close().opening().read().gesture().close()
                         .opening().read().gesture().close().opening().read()),
        lines=["[7, 0, 0, 0, 0, 0, 0, 0]", "hits:[4, 0, 0, 4, 0, 0]"],
        indexes=[2, 3, 5, 6], returned=[7, 0, 0, 0, 0, 0, 0, 0], same=True),
    dict(
        name="zeros with another result in the window are no zero run",
        numbers=[0, 0, 5],
        answers=dict(result_check=[0]),
        calls=lambda e: e.start().opening().read(),
        lines=["[0, 0, 5]", "hits:[1, 0, 0, 0, 1, 0]"],
        indexes=[2, 3, 4, 6], returned=[0, 0, 5], same=True),
    # "Stake_us": no initial reading, no gesture, save_last_results after a
    # difference, and reading only when the display changed.
    dict(
        name="Stake_us first reading appends in the first pass",
        casino="Stake_us", numbers=[1, 14], just_start=True,
        answers=dict(result_check=[27, 8]),
        calls=lambda e: e.start().opening(saves=True).read().close().opening(saves=True).read(),
        lines=["[1, 14, 27]", "hits:[1, 1, 1, 1, 1, 1]", "[1, 14, 27, 8]", "hits:[1, 1, 1, 0, 2, 1]"],
        indexes=[4], returned=[1, 14, 27, 8], same=True),
    dict(
        name="Stake_us first reading happens without a difference too",
        casino="Stake_us", numbers=[1, 14], just_start=True,
        answers=dict(result_check=[27, 8], is_there_a_difference=[False, True]),
        calls=lambda e: e.start().opening().read().close().opening(saves=True).read(),
        lines=["[1, 14, 27]", "hits:[1, 1, 1, 1, 1, 1]", "[1, 14, 27, 8]", "hits:[1, 1, 1, 0, 2, 1]"],
        indexes=[4], returned=[1, 14, 27, 8], same=True),
    dict(
        name="Stake_us from an empty history: one result per pass, no gesture",
        casino="Stake_us", numbers=[], just_start=True,
        answers=dict(result_check=[27, 14, 1, 2]),
        calls=lambda e: (e.start().opening(saves=True).read().close().opening(saves=True).read().close()
                         .opening(saves=True).read().close().opening(saves=True).read()),
        lines=["[27, 14, 1]", "hits:[1, 2, 3, 1, 2, 3]", "[27, 14, 1, 2]", "hits:[2, 1, 0, 1, 2, 0]"],
        indexes=[3, 6], returned=[27, 14, 1, 2], same=True),
    dict(
        name="Stake_us pass without a difference reads nothing and checks nothing",
        casino="Stake_us", numbers=[1, 14, 27],
        answers=dict(result_check=[5, 8], is_there_a_difference=[True, False, True]),
        calls=lambda e: (e.start().opening(saves=True).read().close().opening().close()
                         .opening(saves=True).read()),
        lines=["[1, 14, 27]", "hits:[1, 1, 1, 1, 1, 1]", "[1, 14, 27, 8]", "hits:[1, 1, 1, 0, 2, 1]"],
        indexes=[4], returned=[1, 14, 27, 8], same=True),
    dict(
        # With the counters all 0 a check here would report all six absent.
        name="Stake_us first pass without a difference does not trigger on empty counters",
        casino="Stake_us", numbers=[1, 14, 27],
        answers=dict(result_check=[8], is_there_a_difference=[False, True]),
        calls=lambda e: e.start().opening().close().opening(saves=True).read(),
        lines=["[1, 14, 27, 8]", "hits:[1, 1, 1, 0, 2, 1]"],
        indexes=[4], returned=[1, 14, 27, 8], same=True),
    dict(
        name="Stake_us pass without a difference keeps what the counters hold",
        casino="Stake_us", numbers=[5],
        answers=dict(result_check=[36, 14, 30], is_there_a_difference=[True, False, True]),
        calls=lambda e: (e.start().opening(saves=True).read().close().opening().close()
                         .opening(saves=True).read().close().opening(saves=True).read()),
        lines=["[5, 14, 30]", "hits:[3, 2, 1, 0, 5, 1]"],
        indexes=[4], returned=[5, 14, 30], same=True),
]


class PassLoopScenarios(ScanTest):
    def test_scenarios(self):
        def absent_groups(row, result):
            self.assertEqual(result[0], row["indexes"])

        self.play_scenarios(SCENARIOS, self.dc, history=lambda result: result[3], check=absent_groups)


class Readings(ScanTest):
    def test_just_start_counts_by_equality_with_true(self):
        # 1 and 1.0 equal True; a true value that doesn't equal True is no start.
        for just_start, initial in [(True, True), (1, True), (1.0, True), ("yes", False), (2, False),
                                    (False, False), (None, False)]:
            with self.subTest(just_start=just_start):
                self.fresh()
                self.script(result_check=[17, 4, 32])
                numbers = [5, 14, 27]
                result, _ = self.dc(numbers, just_start=just_start)
                if initial:
                    self.assertCalls(Expect().start().opening().read(1, 2, 3))
                    self.assertEqual(result[0], [6])
                    self.assertEqual(result[3], [32, 4, 17, 27, 14, 5])
                else:
                    self.assertCalls(Expect().start().opening().read())
                    self.assertEqual(result[0], [4])
                    self.assertIs(result[3], numbers)

    def test_only_the_exact_text_Stake_us_selects_that_casino(self):
        class ClaimsEverything:
            def __eq__(self, other):
                return True

            __hash__ = object.__hash__

        for casino in [ClaimsEverything(), "stake_us", "Stake_us ", b"Stake_us", None, 7]:
            with self.subTest(casino=casino):
                self.fresh()
                # Another casino: an initial reading, and the gesture
                # after a check that did not trigger.
                self.script(result_check=[1, 14, 27, 8])
                result, _ = self.dc([], just_start=True, casino=casino)
                self.assertCalls(Expect(casino).start().opening().read(1, 2, 3).gesture().close()
                                 .opening().read())
                self.assertEqual(result[0], [3, 6])

    def test_difference_is_not_consulted_at_another_casino(self):
        class Untestable:
            def __bool__(self):
                raise AssertionError("tested")

        self.script(result_check=[36, 8], is_there_a_difference=Untestable())
        result, _ = self.dc([1, 14, 27])
        self.assertCalls(Expect().start().opening().read().gesture().close().opening().read())
        self.assertEqual(result[0], [4])

    def test_whole_history_is_printed_however_long(self):
        numbers = [1, 14, 27] * 1500
        before = list(numbers)
        self.script(result_check=[36, 8])
        result, lines = self.dc(numbers)
        self.assertEqual(lines, [str(before), "hits:[1, 1, 1, 1, 1, 1]", str(before + [8]),
                                 "hits:[1, 1, 1, 0, 2, 1]"])
        self.assertGreater(len(lines[2]), 16000)
        self.assertIs(result[3], numbers)

    def test_history_line_is_what_print_writes_for_every_kind_of_value(self):
        class Shown(int):
            def __repr__(self):
                return "<shown %d>" % int(self)

        class History(list):
            def __str__(self):
                return "a history of %d" % len(self)

        cases = [  # the history the scan is given; its console line must be print()'s
            [0, 36, -5, 2 ** 62, 2 ** 63, -(2 ** 63), 2 ** 70, -(2 ** 70)],
            [12.0, 0.1 + 0.2, -0.0, 1e16, 1e-7, 123456789.125, float("inf"), float("-inf"), float("nan")],
            [True, False, Shown(7), "7", None, [1, [2.5]], (3,), 1 + 2j],
            History([4, 5, 6]),
        ]
        for numbers in cases:
            with self.subTest(numbers=numbers):
                self.fresh()
                self.script(result_check=[8])
                expected = str(numbers)
                out = io.StringIO()
                writes = []
                out.write = lambda text: writes.append(text) or len(text)
                with contextlib.redirect_stdout(out):
                    operator.call(Quorvex.scan_n_numbers_DC, *self.dc_args(numbers, scan_times=1))
                # One write per line, the line end included.
                self.assertEqual(writes[0], expected + "\n")
                self.assertEqual(writes[1][:5], "hits:")
                self.assertTrue(all(w.endswith("\n") and w.count("\n") == 1 for w in writes), writes)

    def test_each_group_asks_the_classifier_bound_now(self):
        asked = []
        dozen, column = Quorvex.get_dozen, Quorvex.get_column

        def recording(name, classify):
            def classifier(value):
                asked.append((name, value))
                return classify(value)
            return classifier

        Quorvex.get_dozen = recording("get_dozen", dozen)
        Quorvex.get_column = recording("get_column", column)
        result, lines = self.dc([7], scan_times=1)
        self.assertEqual(asked, [("get_dozen", 7)] * 3 + [("get_column", 7)] * 3)
        self.assertEqual(lines, ["[7]", "hits:[1, 0, 0, 1, 0, 0]"])
        self.assertEqual(result[0], [2, 3, 5, 6])

        # A classifier that names another group moves the hit there.
        Rulvanta.reset()
        Quorvex.get_dozen = lambda value: "Third Dozen"
        result, lines = self.dc([7], scan_times=1)
        self.assertEqual(lines, ["[7]", "hits:[0, 0, 1, 1, 0, 0]"])

    def test_host_module_and_its_operations_are_looked_up_at_each_call(self):
        seen = []

        class Relay:
            def __getattr__(self, name):
                seen.append(name)
                return getattr(Rulvanta, name)

        def closing(casino, table):
            Quorvex.Rulvanta = Relay()
            return True

        self.script(result_check=[36, 8], bet_time_closed=closing)
        result, _ = self.dc([1, 14, 27])
        self.assertEqual(seen, ["can_I_bet", "is_there_a_difference", "result_check"])
        self.assertEqual(result[0], [4])


class Gesture(ScanTest):
    def test_smallest_base_unit_by_the_interpreters_min(self):
        for units, smallest in [([5, 0.5, 1, 2], 0.5), ((2.5, 1), 1), ({0.25, 3}, 0.25), ([10], 10)]:
            with self.subTest(units=units):
                self.fresh()
                self.script(result_check=[36, 8], get_base_units=[units])
                self.dc([1, 14, 27])
                self.assertCalls(Expect().start().opening().read().gesture(smallest).close()
                                 .opening().read())

    def test_sleep_goes_through_the_time_name_bound_now(self):
        class OtherTime:
            def sleep(self, seconds):
                Rulvanta.calls.append(("other sleep", (seconds,), {}))

        Quorvex.time = OtherTime()
        self.script(result_check=[36, 8])
        self.dc([1, 14, 27])
        self.assertIn(("other sleep", (0.1,), {}), Rulvanta.calls)
        self.assertNotIn(("sleep", (0.1,), {}), Rulvanta.calls)


class Errors(ScanTest):
    def test_scan_times_below_one_is_refused_before_the_table_is_touched(self):
        for scan_times in [0, -3]:
            for operation, args in [(Quorvex.scan_n_numbers_DC, self.dc_args),
                                    (Quorvex.scan_n_sections, self.sections_args)]:
                with self.subTest(scan_times=scan_times, operation=operation.__name__):
                    self.fresh()
                    numbers = [1, 2]
                    error, lines = self.failing(operation, args(numbers, scan_times=scan_times))
                    self.assertIs(type(error), ValueError)
                    self.assertEqual(str(error), "scan_times must be at least 1, not %d" % scan_times)
                    self.assertEqual(Rulvanta.calls, [])
                    self.assertEqual(numbers, [1, 2])
                    self.assertEqual(lines, [])

    def test_scan_times_must_be_a_whole_number(self):
        for scan_times in [3.0, "3", None]:
            with self.subTest(scan_times=scan_times):
                self.fresh()
                error, _ = self.failing(Quorvex.scan_n_numbers_DC, self.dc_args([], scan_times=scan_times))
                self.assertIs(type(error), TypeError)
                self.assertEqual(Rulvanta.calls, [])

    def test_host_errors_end_the_scan_and_keep_the_appends(self):
        lost = RuntimeError("display lost")
        cases = [
            dict(name="result_check after two appending passes", numbers=[1, 14, 27],
                 answers=dict(result_check=[36, 1, 14, lost]),
                 calls=lambda e: (e.start().opening().read().gesture().close().opening().read().gesture()
                                  .close().opening().read().gesture().close().opening().read()),
                 caller=[1, 14, 27, 1, 14]),
            dict(name="result_check inside the initial reading", numbers=[8], just_start=True,
                 answers=dict(result_check=[17, lost]),
                 calls=lambda e: e.start().opening().read(1, 2),
                 caller=[8, 17]),
            dict(name="after an initial reading the caller's list keeps only its appends", numbers=[],
                 just_start=True, answers=dict(result_check=[1, 14, 27, 27], bet_time_closed=[True, lost]),
                 calls=lambda e: (e.start().opening().read(1, 2, 3).gesture().close().opening().read()
                                  .gesture().close()),
                 caller=[1, 14, 27]),
            dict(name="can_I_bet", numbers=[1, 14, 27], answers=dict(can_I_bet=lost),
                 calls=lambda e: e.start().op("can_I_bet"), caller=[1, 14, 27]),
            dict(name="save_last_results at the start", numbers=[], answers=dict(save_last_results=lost),
                 calls=lambda e: e.start(), caller=[]),
            dict(name="click_at_undo", numbers=[1, 14, 27], answers=dict(click_at_undo=lost),
                 calls=lambda e: e.start().opening().read().gesture(), caller=[1, 14, 27]),
            dict(name="bet_time_closed", numbers=[], answers=dict(result_check=[9, 5], bet_time_closed=[True, lost]),
                 calls=lambda e: e.start().opening().read().gesture().close().opening().read().gesture().close(),
                 caller=[5]),
        ]
        for case in cases:
            with self.subTest(case["name"]):
                self.fresh()
                self.script(**case["answers"])
                numbers = case["numbers"]
                error, _ = self.failing(Quorvex.scan_n_numbers_DC,
                                        self.dc_args(numbers, just_start=case.get("just_start", False)))
                self.assertIs(error, lost)
                self.assertCalls(case["calls"](Expect()))
                self.assertEqual(numbers, case["caller"])

    def test_no_base_units_is_an_error_of_min(self):
        self.script(result_check=[36], get_base_units=[[]])
        numbers = [1, 14, 27]
        error, _ = self.failing(Quorvex.scan_n_numbers_DC, self.dc_args(numbers))
        self.assertIs(type(error), ValueError)
        self.assertIn("empty", str(error))
        self.assertCalls(Expect().start().opening().read().op("get_base_units", "USD"))

    def test_classifier_errors_propagate(self):
        def broken(value):
            raise KeyError(value)

        Quorvex.get_column = broken
        self.script(result_check=[36])
        error, lines = self.failing(Quorvex.scan_n_numbers_DC, self.dc_args([1, 14, 27]))
        self.assertIs(type(error), KeyError)
        self.assertEqual(error.args, (1,))
        self.assertEqual(lines, [])

    def test_call_form(self):
        self.script(result_check=[0])
        numbers, steps, scales = [5, 14, 27], [0] * 6, object()
        with contextlib.redirect_stdout(io.StringIO()):
            result = Quorvex.scan_n_numbers_DC("Casino Royal", "Table 7", "USD", 95.5, 100, "v2", 3, False,
                                               numbers=numbers, steps=steps, scales=scales, first_steps=True)
        self.assertEqual(result, ([4], [0, 0, 0, 1, 0, 0], scales, [5, 14, 27]))
        with self.assertRaises(TypeError) as caught:
            Quorvex.scan_n_numbers_DC(*self.dc_args([])[:11])
        self.assertEqual(str(caught.exception),
                         "scan_n_numbers_DC() takes exactly 12 positional arguments (11 given)")


if __name__ == "__main__":
    unittest.main()
