"""The runner of the live-run tests: the scripted host (tests/fakes/
Rulvanta.py) and scripted trigger scans bound into the engine's namespace,
one run of the engine (or of the plain rendering in live_model.py) played,
and everything it did handed back; and builders of expected call entries.

Every host call, every sleep, every scan call and every window call goes
into the one sequence `Rulvanta.calls`, so that a test sees their order
across all of them.
"""
import contextlib
import datetime as _datetime
import io
import json
import os
import unittest

from tests.support import qv_support  # puts the fakes and the built modules on the path
import Live_Graph
import Quorvex
import Rulvanta
from tests.support import live_model
from tests.support.folders import temporary_folder
from tests.support import strategy_tables as st

CASINO, TABLE, CURRENCY, VERSION, TO_ADDR = "Orvale", "T7", "EUR", "v3", "player@example.org"
TODAY = _datetime.datetime(2024, 3, 7, 21, 15, 42)


def _copy(value):
    return list(value) if isinstance(value, list) else value


# The scripted host's clock, screen and window, for tests that make their own.
Clock, Screen, LoggedGraph = Rulvanta.Clock, Rulvanta.Screen, Rulvanta.LoggedGraph


def scripted_step_rule(indexes, steps, first_steps):
    """How the scripted DC scan fits `steps` in place to the absent groups.
    Unlike the engine's own scan (helpers_rendering.step_rule), it leaves
    the column steps as they are when no column is absent: the run then
    meets states that its own scans never hand it, which the comparison
    with the rendering covers too."""
    if first_steps:
        for p in indexes:
            steps[p - 1] = 1
        return
    for lo, hi in ((0, 3), (3, 6)):
        half = [p for p in indexes if lo < p <= hi]
        if half and any(steps[k] > 0 for k in range(lo, hi)):
            for k in range(lo, hi):
                if k + 1 in indexes:
                    steps[k] = 1 if steps[k] == 0 else steps[k]
                else:
                    steps[k] = 0
        elif half:
            for k in range(lo, hi):
                if k + 1 in indexes:
                    steps[k] = 1
        elif lo == 0:
            steps[0:3] = [0, 0, 0]


class _ScriptedScan:
    """A scan bound in the engine's namespace that logs its call with the
    host's calls and answers from its replies; a callable reply gets the
    arguments and returns the scan's values itself. The last reply repeats."""

    name = None

    def __init__(self, *replies):
        self.replies = list(replies)

    def __call__(self, *args):
        Rulvanta.calls.append((self.name, tuple(_copy(a) for a in args), {}))
        reply = self.replies.pop(0) if len(self.replies) > 1 else self.replies[0]
        if callable(reply):
            return reply(*args)
        return self.answer(reply, args)


class DCScan(_ScriptedScan):
    """Scripted scan_n_numbers_DC. Each reply is (indexes, seen): the scan
    appends the results `seen` to the history, fits the steps by the
    scripted step rule and returns its four values."""

    name = "scan_n_numbers_DC"

    def answer(self, reply, args):
        indexes, seen = reply
        numbers, steps, scales, first_steps = args[8], args[9], args[10], args[11]
        numbers.extend(seen)
        scripted_step_rule(indexes, steps, first_steps)
        return list(indexes), steps, scales, numbers


class SectionScan(_ScriptedScan):
    """Scripted scan_n_sections; each reply is (index, seen)."""

    name = "scan_n_sections"

    def answer(self, reply, args):
        index, seen = reply
        numbers = args[8]
        numbers.extend(seen)
        return index, numbers


# Puts back the engine's own names that bind() rebinds.
restore = qv_support.binder_of(Quorvex, ("time", "screen", "datetime", "scan_n_numbers_DC", "scan_n_sections",
                                         "Live_Graph"))


def bind(clock=None, screen=None, today=None, dc_scan=None, section_scan=None):
    """Binds the stand-ins into the engine's namespace; a scan left None
    stays the engine's own."""
    Quorvex.time = clock if clock is not None else Clock()
    Quorvex.screen = screen if screen is not None else Screen()
    Quorvex.datetime = today if today is not None else Rulvanta.Today(TODAY)
    Quorvex.Live_Graph = Rulvanta.GraphModule
    if dc_scan is not None:
        Quorvex.scan_n_numbers_DC = dc_scan
    if section_scan is not None:
        Quorvex.scan_n_sections = section_scan


def reset_host(answers=None):
    Rulvanta.reset()
    # A list answer is a script, so a list value has to be wrapped in one.
    Rulvanta.answers["max_bets"] = [[1, 2, 3, 4, 5, 1000]]
    if answers:
        Rulvanta.answers.update({k: (list(v) if isinstance(v, list) else v) for k, v in answers.items()})


