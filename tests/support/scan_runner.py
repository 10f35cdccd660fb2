"""The runner of the trigger scan tests: a scan played on the scripted host
(tests/fakes/Rulvanta.py), and the one runner of the tables of scan
scenarios.

Calls to the host and the scans' sleeps are recorded in one list
(Rulvanta.calls), so a test can assert the whole sequence a scan made, in
order. `Expect` builds such a sequence pass by pass.
"""

import contextlib
import io
import operator
import unittest

from tests.support import qv_support  # puts the fakes and the built modules on the path
import Rulvanta
import Quorvex

CASINO = "Casino Royal"
TABLE = "Table 7"
CURRENCY = "USD"
BALANCE = 95.5
INITIAL = 100
VERSION = "v2"

_REBOUND = ("time", "Rulvanta", "get_dozen", "get_column", "get_section")


def _closing_with_a_limit(limit=200):
    """bet_time_closed that stops a scan which never triggers on its script."""
    passes = []

    def bet_time_closed(casino, table):
        passes.append(None)
        if len(passes) > limit:
            raise AssertionError("the scan did not trigger within %d passes" % limit)
        return True

    return bet_time_closed


class Expect:
    """The call sequence a scan should make, built pass by pass."""

    def __init__(self, casino=CASINO):
        self.casino = casino
        self.calls = []

    def op(self, name, *extra):
        self.calls.append((name, (self.casino, TABLE) + extra, {}))
        return self

    def start(self):
        return self.op("save_last_results")

    def opening(self, saves=False):
        self.op("can_I_bet").op("is_there_a_difference")
        if saves:
            self.op("save_last_results")
        return self

    def read(self, *positions):
        for position in positions or (1,):
            self.op("result_check", position)
        return self

    def gesture(self, smallest=0.1):
        self.op("get_base_units", CURRENCY)
        self.op("click_at_base_unit", CURRENCY, smallest, BALANCE, INITIAL, VERSION)
        self.op("click_on_black")
        self.calls.append(("sleep", (0.1,), {}))
        return self.op("click_at_undo", BALANCE, INITIAL)

    def close(self):
        return self.op("bet_time_closed")


class ScanTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self._put_back = qv_support.binder_of(Quorvex, _REBOUND)
        self.addCleanup(self._restore)
        self.fresh()

    def _restore(self):
        self._put_back()
        Rulvanta.reset()

    def fresh(self):
        """A clean table and the module's own names again, for the next row of a table of cases."""
        self._restore()
        Quorvex.time = Rulvanta.Clock()
        # A list answer is a script of answers, so the chip tray's list is
        # given as the one answer that repeats.
        Rulvanta.answers["get_base_units"] = [[0.1, 0.5, 1, 5]]
        Rulvanta.answers["bet_time_closed"] = _closing_with_a_limit()

    def script(self, **answers):
        for name, value in answers.items():
            Rulvanta.answers[name] = value

    def _run(self, operation, args):
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            result = operator.call(operation, *args)
        return result, out.getvalue().splitlines()

    def dc(self, numbers, scan_times=3, just_start=False, casino=CASINO, steps=None, scales=None,
           first_steps=True):
        steps = [0] * 6 if steps is None else steps
        scales = [1] * 6 if scales is None else scales
        return self._run(Quorvex.scan_n_numbers_DC,
                         (casino, TABLE, CURRENCY, BALANCE, INITIAL, VERSION, scan_times, just_start, numbers,
                          steps, scales, first_steps))

    def sections(self, numbers, scan_times=3, just_start=False, casino=CASINO):
        return self._run(Quorvex.scan_n_sections,
                         (casino, TABLE, CURRENCY, BALANCE, INITIAL, VERSION, scan_times, just_start, numbers))

    def failing(self, operation, args):
        """Runs a scan that must fail; gives the exception and the stdout lines."""
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            with self.assertRaises(BaseException) as caught:
                operator.call(operation, *args)
        return caught.exception, out.getvalue().splitlines()

    def dc_args(self, numbers, scan_times=3, just_start=False, casino=CASINO):
        return (casino, TABLE, CURRENCY, BALANCE, INITIAL, VERSION, scan_times, just_start, numbers, [0] * 6,
                [1] * 6, True)

    def sections_args(self, numbers, scan_times=3, just_start=False, casino=CASINO):
        return (casino, TABLE, CURRENCY, BALANCE, INITIAL, VERSION, scan_times, just_start, numbers)

    def assertCalls(self, expect):
        self.assertEqual(Rulvanta.calls, expect.calls)

    def play_scenarios(self, scenarios, scan, history, check):
        """Plays each row of a table of scenarios with `scan` (self.dc or
        self.sections) on a fresh table and checks what every scan shares:
        the whole call sequence, the console lines, the history handed back
        (`history` takes it from the result; `same` tells whether it is the
        caller's own list) and what the caller's list holds afterwards.
        check(row, result) makes the checks of the scan's own kind."""
        for row in scenarios:
            with self.subTest(row["name"]):
                self.fresh()
                self.script(**row["answers"])
                casino = row.get("casino", CASINO)
                numbers = list(row["numbers"])
                result, lines = scan(numbers, scan_times=row.get("scan_times", 3),
                                     just_start=row.get("just_start", False), casino=casino)
                self.assertCalls(row["calls"](Expect(casino)))
                self.assertEqual(lines, row["lines"])
                check(row, result)
                self.assertEqual(history(result), row["returned"])
                self.assertEqual(history(result) is numbers, row["same"])
                self.assertEqual(numbers, row.get("caller", row["returned"]))
