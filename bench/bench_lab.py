#!/usr/bin/env python3.12
"""Speed of the strategy lab: against the play command's host, against the
plain Python rendering of the live run, and across worker processes.

    python3.12 bench/bench_lab.py [--module-dir DIR] [--runs 1000] [--repeat 5]
                                  [--jobs K] [--memory-runs N] [--wide-runs N] [--native-runs N]
                                  [--sweep-runs N] [--profile]

In one process, median of the repeats, for the default settings at seeds
7.. (the same runs everywhere):
  lab        runs/s of the lab's run (quorvex_tools/lab/runner.py): the engine at the
             simulated table, no database, no report, console lines dropped;
  play       runs/s of the same runs through the stand-in host as ./play.sh
             uses it: the history database, the outbox, the table's line per
             spin and the engine's lines written to a file (os.devnull), with
             the same virtual clock (no real waiting in either);
  plain      runs/s of the lab driving the plain Python rendering of the
             whole live run, its scans and stakes included (tests/support/live_model.py's
             live_run on the renderings of tests/support/helpers_rendering.py), instead
             of the engine;
  K workers  runs/s of a native batch of K worker processes (K = the cores, at
             most 8) against one;
  memory     the peak resident memory of the lab command (python -m
             quorvex_tools.lab, the default settings and workers) and its
             worker processes for --memory-runs runs (default 10 000 000)
             against that for a tenth of them (a second or so: long enough
             for every worker to be sampled at work): the command runs as a
             child process, and every 50 ms the VmRSS of it and of all its
             descendants (/proc) is summed; the figure is the peak sum.
             --memory-runs 0 leaves it out.
  wide       runs/s of a 1 000-row sweep (every progression, windows 1..10,
             goals 5, 10, 20, 40, 60, loss limits 20..60 by 10) of
             --wide-runs runs per row on one worker against K times as many
             on K workers, the paired sums of every pair of rows included (0
             leaves it out).
  native     runs/s of a one-worker batch at the native table (the lab's
             default, which always plays in worker processes; --native-runs runs), against the plain-Python peer
             (bench/plain_peer.py: the same strategy with its own minimal
             table, what a user would write instead) and against the same
             batch at the Python stand-in table (--simulator stand-in); the
             peer's share of "Won" is checked against the lab's (their
             difference's 99.9% interval must hold 0, else exit 1);
  parent     the CPU time of the lab's own process over that of its K
             workers while the wide sweep plays (the paired sums and the
             tallies taken back);
  sweep      the whole wide sweep from start to end, the lab command
             (python -m quorvex_tools.lab, --sweep-runs runs per row on one
             worker against K times as many on K), wall time;
  Rulvanta   on Rulvanta's path (Quorvex_Strategy at the stand-in): the
             attribute look-ups of the host per run (counted through a proxy)
             with the measured cost of one, and the console lines per run
             with what writing them costs (the runs with sys.stdout set to
             None, where nothing is written, against the lab's sink).
The last line is `lab_vs_play=X engine_vs_plain=Y scaling=Z jobs=K
native_vs_peer=P native_vs_stand_in=S wide_scaling=W parent_share=Q
sweep_scaling=V memory_flat=M`, with scaling = runs/s with K workers / (K x
runs/s with one), wide_scaling and sweep_scaling the same for the wide
sweep, and memory_flat = the peak for --memory-runs / the peak for a
tenth of them. --profile adds where a run's time goes at the stand-in
(cProfile, per table spin): the engine itself, the table stand-in
(host/sim_table.py, host/Rulvanta.py), the lab's own binding.

Exit codes: 0 done, 1 the variants ended a run differently or the peer's
answer is not the lab's, 2 bad flags, 3 the engine can't be loaded, 130
interrupted.
"""
import dataclasses
import cProfile
import math
import operator
import os
import resource
import subprocess
import pstats
import shutil
import statistics
import sys
import tempfile
import time

