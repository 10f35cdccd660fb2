#!/usr/bin/env python3.12
"""Cost per spin of a whole live run: the engine against the plain rendering.

    python3.12 bench/bench_live_spin.py [--module-dir DIR] [--runs 200] [--seed 7]
                                        [--repeat 5] [--type DC|Sections] [--prog NAME]
                                        [--profile engine|live_model|plain|table]

In one process, with the strategy lab's host (lab/runner.py's LabHost: the
engine module's `time` bound to a virtual clock that advances by what the run
asks to sleep, console lines into a writer that discards them, no database
and no e-mail: Rulvanta.save_balance, save_data and send_email replaced in
memory, no statistics window, a stand-in screen), plays the runs of seeds
S..S+N-1 at the simulated table with the default settings of
quorvex_tools/run_settings.py, through
  engine     Quorvex.Quorvex_Strategy,
  plain      the plain Python rendering of the whole live run, its trigger
             scans and stake operations included (tests/support/live_model.py's
             live_run with the renderings of tests/support/helpers_rendering.py),
  live_model the plain Python rendering of the live run alone
             (tests/support/live_model.py), which calls the engine module's own
             scans and stake operations as the engine does,
and times the table alone by replaying, against a fresh table of the same
seed, the table operations that the engine's runs made. Prints the median of
several timings as microseconds per spin (spins as the table's ledger counts
them), the table's share, and a last line
    engine_us=A plain_us=B live_model_us=C table_us=D engine_vs_live_model=Y engine_vs_plain=X
where engine_vs_plain is runs per second of the engine over those of the
plain rendering (engine_vs_live_model likewise). `--profile` runs one
batch of one side under cProfile and prints its top entries instead.

Exit codes: 0 done, 1 the engine and a rendering ended a run differently
(outcome, final balance or spins), 2 bad flags, 3 the engine can't be
loaded, 130 interrupted.
"""
import cProfile
import dataclasses
import pstats
import statistics
import sys
import time
import types

from bench import bench_cli
from quorvex_tools import cli, engine_modules, run_settings
from quorvex_tools.engine_contract import run_record
from quorvex_tools.lab import runner  # the lab's host

# Rulvanta's operations that act on the table (the replay times only these).
TABLE_OPERATIONS = (
    "can_I_bet", "bet_time_closed", "save_last_results", "is_there_a_difference", "result_check",
    "is_light", "mute", "max_bets", "get_base_units", "find_best_combination", "click_at_base_unit",
    "click_on_twelve", "click_on_column", "adjust_length_section", "click_on_the_wheel",
    "click_on_number", "click_on_black", "click_at_undo", "click_at",
)


def parse_args(argv):
    p = bench_cli.parser("bench_live_spin.py", __doc__.split("\n\n")[0], runs=200,
                         failed="the sides did not end every run alike (the first seed that differs on stderr)")
    p.add_argument("--seed", default="7", metavar="N", help="seed of the first run (default 7)")
    p.add_argument("--type", default=None, help="DC or Sections (default DC)")
    p.add_argument("--prog", default=None, help="stake progression (default Fibonacci)")
    p.add_argument("--profile", choices=("engine", "live_model", "plain", "table"), default=None,
                   help="profile one batch of that side instead of timing")
    args = p.parse_args(argv)
    bench_cli.whole(p, args, "runs")
    bench_cli.whole(p, args, "repeat")
    try:
        args.seed = run_settings.parse_seed(args.seed)
        if args.type is not None:
            args.type = run_settings.parse_type(args.type)
        if args.prog is not None:
            args.prog = run_settings.parse_prog(args.prog)
    except cli.UsageError as error:
        cli.refuse(p.prog, str(error))
    bench_cli.load_engine(p, args.module_dir)
    return args