class Played:
    def __init__(self, calls, lines, graph, error=None):
        self.calls, self.lines, self.graph, self.error = calls, lines, graph, error

    def names(self):
        return [c[0] for c in self.calls]

    def of(self, name):
        return [c for c in self.calls if c[0] == name]


def run_args(base_unit=1, initial_balance=100, goal=20, max_loss=50, number=(st.SCALED_A, 3, st.DC),
             live_stats=False, casino=CASINO):
    number = list(number) if isinstance(number, tuple) else number
    return (casino, TABLE, CURRENCY, base_unit, initial_balance, goal, max_loss, number, TO_ADDR, VERSION,
            live_stats)


def play(args, runner=None):
    """Plays one run with `runner` (the engine by default) and the host as
    the test scripted it; returns what it did, or the error it ended with."""
    runner = runner or Quorvex.Quorvex_Strategy
    out = io.StringIO()
    error = None
    with contextlib.redirect_stdout(out):
        try:
            result = runner(*args)
            assert result is None
        except Exception as e:  # the run's own error is what the test looks at
            error = e
    return Played(list(Rulvanta.calls), out.getvalue().splitlines(), list(Live_Graph.calls), error)


def play_model(args):
    return play(args, lambda *a: live_model.live_run(Quorvex, *a))


# Builders of expected call entries.
def host(name, *args, **kwargs):
    return (name, args, kwargs)


def report(spins, balances, outcome, final, base_unit=1, ib=100, goal=20, seconds=65):
    """The calls that end a run with a report: the time, the two balance
    series saved, the history row and the e-mail."""
    total = "%d s" % seconds
    return [host("format_time", seconds), host("save_balance", spins), host("save_balance", balances),
            host("save_data", ["07/03/2024", CASINO, "Quorvex", base_unit, ib, goal, final, outcome, total]),
            ("send_email", (CASINO, TABLE, TO_ADDR, outcome, CURRENCY, base_unit, ib, final, goal, total, "Quorvex"),
             {"from_addr": live_model.DEFAULT_SENDER})]


def sleep(seconds):
    return ("sleep", (seconds,), {})


def table_call(name, *args):
    return (name, (CASINO, TABLE) + args, {})


FOCUS = [host("click_at", 960.0, 540.0), sleep(0.01), host("click_at", 960.0, 540.0)]


class Stop(Exception):
    pass


class LiveRunCase(unittest.TestCase):
    """Runs on the scripted host, with no sender address set."""

    def setUp(self):
        self.sender_variable = live_model.SENDER_VARIABLE
        self.saved_env = os.environ.pop(self.sender_variable, None)

    def tearDown(self):
        restore()
        Rulvanta.reset()
        os.environ.pop(self.sender_variable, None)
        if self.saved_env is not None:
            os.environ[self.sender_variable] = self.saved_env

    def play(self, answers=None, dc=None, sections=None, clock=None, screen=None, **kw):
        reset_host(answers)
        bind(clock=clock, screen=screen, dc_scan=dc, section_scan=sections)
        return play(run_args(**kw))

    def assertCalls(self, played, expected):
        self.assertIsNone(played.error)
        self.assertEqual(len(played.calls), len(expected), played.calls)
        for k, (got, want) in enumerate(zip(played.calls, expected)):
            self.assertEqual(repr(got), repr(want), "call %d" % k)


class SettingsFileCase(unittest.TestCase):
    """A run whose settings come from the settings file in a temporary
    application-data folder."""

    def setUp(self):
        self.app_data = temporary_folder(self, "qv-appdata-")
        self.saved = os.environ.get("APPDATA")
        os.environ["APPDATA"] = self.app_data
        self.folder = os.path.join(self.app_data, "Brisklot_Roulette")
        self.file = os.path.join(self.folder, "form_data.txt")
        self.saved_read = Quorvex.read_data_from_file

    def tearDown(self):
        Quorvex.read_data_from_file = self.saved_read
        restore()
        Rulvanta.reset()
        if self.saved is None:
            os.environ.pop("APPDATA", None)
        else:
            os.environ["APPDATA"] = self.saved

    def write(self, content):
        os.makedirs(self.folder, exist_ok=True)
        with open(self.file, "w") as f:
            f.write(content if isinstance(content, str) else json.dumps(content))

    def size(self):
        return os.path.getsize(self.file)

    def play(self, number=0, answers=None):
        """One run that stakes the first dozen once; the spin's result stops it."""
        reset_host(dict({"result_check": [Stop()]}, **(answers or {})))
        bind(dc_scan=DCScan(([1], [])), section_scan=SectionScan((1, [])))
        return play(run_args(number=number))