from bench import bench_cli, plain_peer, process_memory
from quorvex_tools import cli, engine_modules, run_settings
from quorvex_tools.balance_check import balance_check
from quorvex_tools.engine_contract import run_record
from quorvex_tools.lab import batch, chunk_play, runner

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def rates(variants, repeat):
    """{name: runs/s, the median of `repeat` timings}; each repeat times every
    variant in turn, so that a change of the machine's load falls on all."""
    times = {name: [] for name in variants}
    for _ in range(repeat):
        for name, (play_all, _) in variants.items():
            started = time.perf_counter()
            play_all()
            times[name].append(time.perf_counter() - started)
    return {name: variants[name][1] / statistics.median(t) for name, t in times.items()}


def lab_runs(host, settings, first, runs):
    with host:
        return [host.play(settings, seed) for seed in range(first, first + runs)]


class PlayHost:
    """The same runs as ./play.sh --no-live-stats hosts them: Rulvanta's own
    storage and report, the table's spin lines; only the clock is virtual."""

    def __init__(self, lab_host, data_dir):
        self.lab, self.data_dir = lab_host, data_dir
        self.console = open(os.devnull, "w", encoding="utf-8")

    def runs(self, settings, first, runs):
        lab = self.lab
        Q, R = lab.Quorvex, lab.Rulvanta
        saved = [(Q, name, getattr(Q, name)) for name in ("time", "datetime", "screen")]
        Q.time, Q.datetime, Q.screen = lab.clock, runner.ClockDates(lab.clock), runner.Screen()
        console, sys.stdout = sys.stdout, self.console
        found = []
        try:
            for seed in range(first, first + runs):
                one = dataclasses.replace(settings, seed=seed)
                R.configure(**run_settings.table_settings(one, R.settings()["max_bets"], data_dir=self.data_dir, verbose=True))
                lab.Percentages.seed(seed)
                lab.clock.now = runner.CLOCK_START
                Q.Quorvex_Strategy(*run_settings.strategy_arguments(
                    one, run_settings.settings_list(one), run_settings.TO_ADDR, False))
                table = R.get_table(one.casino, one.table)
                record = run_record(R.last_record)
                balance_check(record.balance, table)
                found.append((record.result, record.balance, table.spins))
        finally:
            sys.stdout = console
            for holder, name, value in saved:
                setattr(holder, name, value)
        return found


def profile(host, settings, first, runs):
    profiler = cProfile.Profile()
    with host:
        profiler.enable()
        results = [host.play(settings, seed) for seed in range(first, first + runs)]
        profiler.disable()
    spins = sum(r.spins for r in results)
    def group_of(filename, name):
        if name.startswith("<built-in method Quorvex") or "Quorvex" in name:
            return "the engine (Quorvex's functions, their own time)"
        if filename.endswith(("sim_table.py", "Rulvanta.py")):
            return "the table stand-in (host/sim_table.py, host/Rulvanta.py)"
        if os.sep + "lab" + os.sep in filename or filename.endswith(("run_settings.py", "spin_log.py")):
            return "the lab (binding, captures, results)"
        if filename.endswith("random.py"):
            return "the table's wheel generator (random.py)"
        return None

    groups = {}
    for (filename, line, name), (_, _, own, _, callers) in pstats.Stats(profiler).stats.items():
        group = group_of(filename, name)
        if group is None and filename == "~" and callers:
            # a built-in (round, isinstance, a list's append...) counts for
            # the code that called it
            for (caller_file, _, caller_name), (_, _, caller_own, _) in callers.items():
                key = group_of(caller_file, caller_name) or "the rest of the interpreter"
                groups[key] = groups.get(key, 0.0) + caller_own
            continue
        group = group or "the rest of the interpreter"
        groups[group] = groups.get(group, 0.0) + own
    total = sum(groups.values())
    print("profile of %d runs, %d table spins (cProfile, own time; the profiler slows every call):"
          % (runs, spins))
    for group, seconds in sorted(groups.items(), key=lambda item: -item[1]):
        print("  %-62s %6.1f us per spin  %5.1f%%" % (group, seconds / spins * 1e6, 100 * seconds / total))
    stand_in = [(own, os.path.basename(filename), name)
                for (filename, _, name), (_, _, own, _, _) in pstats.Stats(profiler).stats.items()
                if filename.endswith(("sim_table.py", "Rulvanta.py"))]
    print("  the table stand-in's busiest functions (own time, built-ins they call not included):")
    for own, filename, name in sorted(stand_in, reverse=True)[:8]:
        print("    %-40s %6.1f us per spin" % ("%s %s" % (filename, name), own / spins * 1e6))


