#!/usr/bin/env python3.12
"""Speed of the strategy lab: against the play command's host, against the
plain Python rendering of the live run, and across worker processes.

    python3.12 bench/bench_lab.py [--modules build/python] [--runs 1000] [--repeat 5]
                                  [--jobs K] [--memory-runs N] [--profile]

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
  K workers  runs/s of a batch of K worker processes (K = the cores, at most 8)
             against one process;
  memory     the peak resident memory of the lab command (python -m
             quorvex_tools.lab, the default settings and workers) and its
             worker processes for --memory-runs runs (default 1 000 000)
             against that for a hundredth of them: the command runs as a
             child process, and every 50 ms the VmRSS of it and of all its
             descendants (/proc) is summed; the figure is the peak sum.
             --memory-runs 0 leaves it out.
  wide       runs/s of a 1 000-row sweep (every progression, windows 1..10,
             goals 5, 10, 20, 40, 60, loss limits 20..60 by 10) of
             --wide-runs runs per row with K workers against one process,
             the paired sums of every pair of rows included (0 leaves it out).
The last line is `lab_vs_play=X engine_vs_plain=Y scaling=Z jobs=K
wide_scaling=W memory_flat=M`, with scaling = runs/s with K workers / (K x
runs/s with one), wide_scaling the same for the wide sweep, and
memory_flat = the peak for --memory-runs / the peak for a hundredth of them. --profile adds where
a run's time goes (cProfile, per table spin): the engine itself, the table
stand-in (host/sim_table.py, host/Rulvanta.py), the lab's own binding.

Exit codes: 0 done, 1 the variants ended a run differently, 2 bad flags, 3
the engine can't be loaded, 130 interrupted.
"""
import dataclasses
import cProfile
import os
import pstats
import shutil
import statistics
import sys
import tempfile
import time

from bench import bench_cli, process_memory
from quorvex_tools import cli, run_settings
from quorvex_tools.balance_check import balance_check
from quorvex_tools.engine_contract import run_record
from quorvex_tools.lab import batch, runner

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


MEMORY_SMALL = 100  # the small batch of memory_flat is this many times smaller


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
    """runs/s of the wide sweep played to its paired sums."""
    started = time.perf_counter()
    work = batch.Batch(combinations, first, runs, jobs=jobs, module_dir=modules)
    work.run()
    work.tally.pair(0, 1)   # the paired sums are all added
    return len(combinations) * runs / (time.perf_counter() - started)


def main(argv=None):
    parser = bench_cli.parser("bench_lab.py", __doc__.split("\n\n")[0], runs=1000)
    parser.add_argument("--jobs", default=str(min(8, os.cpu_count() or 1)), metavar="K",
                        help="worker processes of the scaling figure (default: the cores, at most 8)")
    parser.add_argument("--memory-runs", default="1000000", metavar="N",
                        help="runs of the large batch of memory_flat, at least %d; 0 leaves it out "
                             "(default 1000000)" % MEMORY_SMALL)
    parser.add_argument("--wide-runs", default="24", metavar="N",
                        help="runs per row of the 1 000-row sweep of wide_scaling; 0 leaves it out (default 24)")
    parser.add_argument("--profile", action="store_true", help="also profile one batch (cProfile)")
    args = parser.parse_args(argv)
    for name in ("runs", "repeat", "jobs"):
        bench_cli.whole(parser, args, name)
    bench_cli.whole(parser, args, "memory_runs", least=0)
    bench_cli.whole(parser, args, "wide_runs", least=0)
    if 0 < args.memory_runs < MEMORY_SMALL:
        cli.refuse(parser.prog, str(cli.UsageError("--memory-runs", "0 or a whole number of at least %d"
                                                   % MEMORY_SMALL, str(args.memory_runs))))
    bench_cli.load_engine(parser, args.modules)

    settings, first, runs = run_settings.DEFAULTS, run_settings.DEFAULTS.seed, args.runs
    host = runner.LabHost(args.modules)
    from tests.support import helpers_rendering
    from tests.support import live_model

    def plain_strategy(Q, *arguments):
        # The whole run in plain Python, scans and stakes included: the
        # rendering's names come from a namespace of plain renderings bound
        # to the same host, clock, screen and date as the engine's.
        env = helpers_rendering.namespace(Q.Rulvanta, Q.time, Q.screen, Q.datetime, Q.Live_Graph)
        return live_model.live_run(env, *arguments)
    plain_host = runner.LabHost(args.modules, strategy=plain_strategy)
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

    jobs = args.jobs
    many = runs * jobs * 2
    measured = rates({
        "one": (lambda: batch.Batch([settings], first, many // jobs, jobs=1, module_dir=args.modules,
                                    host=host).run(), many // jobs),
        "pool": (lambda: batch.Batch([settings], first, many, jobs=jobs, module_dir=args.modules).run(), many),
    }, args.repeat)
    one_rate, pool_rate = measured["one"], measured["pool"]

    print("default settings (%s), seeds %d..%d, median of %d" % (
        "DC, Fibonacci, window 6, base unit 1, balance 100, goal 10, loss limit 50", first,
        first + runs - 1, args.repeat))
    print("  lab, one process        %8.0f runs/s" % lab_rate)
    print("  play host               %8.0f runs/s" % play_rate)
    print("  lab, plain rendering    %8.0f runs/s" % plain_rate)
    print("  batch, one process      %8.0f runs/s  (%d runs)" % (one_rate, many // jobs))
    print("  batch, %d workers        %8.0f runs/s  (%d runs)" % (jobs, pool_rate, many))
    wide = ""
    if args.wide_runs:
        combinations = wide_combinations()
        wide_one = wide_rate(combinations, first, args.wide_runs, 1, args.modules)
        wide_pool = wide_rate(combinations, first, args.wide_runs, jobs, args.modules)
        print("  %d-row sweep, one process %6.0f runs/s  (%d runs per row)"
              % (len(combinations), wide_one, args.wide_runs))
        print("  %d-row sweep, %d workers   %6.0f runs/s" % (len(combinations), jobs, wide_pool))
        wide = " wide_scaling=%.2f" % (wide_pool / (jobs * wide_one))
    memory = ""
    if args.memory_runs:
        small_runs = args.memory_runs // MEMORY_SMALL
        small = lab_peak_rss(args.modules, small_runs)
        large = lab_peak_rss(args.modules, args.memory_runs)
        print("  lab command, %7d runs %8.1f MiB peak resident, its process and workers" % (small_runs, small / 1024))
        print("  lab command, %7d runs %8.1f MiB" % (args.memory_runs, large / 1024))
        memory = " memory_flat=%.2f" % (large / small)
    if args.profile:
        profile(host, settings, first, runs)
    print("lab_vs_play=%.2f engine_vs_plain=%.2f scaling=%.2f jobs=%d%s%s"
          % (lab_rate / play_rate, lab_rate / plain_rate, pool_rate / (jobs * one_rate), jobs, wide, memory))
    return 0


if __name__ == "__main__":
    sys.exit(bench_cli.run("bench_lab.py", main))
