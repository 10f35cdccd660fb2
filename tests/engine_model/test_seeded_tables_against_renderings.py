"""Cross-check of the live run and the two trigger scans against their plain
renderings (live_model.py, helpers_rendering.py), on many seeded scripted
tables.

Each table is a seed: it fixes the run's arguments (both strategy types,
every progression, both kinds of casino, settings from the call or from the
settings file) and every answer of the host (results, gate and closing
answers, is_light answers, chip maps, chip trays, Fibonacci values, errors
raised at a given call). The engine and the rendering each play the table
with a fresh copy of the same script, and the whole call log (every host
call, sleep and window call with its arguments), the console output and the
end of the run (its return or its error) must be equal by repr.
"""
import contextlib
import datetime as _datetime
import io
import json
import os
import random
import shutil
import threading
import time
import unittest

from tests.support import qv_support  # noqa: E402  (puts the built module on the path)
import Quorvex  # noqa: E402
import Rulvanta  # noqa: E402
from tests.support import helpers_rendering as rendering  # noqa: E402
from tests.support import live_model  # noqa: E402
from tests.support import strategy_tables as st  # noqa: E402
from tests.support.folders import temporary_folder

OPTIONS = list(st.PROGRESSIONS)
MAX_CALLS = 1500


class HostError(Exception):
    """An error raised by the scripted table at a chosen call."""


class OutOfCalls(Exception):
    """Ends a table that has gone on long enough."""


class Script:
    """Every answer of one scripted table, drawn from per-operation streams
    so that two faithful plays get the same answers in the same order."""

    def __init__(self, seed):
        self.seed = seed
        rng = random.Random(seed)
        self.p_bet = rng.choice([1.0, 1.0, 0.9, 0.75])
        self.p_closed = rng.choice([1.0, 1.0, 0.9])
        self.p_diff = rng.choice([1.0, 0.8, 0.5])
        self.p_zero = rng.choice([0.027, 0.027, 0.3, 0.6])
        self.light = rng.randint(0, 3)
        self.light_true = rng.choice([True, 1, "on"])
        self.light_false = rng.choice([False, 0, "", None])
        self.max_dozen = rng.choice([5, 12, 30, 100, 1000, 10 ** 6, 7.5])
        self.short_max_bets = rng.random() < 0.03
        self.fib_floats = rng.random() < 0.35
        self.fail_at = rng.randint(1, 250) if rng.random() < 0.12 else None
        self.truthy_answers = rng.random() < 0.2
        self.trays = rng.choice([[0.1, 0.5, 1, 5], (5, 1, 0.5), [2, 0.2, 25], [1]])
        self.calls = 0

    def stream(self, name):
        return random.Random("%d/%s" % (self.seed, name))

    def start(self):
        self.calls = 0
        self.streams = {}

    def rng(self, name):
        if name not in self.streams:
            self.streams[name] = self.stream(name)
        return self.streams[name]

    def truth(self, name, p):
        yes = self.rng(name).random() < p
        if self.truthy_answers:
            return [1, "yes"][self.rng(name).randrange(2)] if yes else [0, ""][self.rng(name).randrange(2)]
        return yes

    def answer(self, name, args):
        self.calls += 1
        if self.calls == self.fail_at:
            raise HostError("%s failed at call %d" % (name, self.calls))
        if self.calls > MAX_CALLS:
            raise OutOfCalls(name)
        r = self.rng(name)
        if name == "can_I_bet":
            return self.truth(name, self.p_bet)
        if name == "bet_time_closed":
            return self.truth(name, self.p_closed)
        if name == "is_there_a_difference":
            return self.truth(name, self.p_diff)
        if name == "result_check":
            if r.random() < 0.004:
                return r.choice([37, -1])
            return 0 if r.random() < self.p_zero else r.randint(0, 36)
        if name == "is_light":
            n = self.streams.setdefault("is_light#", [0])
            n[0] += 1
            return self.light_true if n[0] <= self.light else self.light_false
        if name == "max_bets":
            return [1, 2, 3, 4, 5] if self.short_max_bets else [1, 2, 3, 4, 5, self.max_dozen, 9]
        if name == "get_base_units":
            return self.trays
        if name == "find_best_combination":
            chips = r.sample([0.1, 0.5, 1, 5, 25, 2.5], r.randint(1, 3))
            return {c: r.choice([0, 1, 1, 2, 3, True, -1]) for c in chips}
        if name == "fibonacci":
            k = args[0]
            if self.fib_floats:
                return [1.1, 1.3, 2.7, 3.9, 6.1, 10.3, 16.7, 26.9, 43.3, 70.1][k % 10] + k // 10
            a, b = 1, 1
            for _ in range(k):
                a, b = b, a + b
            return a
        if name == "format_time":
            return "%d seconds" % args[0]
        return None