MEMORY_SMALL = 10  # the small batch of memory_flat is this many times smaller


def lab_peak_rss(modules, runs):
    """The peak summed VmRSS (KiB) of the lab command and its workers for
    `runs` runs of the default settings."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in (ROOT, os.environ.get("PYTHONPATH")) if p))
    command = [sys.executable, "-m", "quorvex_tools.lab", "--module-dir", modules, "--runs", str(runs)]
    peak, code, errors = process_memory.peak_rss(command, env=env, cwd=ROOT)
    if code not in (0, 1):  # 1: a fault the summary shows; the runs were played
        raise SystemExit("bench_lab: the lab ended with exit %d for %d runs: %s"
                         % (code, runs, (errors.strip().splitlines() or [""])[-1]))
    return peak


WIDE_SWEEP = ["--prog", "all", "--window", "1,2,3,4,5,6,7,8,9,10", "--goal", "5,10,20,40,60",
              "--max-loss", "20,30,40,50,60"]


def wide_combinations():
    """The 1 000 rows of the wide sweep, as the lab's flags make them."""
    from quorvex_tools.lab import flags as lab_flags
    from quorvex_tools.lab import sweep
    return sweep.combinations(lab_flags.parser().parse_args(WIDE_SWEEP))[1]


def wide_rate(combinations, first, runs, jobs, modules):
    """(runs/s of the wide sweep played to its paired sums, the CPU time of
    this process over that of its workers meanwhile)."""
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    started, own = time.perf_counter(), time.process_time()
    work = batch.Batch(combinations, first, runs, jobs=jobs, module_dir=modules)
    work.run()
    work.tally.pair(0, 1)   # the paired sums are all added
    rate = len(combinations) * runs / (time.perf_counter() - started)
    own = time.process_time() - own
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    workers = (after.ru_utime + after.ru_stime) - (children.ru_utime + children.ru_stime)
    return rate, own / workers if workers > 0 else float("nan")


def sweep_seconds(modules, runs, jobs):
    """Wall seconds of the lab command playing the wide sweep from start to end."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in (ROOT, os.environ.get("PYTHONPATH")) if p))
    command = [sys.executable, "-m", "quorvex_tools.lab", "--module-dir", modules, "--runs", str(runs),
               "--jobs", str(jobs)] + WIDE_SWEEP
    started = time.perf_counter()
    done = subprocess.run(command, env=env, cwd=ROOT, capture_output=True, text=True)
    if done.returncode not in (0, 1):
        raise SystemExit("bench_lab: the wide sweep ended with exit %d: %s"
                         % (done.returncode, (done.stderr.strip().splitlines() or [""])[-1]))
    return time.perf_counter() - started


def batch_rate(settings, first, runs, simulator, modules, host=None):
    """(runs/s, share of "Won") of a one-process batch at `simulator`."""
    started = time.perf_counter()
    work = batch.Batch([settings], first, runs, jobs=1, module_dir=modules, simulator=simulator, host=host)
    tally = work.run().tallies[0]
    return runs / (time.perf_counter() - started), tally.outcomes.get("Won", 0) / tally.runs


def peer_rate(first, runs):
    """(runs/s, share of "Won") of the plain-Python peer."""
    started = time.perf_counter()
    won = plain_peer.won(first, runs)
    return runs / (time.perf_counter() - started), won / runs


def peer_agrees(lab_share, lab_runs, peer_share, peer_runs, confidence=0.999):
    """(the difference of the shares, its half-width at `confidence`, whether it holds 0):
    two independent proportions, the normal interval of their difference."""
    from statistics import NormalDist
    z = NormalDist().inv_cdf(1 - (1 - confidence) / 2)
    half = z * math.sqrt(lab_share * (1 - lab_share) / lab_runs + peer_share * (1 - peer_share) / peer_runs)
    difference = lab_share - peer_share
    return difference, half, abs(difference) <= half


class CountingHost:
    """Rulvanta's module seen through a proxy that counts every attribute the engine reads of it."""

    def __init__(self, module):
        object.__setattr__(self, "_module", module)
        object.__setattr__(self, "reads", 0)

    def __getattr__(self, name):
        object.__setattr__(self, "reads", self.reads + 1)
        return getattr(self._module, name)

    def __setattr__(self, name, value):
        setattr(self._module, name, value)


