"""One whole live run of the engine's Quorvex_Strategy at the simulated
table, played in this process with no real waiting and nothing kept.

`LabHost` binds, while it is entered, what the engine looks up at each use:
its `time` to a virtual clock (sleeping advances it at once), its
`datetime` to dates of that clock, its `screen` to a stand-in screen, and
Rulvanta's save_balance, save_data and send_email to captures in memory (no
database, no outbox). The engine's console lines go to a sink that drops
them; the table says nothing per spin. Everything else is the table that
`./play.sh` plays: run i of seed S is `./play.sh --seed S+i --no-live-stats`.
"""
import dataclasses
import datetime
import sys

from .. import engine_modules, module_paths, run_settings, spin_log
from ..balance_check import balance_check
from ..engine_contract import SPIN_LIMIT, run_record
from ..stop_reason import below_floor_cents
from ..money import from_cents
from ..money import to_cents as cents
from . import settlement
from .run_result import RunResult

CLOCK_START = 1_700_000_000.0


def load_modules(module_dir):
    """(Rulvanta, Percentages, Quorvex), loaded as ./play.sh loads them."""
    Rulvanta, _, Percentages, Quorvex = engine_modules.load_modules(module_dir)
    return Rulvanta, Percentages, Quorvex


class VirtualClock:
    """The engine's `time`: sleep() moves the clock on instead of waiting."""

    def __init__(self, start=CLOCK_START):
        self.now = start

    def time(self):
        return self.now

    def monotonic(self):
        return self.now

    def sleep(self, seconds):
        self.now += seconds


class ClockDates:
    """The engine's `datetime`: now() is the virtual clock's moment, so that a
    run's record is the same on every replay."""

    def __init__(self, clock):
        self.clock = clock

    def now(self):
        return datetime.datetime(2024, 1, 1) + datetime.timedelta(seconds=self.clock.now - CLOCK_START)


class Screen:
    """The screen play gives the engine when there is no display."""

    def size(self):
        return engine_modules.STAND_IN_SCREEN


class Capture:
    """Rulvanta's storage and report operations, kept in memory for one run."""

    def __init__(self):
        self.series = []
        self.record = None

    def save_balance(self, values):
        self.series.append(list(values))

    def save_data(self, record):
        self.record = list(record)

    def send_email(self, *args, **kwargs):
        return None


def spin_limit_result(result, start_cents, table, keep_path, keep_rows):
    """`result` of a run the table ended at its spin limit: the outcome
    "Spin Limit", and the table's balance where the engine handed none."""
    result.outcome = SPIN_LIMIT
    result.final_balance = from_cents(table.balance_cents)
    path = [start_cents] + [e["balance_cents"] for e in table.ledger if e["staked_cents"] > 0]
    result.lowest_cents = min(path)
    if keep_path:
        result.path_cents = path
    if keep_rows:
        result.spin_rows = spin_log.rows(result.seed, table, [])
    return result


class LabHost:
    """Binds the engine's and the host's names for lab runs while entered
    (see the module text) and puts them all back on exit."""

    def __init__(self, module_dir=None, strategy=None):
        self.Rulvanta, self.Percentages, self.Quorvex = load_modules(
            module_paths.default_module_dir() if module_dir is None else module_dir)
        # The strategy: the engine's own, or (for the benchmark) another
        # rendering called as strategy(Quorvex, *eleven arguments).
        self.strategy = strategy
        self.clock = VirtualClock()
        self.capture = Capture()
        self.saved = []
        self._table_base = None

    def __enter__(self):
        Q, R = self.Quorvex, self.Rulvanta
        bindings = [(Q, "time", self.clock), (Q, "datetime", ClockDates(self.clock)),
                    (Q, "screen", Screen()),
                    (R, "save_balance", self.capture.save_balance),
                    (R, "save_data", self.capture.save_data),
                    (R, "send_email", self.capture.send_email)]
        for holder, name, value in bindings:
            self.saved.append((holder, name, getattr(holder, name)))
            setattr(holder, name, value)
        return self

    def __exit__(self, *exc):
        while self.saved:
            holder, name, value = self.saved.pop()
            setattr(holder, name, value)
        return False

    def start(self, settings):
        """Sets the table, its wheel, the clock and the captures for the run
        of `settings` at its seed; returns the arguments of Quorvex_Strategy."""
        R = self.Rulvanta
        R.configure(**run_settings.table_settings(settings, R.settings()["max_bets"], verbose=False))
        self.Percentages.seed(settings.seed)
        self.capture.series, self.capture.record = [], None
        self.clock.now = CLOCK_START
        return run_settings.strategy_arguments(settings, run_settings.settings_list(settings), run_settings.TO_ADDR, False)

    def play(self, settings, seed, *, keep_path=False, keep_rows=False):
        """Plays the run of `settings` at the table seeded `seed`: a RunResult."""
        settings = dataclasses.replace(settings, seed=seed)
        R, capture = self.Rulvanta, self.capture
        arguments = self.start(settings)
        result = RunResult(seed)
        limited = False
        console, sys.stdout = sys.stdout, engine_modules.NullSink()
        try:
            if self.strategy is None:
                self.Quorvex.Quorvex_Strategy(*arguments)
            else:
                self.strategy(self.Quorvex, *arguments)
        except R.SpinLimitReached:  # the table ended the run: an outcome of its own
            limited = True
        except Exception as error:  # the run's own failure: counted, never an outcome
            result.error = "%s: %s" % (type(error).__name__, error)
        finally:
            sys.stdout = console
        table = R.tables().get((settings.casino, settings.table))
        if table is not None:
            result.spins = table.spins
            result.staked_cents = table.staked_cents
            stakes = [entry["staked_cents"] for entry in table.ledger]
            stakes.append(table.on_layout_cents())
            result.max_stake_cents = max(stakes)
            result.table_cents = table.balance_cents
            result.refused_windows = table.refused_windows
            result.unclosed_bets = table.unclosed_bets
            result.refused_chips = table.refused_chips
            spins = settlement.check(table.ledger, cents(settings.balance))
            result.mis_settled = spins.mis_settled
            result.staked_spins, result.kept_share = spins.staked, spins.kept
            result.kept_share_squares = spins.kept_squares
        if limited:
            return spin_limit_result(result, cents(settings.balance), table, keep_path, keep_rows)
        if result.error is None and capture.record is None:
            result.error = "the run ended without its record"
        if result.error is not None:
            return result
        record = run_record(capture.record)
        result.outcome = record.result
        result.final_balance = record.balance
        result.below_floor_cents = below_floor_cents(settings, record.balance)
        balances = capture.series[-1] if capture.series else [record.balance]
        result.lowest_cents = min(cents(b) for b in balances)
        agrees, explained, _ = balance_check(record.balance, table)
        result.parted = None if agrees else ("design" if explained else "disagree")
        if keep_path:
            result.path_cents = [cents(b) for b in balances]
        if keep_rows:
            result.spin_rows = spin_log.rows(seed, table, capture.series)
        return result