class Table:
    """The host seen by one play: the scripted host (tests/fakes/Rulvanta.py)
    answering from `script`, with its clock, screen, date and statistics
    window, every call and reading logged into its one sequence."""

    def __init__(self, script, screen_size, times, today):
        Rulvanta.reset(copy_arguments=True)
        script.start()
        for name in Rulvanta.OPERATIONS:
            Rulvanta.answers[name] = (lambda _name: lambda *args, **kwargs: script.answer(_name, args))(name)
        self.host = Rulvanta
        self.time = Rulvanta.Clock(times, logged=True)
        self.screen = Rulvanta.Screen(screen_size, logged=True)
        self.datetime = Rulvanta.Today(today, logged=True)
        self.Live_Graph = Rulvanta.GraphModule

    @property
    def log(self):
        return list(Rulvanta.calls)

    def bind_engine(self):
        Quorvex.Rulvanta = self.host
        Quorvex.time = self.time
        Quorvex.screen = self.screen
        Quorvex.datetime = self.datetime
        Quorvex.Live_Graph = self.Live_Graph


restore_engine = qv_support.binder_of(Quorvex, ("Rulvanta", "time", "screen", "datetime", "Live_Graph",
                                                "scan_n_numbers_DC", "scan_n_sections"))


def rendered(table):
    """The engine's names as the plain renderings give them, on `table`."""
    return rendering.namespace(table.host, table.time, table.screen, table.datetime, table.Live_Graph)


def _ending(call):
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        try:
            value = call()
            end = ("return", repr(value))
        except (HostError, OutOfCalls) as e:
            end = ("error", type(e).__name__, str(e))
        except Exception as e:  # the run's own error: its kind is compared
            end = ("error", type(e).__name__)
    return end, out.getvalue()


WAITS = [3, "4", " 2 ", 5.9, 0, "0", False, " ", "", None, "abc", "missing", 2, 1, 6, True, "5.9", "+3",
         "4_0", -2, 3.0, "\t2\n", "  "]