class CountingSink:
    def __init__(self):
        self.lines = self.chars = 0

    def write(self, text):
        self.lines += text.count("\n")
        self.chars += len(text)
        return len(text)

    def flush(self):
        pass


def play_seeds(host, settings, seeds, out):
    """Plays one run per seed at the host's table, the engine's console lines going to `out`."""
    saved, sys.stdout = sys.stdout, out
    try:
        with host:
            for seed in seeds:
                try:
                    host.Quorvex.Quorvex_Strategy(*host.start(dataclasses.replace(settings, seed=seed)))
                except host.Rulvanta.SpinLimitReached:
                    pass
    finally:
        sys.stdout = saved


def rulvanta_path(host, settings, first, runs, repeat):
    """What name look-ups and console lines cost on Rulvanta's path, per run (see the module text)."""
    Q = host.Quorvex
    seeds = range(first, first + runs)
    counting = CountingHost(host.Rulvanta)
    Q.Rulvanta = counting
    sink = CountingSink()
    try:
        play_seeds(host, settings, seeds, sink)
    finally:
        Q.Rulvanta = host.Rulvanta
    reads, lines, chars = counting.reads / runs, sink.lines / runs, sink.chars / runs
    # one attribute read of a module, as the engine's lookup makes it (PyObject_GetAttr)
    getters = [operator.attrgetter(n) for n in ("can_I_bet", "result_check", "bet_time_closed", "click_at")] * 25000
    module = host.Rulvanta
    read_seconds = min(_timed(lambda: [g(module) for g in getters]) for _ in range(repeat)) / len(getters)
    empty_seconds = min(_timed(lambda: [g for g in getters]) for _ in range(repeat)) / len(getters)
    read_cost = max(read_seconds - empty_seconds, 0.0)

    def played(out):
        return lambda: play_seeds(host, settings, seeds, out)
    measured = rates({"sink": (played(engine_modules.NullSink()), runs), "none": (played(None), runs)}, repeat)
    run_seconds = 1 / measured["sink"]
    write_seconds = max(run_seconds - 1 / measured["none"], 0.0)
    return {"run_us": run_seconds * 1e6, "reads": reads, "read_us": reads * read_cost * 1e6,
            "lines": lines, "chars": chars, "write_us": write_seconds * 1e6}


def _timed(work):
    started = time.perf_counter()
    work()
    return time.perf_counter() - started