class Bench:
    def __init__(self, args):
        self.host = runner.LabHost(args.module_dir)
        self.host.__enter__()  # bound for the life of the benchmark
        self.Rulvanta, self.Quorvex = self.host.Rulvanta, self.host.Quorvex
        from tests.support import helpers_rendering
        from tests.support import live_model
        self.live_model, self.helpers_rendering = live_model, helpers_rendering
        overrides = {}
        if args.type is not None:
            overrides["type"] = args.type
        if args.prog is not None:
            overrides["prog"] = args.prog
        base = run_settings.RunSettings(**overrides)
        self.runs = [dataclasses.replace(base, seed=seed) for seed in range(args.seed, args.seed + args.runs)]
        self.casino = base.casino
        self.table = base.table

    def play(self, strategy):
        """Plays every run; returns (seconds, spins, [(outcome, balance, spins)])."""
        R, host = self.Rulvanta, self.host
        outcomes = []
        spins = 0
        saved = sys.stdout
        sys.stdout = engine_modules.NullSink()
        try:
            elapsed = 0.0
            for settings in self.runs:
                arguments = host.start(settings)
                began = time.perf_counter()
                strategy(*arguments)
                elapsed += time.perf_counter() - began
                played = R.get_table(self.casino, self.table).spins
                spins += played
                record = run_record(host.capture.record)
                outcomes.append((record.result, record.balance, played))
        finally:
            sys.stdout = saved
        return elapsed, spins, outcomes

    def engine(self):
        return self.play(self.Quorvex.Quorvex_Strategy)

    def live_model_rendering(self):
        Q = self.Quorvex
        model = self.live_model
        return self.play(lambda *a: model.live_run(Q, *a))

    def plain_rendering(self):
        Q = self.Quorvex
        env = self.helpers_rendering.namespace(self.Rulvanta, Q.time, Q.screen, Q.datetime, Q.Live_Graph)
        model = self.live_model
        return self.play(lambda *a: model.live_run(env, *a))

    def record_table_calls(self):
        """The table operations of every engine run, as (settings, [(name, args)])."""
        R = self.Rulvanta
        recorded = []
        proxy = types.ModuleType("recording_Rulvanta")
        calls = []
        for name in dir(R):
            if not name.startswith("__"):
                setattr(proxy, name, getattr(R, name))
        for name in TABLE_OPERATIONS:
            fn = getattr(R, name)

            def recorder(*a, _fn=fn, _name=name):
                calls.append((_name, a))
                return _fn(*a)
            setattr(proxy, name, recorder)
        self.Quorvex.Rulvanta = proxy
        saved = sys.stdout
        sys.stdout = engine_modules.NullSink()
        try:
            for settings in self.runs:
                arguments = self.host.start(settings)
                calls.clear()
                self.Quorvex.Quorvex_Strategy(*arguments)
                recorded.append((settings, list(calls)))
        finally:
            sys.stdout = saved
            self.Quorvex.Rulvanta = R
        return recorded

    def replay_table(self, recorded):
        R = self.Rulvanta
        elapsed = 0.0
        spins = 0
        for settings, calls in recorded:
            self.host.start(settings)
            bound = [(getattr(R, name), a) for name, a in calls]
            began = time.perf_counter()
            for fn, a in bound:
                fn(*a)
            elapsed += time.perf_counter() - began
            spins += R.get_table(self.casino, self.table).spins
        return elapsed, spins, None


def profile(bench, what):
    recorded = bench.record_table_calls() if what == "table" else None
    target = {"engine": bench.engine, "live_model": bench.live_model_rendering, "plain": bench.plain_rendering,
              "table": lambda: bench.replay_table(recorded)}[what]
    profiler = cProfile.Profile()
    profiler.enable()
    target()
    profiler.disable()
    stats = pstats.Stats(profiler, stream=sys.stdout)
    stats.sort_stats("tottime").print_stats(25)


def main(argv=None):
    args = parse_args(argv)
    bench = Bench(args)
    if args.profile:
        profile(bench, args.profile)
        return 0

    sides = {"engine": bench.engine, "live_model": bench.live_model_rendering,
             "plain": bench.plain_rendering}
    expected = None
    for name, fn in sides.items():
        _, _, outcomes = fn()
        if expected is None:
            expected = outcomes
        elif outcomes != expected:
            for seed, (a, b) in enumerate(zip(expected, outcomes), args.seed):
                if a != b:
                    print("seed %d: engine %r, %s %r" % (seed, a, name, b), file=sys.stderr)
                    break
            return 1
    recorded = bench.record_table_calls()
    sides["table"] = lambda: bench.replay_table(recorded)

    timings = {name: [] for name in sides}
    spins = 0
    for _ in range(args.repeat):
        for name, fn in sides.items():
            seconds, spins, _ = fn()
            timings[name].append(seconds)
    median = {name: statistics.median(values) for name, values in timings.items()}
    us = {name: seconds / spins * 1e6 for name, seconds in median.items()}
    runs = len(bench.runs)
    print("Python %s, %d runs (seeds %d..%d), %d spins, median of %d timings"
          % (sys.version.split()[0], runs, args.seed, args.seed + runs - 1, spins, args.repeat))
    for name in ("engine", "live_model", "plain"):
        print("%-10s %8.2f us/spin  %8.0f runs/s  (table %4.0f%%, the rest %6.2f us/spin)"
              % (name, us[name], runs / median[name], 100 * us["table"] / us[name], us[name] - us["table"]))
    print("%-10s %8.2f us/spin" % ("table", us["table"]))
    print("engine_us=%.2f plain_us=%.2f live_model_us=%.2f table_us=%.2f engine_vs_live_model=%.2f "
          "engine_vs_plain=%.2f"
          % (us["engine"], us["plain"], us["live_model"], us["table"], median["live_model"] / median["engine"],
             median["plain"] / median["engine"]))
    return 0


if __name__ == "__main__":
    sys.exit(bench_cli.run("bench_live_spin.py", main))