class RunTable:
    """One seeded live-run table: arguments, settings and script."""

    def __init__(self, seed):
        self.seed = seed
        rng = random.Random(seed * 7919 + 1)
        self.script_seed = seed
        self.casino = rng.choice(["Orvale", "Orvale", "Stake_us", "Stake_us", 17])
        self.table = rng.choice(["T7", 3])
        self.currency = rng.choice(["EUR", "USD"])
        self.base_unit = rng.choice([1, 1, 0.1, 0.2, 0.25, 0.5, 2, 0.05, 1.5, 0.3, 0.07, 0.15, 1 / 3])
        self.initial_balance = rng.choice([100, 250, 100.005, 123.456, 57.125, 1000, 0.1 + 0.2 + 99])
        self.goal = rng.choice([5, 10, 20, 2.675, 33.333, 60, 1.005, 0.3])
        self.max_loss = rng.choice([10, 25, 50, 0.125, 80.5, 200, 1000, 5000])
        self.prog = rng.choice(OPTIONS * 6 + ["Martingale"])
        self.type = rng.choice(["DC", "DC", "Sections", "dc", None])
        self.from_file = rng.random() < 0.3
        if self.from_file:
            self.wait = rng.choice(WAITS)
            self.settings = {"Quorvex_prog": self.prog, "Quorvex_type": self.type, "other": 4}
            if self.wait != "missing":
                self.settings["wait"] = self.wait
            if self.type is None:
                del self.settings["Quorvex_type"]
            self.number = rng.choice([0, 0.0, False])
            if rng.random() < 0.05:
                self.settings = None  # no settings file at all
        else:
            self.number = [self.prog, rng.randint(1, 6), self.type]
            if rng.random() < 0.05:
                self.number = [self.prog, rng.choice([0, -1]), self.type]
            if rng.random() < 0.1:
                self.number = tuple(self.number) + ("extra",)
            if rng.random() < 0.02:
                self.number = self.number[:2]
        self.to_addr = "player@example.org"
        self.version = rng.choice(["v3", 2])
        self.live_stats = rng.choice([True, False, True, False, 1, 0, "yes", ""])
        self.screen = rng.choice([(1920, 1080), (1366, 767), (2561, 1441), (800, 600), [1025, 769]]
                                 + ([(1, 2, 3)] if rng.random() < 0.1 else []))
        self.times = [1000.0 + rng.random(), 1000.0 + rng.random() * 400 - 0.9]
        self.today = _datetime.datetime(2024, rng.randint(1, 12), rng.randint(1, 28), 21, 15, 42)
        # Drawn apart from the rest, so that the tables stay as they were;
        # an empty address is where two readings of the run could differ.
        self.sender = random.Random("sender/%d" % seed).choice([None, None, "", "desk@casino.example"])

    def args(self):
        number = list(self.number) if isinstance(self.number, (list, tuple)) else self.number
        if isinstance(self.number, tuple):
            number = tuple(number)
        return (self.casino, self.table, self.currency, self.base_unit, self.initial_balance, self.goal,
                self.max_loss, number, self.to_addr, self.version, self.live_stats)

    def prepare(self, appdata):
        """The settings file as this table has it; gives its path."""
        settings_file = os.path.join(appdata, "Brisklot_Roulette", "form_data.txt")
        if self.from_file and self.settings is not None:
            os.makedirs(os.path.dirname(settings_file), exist_ok=True)
            with open(settings_file, "w") as f:
                json.dump(self.settings, f)
        else:
            shutil.rmtree(os.path.dirname(settings_file), ignore_errors=True)
        return settings_file

    @staticmethod
    def file_state(settings_file):
        size = os.path.getsize(settings_file) if os.path.exists(settings_file) else None
        return size, os.path.isdir(os.path.dirname(settings_file))

    def play(self, engine, appdata, engine_scans=True):
        table = Table(Script(self.script_seed), self.screen, self.times, self.today)
        settings_file = self.prepare(appdata)
        if self.sender is None:
            os.environ.pop(live_model.SENDER_VARIABLE, None)
        else:
            os.environ[live_model.SENDER_VARIABLE] = self.sender
        args = self.args()
        env = rendered(table)
        if engine:
            table.bind_engine()
            if not engine_scans:
                Quorvex.scan_n_numbers_DC = env.scan_n_numbers_DC
                Quorvex.scan_n_sections = env.scan_n_sections
            try:
                end, out = _ending(lambda: Quorvex.Quorvex_Strategy(*args))
            finally:
                restore_engine()
        else:
            end, out = _ending(lambda: live_model.live_run(env, *args))
        return table.log, out, end, self.file_state(settings_file)


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if repr(x) != repr(y):
            return i, x, y
    return min(len(a), len(b)), a[len(b):len(b) + 1], b[len(a):len(a) + 1]


class AgainstRenderingCase(unittest.TestCase):
    def setUp(self):
        self.appdata = temporary_folder(self, "qv-appdata-")
        self.old_appdata = os.environ.get("APPDATA")
        os.environ["APPDATA"] = self.appdata
        self.old_sender = os.environ.pop(live_model.SENDER_VARIABLE, None)

    def tearDown(self):
        restore_engine()
        Rulvanta.reset()
        if self.old_appdata is None:
            os.environ.pop("APPDATA", None)
        else:
            os.environ["APPDATA"] = self.old_appdata
        os.environ.pop(live_model.SENDER_VARIABLE, None)
        if self.old_sender is not None:
            os.environ[live_model.SENDER_VARIABLE] = self.old_sender

    def assertSamePlay(self, got, want, label):
        (glog, gout, gend, gsize), (wlog, wout, wend, wsize) = got, want
        if repr(glog) != repr(wlog):
            i, x, y = first_difference(glog, wlog)
            self.fail("%s: call %d differs:\n engine %r\n model  %r\n before: %r" % (label, i, x, y, wlog[max(0, i - 4):i]))
        self.assertEqual(gout, wout, label)
        self.assertEqual(gend, wend, label)
        self.assertEqual(gsize, wsize, label)


class LiveRunAgainstRendering(AgainstRenderingCase):
    def test_seeded_tables(self):
        ends = {}
        for seed in range(300):
            t = RunTable(seed)
            got = t.play(True, self.appdata)
            want = t.play(False, self.appdata)
            self.assertSamePlay(got, want, "table %d" % seed)
            ends[want[2][:2]] = ends.get(want[2][:2], 0) + 1
        # the tables reach the ordinary ends of a run and the error ends
        kinds = {e[0] for e in ends}
        self.assertEqual(kinds, {"return", "error"}, ends)


class Scales:
    """Any value at all may stand for the scales: the scan hands it back."""

    def __repr__(self):
        return "<scales>"