def main(argv=None):
    parser = bench_cli.parser("bench_lab.py", __doc__.split("\n\n")[0], runs=1000,
                              failed="the plain peer's share of \"Won\" is not the lab's, beyond its 99.9% interval")
    parser.add_argument("--jobs", default=str(min(8, os.cpu_count() or 1)), metavar="K",
                        help="worker processes of the scaling figure (default: the cores, at most 8)")
    parser.add_argument("--memory-runs", default="10000000", metavar="N",
                        help="runs of the large batch of memory_flat, at least %d; 0 leaves it out "
                             "(default 10000000)" % MEMORY_SMALL)
    parser.add_argument("--wide-runs", default="200", metavar="N",
                        help="runs per row of the 1 000-row sweep of wide_scaling on one worker (K times as many on "
                             "K); 0 leaves it out (default 200)")
    parser.add_argument("--native-runs", default="100000", metavar="N",
                        help="runs of the one-process native batch and of the peer (default 100000)")
    parser.add_argument("--sweep-runs", default="200", metavar="N",
                        help="runs per row of the whole wide sweep on one worker (K times as many on K); 0 leaves "
                             "it out (default 200)")
    parser.add_argument("--profile", action="store_true", help="also profile one batch (cProfile)")
    args = parser.parse_args(argv)
    for name in ("runs", "repeat", "jobs"):
        bench_cli.whole(parser, args, name)
    bench_cli.whole(parser, args, "memory_runs", least=0)
    bench_cli.whole(parser, args, "wide_runs", least=0)
    bench_cli.whole(parser, args, "native_runs")
    bench_cli.whole(parser, args, "sweep_runs", least=0)
    if 0 < args.memory_runs < MEMORY_SMALL:
        cli.refuse(parser.prog, str(cli.UsageError("--memory-runs", "0 or a whole number of at least %d"
                                                   % MEMORY_SMALL, str(args.memory_runs))))
    bench_cli.load_engine(parser, args.module_dir)
    bench_cli.load_engine(parser, args.module_dir, chunk_play.load_native)

    settings, first, runs = run_settings.DEFAULTS, run_settings.DEFAULTS.seed, args.runs
    host = runner.LabHost(args.module_dir)
    from tests.support import helpers_rendering
    from tests.support import live_model

    def plain_strategy(Q, *arguments):
        # The whole run in plain Python, scans and stakes included: the
        # rendering's names come from a namespace of plain renderings bound
        # to the same host, clock, screen and date as the engine's.
        env = helpers_rendering.namespace(Q.Rulvanta, Q.time, Q.screen, Q.datetime, Q.Live_Graph)
        return live_model.live_run(env, *arguments)
    plain_host = runner.LabHost(args.module_dir, strategy=plain_strategy)
    data_dir = tempfile.mkdtemp(prefix="quorvex-bench-lab-")
    try:
        play_host = PlayHost(host, data_dir)
        lab_found = [(r.outcome, r.final_balance, r.spins) for r in lab_runs(host, settings, first, runs)]
        if play_host.runs(settings, first, runs) != lab_found:
            raise SystemExit("bench_lab: the lab's runs differ from the play host's")
        if [(r.outcome, r.final_balance, r.spins) for r in lab_runs(plain_host, settings, first, runs)] != lab_found:
            raise SystemExit("bench_lab: the plain rendering's runs differ from the engine's")
        measured = rates({
            "lab": (lambda: lab_runs(host, settings, first, runs), runs),
            "play": (lambda: play_host.runs(settings, first, runs), runs),
            "plain": (lambda: lab_runs(plain_host, settings, first, runs), runs),
        }, args.repeat)
        lab_rate, play_rate, plain_rate = measured["lab"], measured["play"], measured["plain"]
    finally:
        shutil.rmtree(data_dir, True)

    native_runs = args.native_runs
    native = [batch_rate(settings, first, native_runs, chunk_play.NATIVE, args.module_dir) for _ in range(args.repeat)]
    stand_in = [batch_rate(settings, first, runs, chunk_play.STAND_IN, args.module_dir, host) for _ in range(args.repeat)]
    peer = [peer_rate(first, native_runs) for _ in range(args.repeat)]
    native_rate = statistics.median(r for r, _ in native)
    stand_in_rate = statistics.median(r for r, _ in stand_in)
    peer_rate_ = statistics.median(r for r, _ in peer)
    native_share, peer_share = native[0][1], peer[0][1]
    difference, half, agrees = peer_agrees(native_share, native_runs, peer_share, native_runs)
    rulvanta = rulvanta_path(host, settings, first, runs, args.repeat)

    jobs = args.jobs
    many = native_runs * jobs
    measured = rates({
        "one": (lambda: batch.Batch([settings], first, many // jobs, jobs=1, module_dir=args.module_dir).run(),
                many // jobs),
        "pool": (lambda: batch.Batch([settings], first, many, jobs=jobs, module_dir=args.module_dir).run(), many),
    }, args.repeat)
    one_rate, pool_rate = measured["one"], measured["pool"]

    print("default settings (%s), seeds %d..%d, median of %d" % (
        "DC, Fibonacci, window 6, base unit 1, balance 100, goal 10, loss limit 50", first,
        first + runs - 1, args.repeat))
    print("  lab, one process        %8.0f runs/s" % lab_rate)
    print("  play host               %8.0f runs/s" % play_rate)
    print("  lab, plain rendering    %8.0f runs/s" % plain_rate)
    print("  native, one worker      %8.0f runs/s  (%d runs, Won %.2f%%)" % (native_rate, native_runs,
                                                                             100 * native_share))
    print("  stand-in, one process   %8.0f runs/s  (%d runs)" % (stand_in_rate, runs))
    print("  plain-Python peer       %8.0f runs/s  (%d runs, Won %.2f%%; the lab's less the peer's %+.2f "
          "points, 99.9%% interval +-%.2f)" % (peer_rate_, native_runs, 100 * peer_share, 100 * difference,
                                              100 * half))
    print("  batch, one worker       %8.0f runs/s  (%d runs)" % (one_rate, many // jobs))
    print("  batch, %d workers        %8.0f runs/s  (%d runs)" % (jobs, pool_rate, many))
    print("  Rulvanta's path: %.0f us a run; %.0f attribute reads of the host a run, %.1f us (%.1f%%); "
          "%.0f console lines a run (%.0f characters), writing them %.1f us (%.1f%%)"
          % (rulvanta["run_us"], rulvanta["reads"], rulvanta["read_us"], 100 * rulvanta["read_us"] / rulvanta["run_us"],
             rulvanta["lines"], rulvanta["chars"], rulvanta["write_us"],
             100 * rulvanta["write_us"] / rulvanta["run_us"]))
    wide = ""
    if args.wide_runs:
        combinations = wide_combinations()
        wide_one, _ = wide_rate(combinations, first, args.wide_runs, 1, args.module_dir)
        wide_pool, parent = wide_rate(combinations, first, args.wide_runs * jobs, jobs, args.module_dir)
        print("  %d-row sweep, one worker  %6.0f runs/s  (%d runs per row)"
              % (len(combinations), wide_one, args.wide_runs))
        print("  %d-row sweep, %d workers   %6.0f runs/s  (%d runs per row; the lab's own process %.1f%% of "
              "the workers' CPU)" % (len(combinations), jobs, wide_pool, args.wide_runs * jobs, 100 * parent))
        wide = " wide_scaling=%.2f parent_share=%.3f" % (wide_pool / (jobs * wide_one), parent)
    if args.sweep_runs:
        one = sweep_seconds(args.module_dir, args.sweep_runs, 1)
        pool = sweep_seconds(args.module_dir, args.sweep_runs * jobs, jobs)
        print("  whole wide sweep, lab command: %.1f s for %d runs per row on one worker, %.1f s for %d on %d"
              % (one, args.sweep_runs, pool, args.sweep_runs * jobs, jobs))
        wide += " sweep_scaling=%.2f" % (one / pool)
    memory = ""
    if args.memory_runs:
        small_runs = args.memory_runs // MEMORY_SMALL
        small = lab_peak_rss(args.module_dir, small_runs)
        large = lab_peak_rss(args.module_dir, args.memory_runs)
        print("  lab command, %7d runs %8.1f MiB peak resident, its process and workers" % (small_runs, small / 1024))
        print("  lab command, %7d runs %8.1f MiB" % (args.memory_runs, large / 1024))
        memory = " memory_flat=%.2f" % (large / small)
    if args.profile:
        profile(host, settings, first, runs)
    print("lab_vs_play=%.2f engine_vs_plain=%.2f scaling=%.2f jobs=%d native_vs_peer=%.2f native_vs_stand_in=%.2f%s%s"
          % (lab_rate / play_rate, lab_rate / plain_rate, pool_rate / (jobs * one_rate), jobs,
             native_rate / peer_rate_, native_rate / stand_in_rate, wide, memory))
    if not agrees:
        print("bench_lab: the peer's share of \"Won\" is not the lab's: %+.2f points, beyond the 99.9%% interval "
              "+-%.2f" % (100 * difference, 100 * half), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(bench_cli.run("bench_lab.py", main))
