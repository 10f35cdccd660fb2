"""The lab's native player (_quorvex_lab.play_chunk) against the stand-in
table and the engine (quorvex_tools.lab.runner.LabHost): every type,
progression and table option played both ways, run by run, on every field
of the run, its ledger and its series; the chunk's tally against
Tally.add over the same runs; the settings it refuses; Ctrl-C and the
interpreter lock while it plays."""
import array
import dataclasses
import signal
import threading
import unittest

import _quorvex_lab

from quorvex_tools import run_settings, table_rules
from quorvex_tools.lab import runner
from quorvex_tools.lab.run_result import RunResult
from quorvex_tools.lab.tally import Tally
from quorvex_tools.money import to_cents

D = run_settings.DEFAULTS
RUN_FIELDS = tuple(f.name for f in dataclasses.fields(RunResult) if f.name != "spin_rows")
SEED_BLOCKS = ((-60, 120), (2 ** 63 - 40, 80))  # across 0, and past a 64-bit seed

# name, RunSettings fields, the seed blocks it plays (enough to reach its rare paths)
CASES = (
    ("defaults", {}, SEED_BLOCKS),
    ("sections", dict(type="Sections"), SEED_BLOCKS),
    ("scaled A", dict(prog="Scaled Progression A"), SEED_BLOCKS[:1]),
    ("scaled B", dict(prog="Scaled Progression B", goal=40, max_loss=90), SEED_BLOCKS[:1]),
    ("scaled C", dict(prog="Scaled Progression C"), SEED_BLOCKS[:1]),
    ("sections scaled A", dict(type="Sections", prog="Scaled Progression A"), SEED_BLOCKS[:1]),
    ("sections scaled B", dict(type="Sections", prog="Scaled Progression B"), SEED_BLOCKS[:1]),
    ("sections scaled C", dict(type="Sections", prog="Scaled Progression C", goal=30), SEED_BLOCKS[:1]),
    # amounts in cents that floats cannot hold exactly, and a stake split over 13 or 12 numbers
    ("float amounts DC", dict(base_unit=0.3, balance=50.55, goal=7.3, max_loss=20.1, chips=(0.1, 0.5, 1, 5)),
     SEED_BLOCKS[:1]),
    ("float amounts sections", dict(type="Sections", base_unit=0.3, balance=50.55, goal=7.3, max_loss=20.1),
     SEED_BLOCKS[:1]),
    ("small chips", dict(base_unit=0.05, chips=(0.05, 1), goal=2, max_loss=10), ((0, 60),)),
    # a base unit the chips cannot make up (play.sh refuses it; the engine and the tables play it)
    ("coarse tray", dict(type="Sections", base_unit=1, chips=(2, 5)), ((0, 10),)),
    ("misses DC", dict(gate_miss=0.3, close_miss=0.3), SEED_BLOCKS),
    ("misses sections", dict(type="Sections", gate_miss=0.25, close_miss=0.35), SEED_BLOCKS[:1]),
    # unclosed bets pile chips up on the layout: the table's maximum, and chips the balance cannot cover
    ("layout piles up", dict(close_miss=0.6, max_dozen=12, balance=30, max_loss=30, goal=20), ((0, 100),)),
    # the engine counts wins of stakes a refused window never took: the table's money runs out first
    ("balance runs out", dict(gate_miss=0.5, balance=8, max_loss=8, goal=80, chips=(2,), base_unit=2), ((0, 100),)),
    # stakes past the table's maximum on a number
    ("number maximum", dict(type="Sections", base_unit=40, balance=5000, max_loss=5000, goal=100), ((0, 40),)),
    # a loss limit below the stake: runs that end where they began
    ("tied", dict(max_loss=1, goal=20), ((0, 60),)),
    ("table limit", dict(max_dozen=5), ((0, 60),)),
    ("spin limit", dict(max_spins=15), SEED_BLOCKS[:1]),
    ("spin limit misses", dict(max_spins=25, gate_miss=0.2, close_miss=0.2, type="Sections"), ((0, 60),)),
    ("light polls", dict(light_polls=3), ((0, 30),)),
    ("window 1", dict(window=1, goal=30), SEED_BLOCKS[:1]),       # runs of zeros widen the window
    ("window 1 sections", dict(type="Sections", window=1), ((0, 60),)),
    ("window 14", dict(window=14), ((0, 40),)),
    ("window past the display", dict(window=101), ((0, 10),)),
    ("Stake_us", dict(casino="Stake_us"), ((0, 60),)),
    ("Stake_us sections", dict(casino="Stake_us", type="Sections", gate_miss=0.2), ((0, 40),)),
    ("long runs", dict(balance=1000, max_loss=900, goal=150, base_unit=2), ((0, 40),)),
)