class ScanTable:
    """One seeded direct call of a trigger scan."""

    def __init__(self, seed, sections):
        rng = random.Random(seed * 104729 + 3)
        self.seed, self.sections = seed, sections
        self.casino = rng.choice(["Orvale", "Stake_us", "Stake_us", 5])
        self.scan_times = rng.choice([1, 2, 3, 3, 4, 5, 2, 1, 3, 4, 0, -1] if rng.random() < 0.2 else [1, 2, 3, 3, 4, 5])
        self.just_start = rng.choice([True, False, False, 1, 0, "yes"])
        zero = rng.choice([0.03, 0.4])
        self.numbers = [0 if rng.random() < zero else rng.randint(0, 36) for _ in range(rng.randint(0, 8))]
        self.steps = [rng.choice([0, 0, 1, 2, 4]) for _ in range(6)]
        self.first_steps = rng.choice([True, False, False, 1, 0, None, "x"])
        self.balance = rng.choice([100, 99.5, 123.45])
        self.initial_balance = rng.choice([100, 120.05])

    def play(self, engine):
        table = Table(Script(self.seed), (1920, 1080), [0.0], None)
        numbers, steps, scales = list(self.numbers), list(self.steps), Scales()
        head = ("T" + str(self.seed), "EUR", self.balance, self.initial_balance, "v1", self.scan_times,
                self.just_start, numbers)
        args = (self.casino,) + head + (() if self.sections else (steps, scales, self.first_steps))
        if engine:
            table.bind_engine()
            op = Quorvex.scan_n_sections if self.sections else Quorvex.scan_n_numbers_DC
            call = lambda: op(*args)  # noqa: E731
        else:
            env = rendered(table)
            op = env.scan_n_sections if self.sections else env.scan_n_numbers_DC
            call = lambda: op(*args)  # noqa: E731
        returned = []

        def keep():
            returned.append(call())
            return returned[0]

        try:
            end, out = _ending(keep)
        finally:
            restore_engine()
        shape = None
        if returned:
            r = returned[0]
            if self.sections:
                shape = (type(r).__name__, r[1] is numbers)
            else:
                shape = (type(r).__name__, r[1] is steps, r[2] is scales, r[3] is numbers)
        return table.log, out, end, (shape, repr(numbers), repr(steps))


class ScansAgainstRendering(AgainstRenderingCase):
    def test_seeded_scan_calls(self):
        for sections in (False, True):
            for seed in range(300):
                t = ScanTable(seed, sections)
                self.assertSamePlay(t.play(True), t.play(False), "scan %s %d" % (sections, seed))

    def test_live_run_through_the_rendered_scans(self):
        # The run on its own: the engine's run calling the rendered scans
        # through its namespace, against the rendering throughout.
        for seed in range(300, 400):
            t = RunTable(seed)
            self.assertSamePlay(t.play(True, self.appdata, engine_scans=False),
                                t.play(False, self.appdata), "run %d" % seed)


    def test_settings_written_while_the_run_waits(self):
        # An empty settings file holds the run in its reading loop until
        # Rulvanta writes it; the run then plays those settings and leaves
        # them in the file.
        plays = []
        for engine in (True, False):
            t = RunTable(5)
            t.from_file, t.number = True, 0
            t.settings = {"Quorvex_prog": st.SCALED_C, "wait": " 3", "Quorvex_type": "DC"}
            settings_file = os.path.join(self.appdata, "Brisklot_Roulette", "form_data.txt")
            os.makedirs(os.path.dirname(settings_file), exist_ok=True)
            open(settings_file, "w").close()

            def write_later():
                for _ in range(2):
                    time.sleep(0.3)
                    with open(settings_file, "w") as f:
                        json.dump(t.settings, f)

            writer = threading.Thread(target=write_later)
            writer.start()
            table = Table(Script(5), t.screen, t.times, t.today)
            env = rendered(table)
            if engine:
                table.bind_engine()
                try:
                    end, out = _ending(lambda: Quorvex.Quorvex_Strategy(*t.args()))
                finally:
                    restore_engine()
            else:
                end, out = _ending(lambda: live_model.live_run(env, *t.args()))
            writer.join()
            plays.append((table.log, out, end, RunTable.file_state(settings_file)))
        self.assertSamePlay(plays[0], plays[1], "settings written late")
        self.assertGreater(plays[0][3][0], 0)
        self.assertIn("scales:", plays[0][1])


if __name__ == "__main__":
    unittest.main()