# cases that play.sh refuses before it plays (run_settings.check or its flags)
UNCHECKED = ("coarse tray", "window past the display")


def python_run(host, settings, seed):
    """(RunResult, ledger, series) of the run through the stand-in table."""
    result = host.play(settings, seed, keep_path=True)
    table = host.Rulvanta.tables().get((settings.casino, settings.table))
    ledger = [[e["spin"], e["result"], e["staked_cents"], e["returned_cents"], e["balance_cents"]]
              for e in table.ledger]
    series = [list(s) for s in host.capture.series[-2:]]
    return result, ledger, series


def typed(value):
    """A value with its type, so that 110 and 110.0 differ."""
    if isinstance(value, list):
        return [typed(v) for v in value]
    return type(value).__name__, value


class RunsBothWays(unittest.TestCase):
    """Each case's runs at the native table are the stand-in table's runs."""

    @classmethod
    def setUpClass(cls):
        cls.host = runner.LabHost().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.host.__exit__(None, None, None)

    def test_every_option_run_by_run(self):
        seen_outcomes, seen_errors, seen = set(), set(), set()
        for name, fields, blocks in CASES:
            settings = dataclasses.replace(D, **fields)
            if name not in UNCHECKED:
                settings = run_settings.check(settings)
            for first, count in blocks:
                entry, = _quorvex_lab.play_chunk([settings], first, count, True)
                self.assertEqual(len(entry["records"]), count)
                for i, native in enumerate(entry["records"]):
                    seed = first + i
                    result, ledger, series = python_run(self.host, settings, seed)
                    with self.subTest(case=name, seed=seed):
                        for field in RUN_FIELDS:
                            self.assertEqual(typed(native[field]), typed(getattr(result, field)), field)
                        self.assertEqual(native["ledger"], ledger)
                        self.assertEqual(typed(native["series"]), typed(series))
                    seen_outcomes.add(result.outcome)
                    seen.update(f for f in ("refused_windows", "unclosed_bets", "refused_chips",
                                            "below_floor_cents", "parted") if getattr(result, f))
                    if result.error:
                        seen_errors.add(result.error.split(":")[0])
        # the cases reach every way a run ends
        self.assertEqual(seen_outcomes, {"Won", "Lost", "Tied", "Table Limit", "Spin Limit", None})
        self.assertEqual(seen_errors, {"TableError", "ValueError", "IndexError"})
        self.assertEqual(seen, {"refused_windows", "unclosed_bets", "refused_chips", "below_floor_cents", "parted"})


class RulesFromTheirHome(unittest.TestCase):
    """Both tables take the wheel, its colours and the payouts from
    quorvex_tools.table_rules: changed there, both play the changed rules."""

    def test_changed_payouts(self):
        saved_factor = dict(table_rules.RETURN_FACTOR)
        self.addCleanup(table_rules.RETURN_FACTOR.update, saved_factor)
        table_rules.RETURN_FACTOR.update(dozen=4, column=2, black=3)
        settings = dataclasses.replace(D, close_miss=0.3)  # unsettled spins pay on the table only
        plain, = _quorvex_lab.play_chunk([settings], 0, 60, True)
        with runner.LabHost() as host:
            self.assertIs(host.Rulvanta._table_model.RETURN_FACTOR, table_rules.RETURN_FACTOR)
            for i, native in enumerate(plain["records"]):
                result, ledger, _ = python_run(host, settings, i)
                with self.subTest(seed=i):
                    self.assertEqual(native["ledger"], ledger)
                    self.assertEqual(native["table_cents"], result.table_cents)
        # the payouts changed what the table paid
        table_rules.RETURN_FACTOR.update(saved_factor)
        before, = _quorvex_lab.play_chunk([settings], 0, 60, False)
        self.assertNotEqual(before["table_sum"], plain["table_sum"])


class ChunkTally(unittest.TestCase):
    """A chunk's entry holds the sums Tally.add makes of the same runs, and
    the per-seed columns, combination by combination in order."""

    def test_entries_are_the_tallies_of_the_runs(self):
        combinations = [D, dataclasses.replace(D, type="Sections", gate_miss=0.2, close_miss=0.2),
                        dataclasses.replace(D, type="Sections", base_unit=40, balance=5000, max_loss=5000,
                                            goal=100),
                        dataclasses.replace(D, max_spins=12)]
        first, count = -25, 70
        entries = _quorvex_lab.play_chunk(combinations, first, count, False)
        self.assertEqual(len(entries), len(combinations))
        with runner.LabHost() as host:
            for settings, entry in zip(combinations, entries):
                with self.subTest(settings=settings):
                    self.assertNotIn("records", entry)
                    tally, ended, won, cents = Tally(), bytearray(), bytearray(), array.array("q")
                    for seed in range(first, first + count):
                        result = host.play(settings, seed)
                        tally.add(result)
                        ok = result.error is None
                        ended.append(ok)
                        won.append(ok and result.outcome == "Won")
                        cents.append(to_cents(result.final_balance) if ok else 0)
                    expected = tally.to_json()
                    for name in Tally.INTS + Tally.LATER_INTS + Tally.HISTOGRAMS + ("lowest", "first_error",
                                                                                     "seeds"):
                        self.assertEqual(entry[name], expected[name], name)
                    self.assertEqual(entry["seed_ended"], bytes(ended))
                    self.assertEqual(entry["seed_won"], bytes(won))
                    self.assertEqual(array.array("q", entry["seed_cents"]), cents)
        # the cases hold errors and spin limits, so that those sums are checked too
        self.assertIsNotNone(entries[2]["first_error"])
        self.assertIn("Spin Limit", entries[3]["outcomes"])

    def test_no_seeds(self):
        entry, = _quorvex_lab.play_chunk([D], 5, 0, False)
        self.assertEqual((entry["runs"], entry["seeds"], entry["seed_cents"]), (0, [], b""))


class Money(float):
    def __mul__(self, other):
        return Money(float(self) * other + 0.01)


class Text(str):
    def __eq__(self, other):
        return True

    __hash__ = str.__hash__


class Whole(int):
    pass


class Refusals(unittest.TestCase):
    """Settings the native table cannot play are refused before any run,
    with the interpreter's error naming the field."""

    CASES = (
        (dict(window=0), ValueError, "RunSettings.window"),
        (dict(window=6.0), TypeError, "RunSettings.window"),
        (dict(prog="Martingale"), ValueError, "RunSettings.prog"),
        (dict(type=3), TypeError, "RunSettings.type"),
        (dict(base_unit=0), ValueError, "RunSettings.base_unit"),
        (dict(base_unit="1"), TypeError, "RunSettings.base_unit"),
        (dict(balance=10 ** 14), ValueError, "RunSettings.balance"),
        (dict(goal=float("inf")), ValueError, "RunSettings.goal"),
        (dict(chips=()), ValueError, "RunSettings.chips"),
        (dict(chips=(0.125,)), ValueError, "RunSettings.chips"),
        (dict(chips=(-1, 1)), ValueError, "RunSettings.chips"),
        (dict(max_dozen=None), TypeError, "RunSettings.max_dozen"),
        (dict(gate_miss=1.0), ValueError, "RunSettings.gate_miss"),
        (dict(close_miss=True), TypeError, "RunSettings.close_miss"),
        (dict(light_polls=-1), ValueError, "RunSettings.light_polls"),
        (dict(max_spins=0), ValueError, "RunSettings.max_spins"),
        # subclasses bring arithmetic and comparisons of their own, which the engine would use
        (dict(balance=Money(100)), TypeError, "RunSettings.balance"),
        (dict(prog=Text("Fibonacci")), TypeError, "RunSettings.prog"),
        (dict(window=Whole(6)), TypeError, "RunSettings.window"),
    )

    def test_fields(self):
        for fields, error, text in self.CASES:
            with self.subTest(fields=fields):
                with self.assertRaisesRegex(error, text):
                    _quorvex_lab.play_chunk([D, dataclasses.replace(D, **fields)], 0, 3, False)

    def test_call(self):
        cases = ((([D], 2 ** 63, 1, False), OverflowError), (([D], 0, -1, False), ValueError),
                 (([D], 0, 1.5, False), TypeError), ((D, 0, 1, False), TypeError),
                 (([object()], 0, 1, False), AttributeError))
        for arguments, error in cases:
            with self.subTest(arguments=arguments):
                with self.assertRaises(error):
                    _quorvex_lab.play_chunk(*arguments)


class Meddling(unittest.TestCase):
    """The fields are read once each, before any run: code that runs while
    one is read (a property) and changes the others' values changes nothing
    that was read already, and its errors are the interpreter's."""

    class Settings:
        def __init__(self, on_read):
            self.values = dataclasses.asdict(D)
            self.values["chips"] = list(D.chips)
            self.on_read = on_read

        def __getattr__(self, name):
            values = self.__dict__["values"]
            if name not in values:
                raise AttributeError(name)
            self.on_read(name, values)
            return values[name]

    def test_values_as_read(self):
        read = {}

        def meddle(name, values):
            # each read changes what the fields already read hold
            for other in read:
                if other == "chips":
                    values["chips"].clear()
                elif other == "type":
                    values["type"] = "Sections"
            read[name] = values[name]

        entry, = _quorvex_lab.play_chunk([self.Settings(meddle)], 3, 40, False)
        plain, = _quorvex_lab.play_chunk([D], 3, 40, False)
        self.assertEqual(entry, plain)

    def test_errors_pass_through(self):
        def fail(name, values):
            if name == "max_dozen":
                raise KeyError("no maximum")
        with self.assertRaisesRegex(KeyError, "no maximum"):
            _quorvex_lab.play_chunk([self.Settings(fail)], 0, 5, False)


class Interruption(unittest.TestCase):
    """A long chunk gives way to a signal's handler, and lets the
    interpreter's other threads run while it plays."""

    class Stop(Exception):
        pass

    def test_signal_handler_runs_during_a_chunk(self):
        def handler(signum, frame):
            raise self.Stop()
        previous = signal.signal(signal.SIGALRM, handler)
        try:
            signal.setitimer(signal.ITIMER_REAL, 0.2)
            # some hours of runs: only a look for signals between runs ends the call
            with self.assertRaises(self.Stop):
                _quorvex_lab.play_chunk([D], 0, 10 ** 9, False)
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
            signal.signal(signal.SIGALRM, previous)

    def test_a_handler_that_reenters_and_changes_the_rules(self):
        # a signal's handler runs between two runs of a chunk: it plays a chunk of
        # its own and changes the payouts, and the chunk under way keeps the rules
        # it began with
        saved_factor = dict(table_rules.RETURN_FACTOR)
        self.addCleanup(table_rules.RETURN_FACTOR.update, saved_factor)
        inner = []

        def handler(signum, frame):
            inner.append(_quorvex_lab.play_chunk([D], 0, 50, False)[0])
            table_rules.RETURN_FACTOR.update(dozen=5, column=5)
        previous = signal.signal(signal.SIGALRM, handler)
        try:
            signal.setitimer(signal.ITIMER_REAL, 0.05)
            during, = _quorvex_lab.play_chunk([D], 0, 100000, False)
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
            signal.signal(signal.SIGALRM, previous)
        self.assertEqual(len(inner), 1)  # the handler ran while the chunk played
        table_rules.RETURN_FACTOR.update(saved_factor)
        self.assertEqual(inner[0], _quorvex_lab.play_chunk([D], 0, 50, False)[0])
        self.assertEqual(during, _quorvex_lab.play_chunk([D], 0, 100000, False)[0])

    def test_other_threads_run_meanwhile(self):
        done = threading.Event()
        progress = [0]

        def count():
            while not done.is_set():
                progress[0] += 1

        thread = threading.Thread(target=count)
        thread.start()
        try:
            before = progress[0]
            # the other thread counts only while this one leaves the lock
            _quorvex_lab.play_chunk([D], 0, 40000, False)
            during = progress[0] - before
        finally:
            done.set()
            thread.join()
        self.assertGreater(during, 0)

if __name__ == "__main__":
    unittest.main()
