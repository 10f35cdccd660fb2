"""The strategy lab: many whole live runs of the engine's Quorvex_Strategy
at the simulated table, in parallel, and what they did to the money.

    lab.sh [settings flags as for play.sh] [--runs N] [--seed S] [--jobs K]
           [--rank won|gain] [--race]
           [--json FILE] [--csv FILE] [--report FILE.html] [--progress]

Run i plays the table seeded S+i, exactly as `play.sh --seed S+i
--no-live-stats` would, with no real waiting. Any of --type, --prog,
--window, --base-unit, --goal and --max-loss may list values separated by
commas (--prog all, --type all: every one): each combination plays the same
seeds and gets one row, ranked by the chance of "Won" (or the mean gain)
and compared with the top row seed by seed.
"""
from ..command_start import started

started(__name__)  # first: a Ctrl-C while the rest is imported ends in one line

import argparse
import dataclasses
import os
import sys
import time
import traceback

from .. import cli, first_stake, module_paths, run_settings
from ..table_rules import EDGE_PERCENT
from . import batch, outputs, parts, ranking, run_rows, runner, shard, store, text_summary
from . import model as models
from . import progress as bars
from . import summary as summaries
from . import sweep as sweeps

EXIT_CODES = """\
Run i of the batch plays the table seeded S+i (--seed S), exactly as
play.sh --seed S+i --no-live-stats would. Sweeps: --type, --prog, --window,
--base-unit, --goal and --max-loss take comma-separated lists (--type all,
--prog all: every one); every combination plays the same seeds, one row
each. --rank orders them by the chance of "Won" (won) or the mean final
gain (gain); each row's difference from the top row has a 95%% interval
from the seeds they share, and rows whose interval holds 0 tie with it.
--race plays the seeds in %d rounds and stops playing, after each round,
the rows worse than the top one with 95%% confidence corrected for the
number of rows compared.

exit codes:
  0    every run was played (runs that ended with an error are counted in the
       summary, never as an outcome)
  1    a fault, said in one line on stderr: some run's balance disagrees with
       the table's ledger with no reason by design, or the table kept of each
       unit staked more than %d standard errors away from the wheel's 1/37
       with no refused window and no unclosed bet to explain it
  2    bad usage: a flag was refused before anything ran (one line on stderr)
  3    the lab could not play: the engine is not built or failed to load, or the
       report's charting library is not installed
  130  interrupted (Ctrl-C): the summary is of the runs finished so far
""" % (batch.RACE_ROUNDS, summaries.FAULT_STANDARD_ERRORS)


def parser():
    p = cli.Parser(prog="lab.sh", description=__doc__.split("\n\n")[0], epilog=EXIT_CODES,
                   formatter_class=argparse.RawDescriptionHelpFormatter)
    run_settings.add_flags(p)
    p.add_argument("--runs", default=str(RUNS), metavar="N", help="runs per combination (default %d)" % RUNS)
    p.add_argument("--jobs", default=None, metavar="K",
                   help="worker processes (default: the number of cores, %d; at most %d per core)"
                   % (batch.default_jobs(), batch.JOBS_PER_CORE))
    p.add_argument("--rank", default="won", metavar="won|gain",
                   help="order a sweep's rows by the chance of \"Won\" (won, the default) or the mean final gain")
    p.add_argument("--race", action="store_true",
                   help="play a sweep in rounds, no longer playing the rows found worse than the top one")
    p.add_argument("--shard", default=None, metavar="K/N",
                   help="play only the K-th of N equal seed ranges of the batch, for python -m quorvex_tools.merge")
    p.add_argument("--store", default=None, metavar="FILE.db",
                   help="keep each finished chunk of runs in this SQLite file; run again to go on where it stopped")
    p.add_argument("--json", default=None, metavar="FILE", help="write the runs and the summary as JSON")
    p.add_argument("--csv", default=None, metavar="FILE", help="write one line per spin of every run")
    p.add_argument("--report", default=None, metavar="FILE.html",
                   help="write a page of charts that opens offline")
    p.add_argument("--progress", action="store_true",
                   help="show the progress bar even when stderr is not a terminal")
    p.add_argument("--module-dir", default=module_paths.default_module_dir(),
                   help="folder of the built Quorvex module (default %s)" % module_paths.BUILT_MODULES_TEXT)
    p.add_argument("--traceback", action="store_true", help="show the whole traceback of a failure")
    p.add_argument("--check-only", action="store_true", help=argparse.SUPPRESS)  # lab.sh, before building
    return p


RUNS = 1000  # runs per combination when --runs is not given


class Plan:
    """Everything a batch needs, checked before anything runs."""

    def __init__(self, args):
        # every run must have a seed that ./play.sh --seed can replay
        seeds = run_settings.SEED_RANGE[1] - run_settings.SEED_RANGE[0] + 1
        self.runs = run_settings.parse_whole(args.runs, "--runs", 1, seeds)
        self.jobs = batch.default_jobs()
        if args.jobs is not None:
            try:
                self.jobs = run_settings.parse_whole(args.jobs, "--jobs", 1, batch.most_jobs())
            except cli.UsageError:
                raise cli.UsageError("--jobs", "a whole number from 1 to %d (%d worker processes per core)"
                                     % (batch.most_jobs(), batch.JOBS_PER_CORE), args.jobs) from None
        self.rank = str(args.rank).strip().lower()
        if self.rank not in ranking.BY:
            raise cli.UsageError("--rank", " or ".join(ranking.BY), args.rank)
        self.swept, self.combinations = sweeps.combinations(args)
        self.race = args.race
        if self.race and len(self.combinations) < 2:
            raise cli.UsageError("--race", "a sweep: a settings flag that lists several values")
        self.first = self.combinations[0].seed
        last = self.first + self.runs - 1
        if last > run_settings.SEED_RANGE[1]:
            raise cli.UsageError("--seed", "a seed from %d to %d for %d runs, so that the last run's seed is one "
                                 "play.sh takes" % (run_settings.SEED_RANGE[0],
                                                    run_settings.SEED_RANGE[1] - self.runs + 1, self.runs),
                                 args.seed)
        self.files = {}
        for flag in ("--json", "--csv", "--report"):
            path = getattr(args, flag[2:])
            if path is not None:
                cli.parse_output_file(path, flag)
                if os.path.abspath(path) in map(os.path.abspath, self.files.values()):
                    raise cli.UsageError(flag, "a file that no other output flag names", path)
                self.files[flag] = path
        self.shard = None
        if args.shard is not None:
            if self.race:
                raise cli.UsageError("--shard", "no value with --race (a race drops rows on all the seeds played "
                                                "so far: it plays on one machine)", args.shard)
            self.shard = shard.parse(args.shard, self.runs)
            self.first, self.runs = shard.seed_range(self.first, self.runs, *self.shard)
            self.combinations = [dataclasses.replace(c, seed=self.first) for c in self.combinations]
        self.store = None
        if args.store is not None:
            if self.race:
                raise cli.UsageError("--store", "no file with --race (a race is played in one sitting)", args.store)
            for flag in ("--csv", "--report"):
                if flag in self.files:
                    raise cli.UsageError(flag, "no file with --store (the runs of earlier sittings are not kept; "
                                               "--json writes the summary and the mergeable part)", self.files[flag])
            if os.path.abspath(args.store) in map(os.path.abspath, self.files.values()):
                raise cli.UsageError("--store", "a file that no output flag names", args.store)
            self.store = store.check(args.store, store.identity(self.combinations, self.swept))
        self.progress = args.progress
        self.module_dir = args.module_dir


def chunk_seeds(plan, jobs):
    """Seeds of one stored chunk: about two seconds of play of every
    worker, and at most a tenth of the batch, so that a stopped batch loses
    little."""
    return max(1, min(jobs * 2000 // len(plan.combinations), -(-plan.runs // 10)))


def play_stored(plan, jobs, bar, kept):
    """The batch against the open store `kept` (no per-run rows)."""
    count = len(plan.combinations)

    def make_batch(first, runs):
        return batch.Batch(plan.combinations, first, runs, jobs=min(jobs, runs * count),
                           module_dir=plan.module_dir, progress=bar)
    return store.StoredBatch(kept, make_batch, count, plan.first, plan.runs, chunk_seeds(plan, jobs), bar)


def play(plan, bar, kept=None):
    """Plays the batch: (Batch, its sink of the runs' rows or None, the models)."""
    total = plan.runs * len(plan.combinations)
    jobs = min(plan.jobs, total)
    if kept is not None:
        return play_stored(plan, jobs, bar, kept), None
    wanted = {flag: flag in plan.files for flag in ("--json", "--csv", "--report")}
    rows = None
    if any(wanted.values()):
        rows = run_rows.RunRows(len(plan.combinations), entries=wanted["--json"], spins=wanted["--csv"],
                                paths=wanted["--report"], entry=outputs.run_entry)
    sinks = batch.Sinks(rows, keep_path=plan.first + run_rows.REPORT_RUNS if wanted["--report"] else None,
                        keep_rows=wanted["--csv"])
    race = ranking.race_drops(plan.rank, starts(plan)) if plan.race else None
    work = batch.Batch(plan.combinations, plan.first, plan.runs, jobs=jobs, module_dir=plan.module_dir,
                       sinks=sinks, progress=bar, race=race)
    return work, rows


def starts(plan):
    return [summaries.start_cents(st) for st in plan.combinations]


def report(plan, work, model):
    """[(index, settings, summary)] best first, and the sweep's ranking
    (None for one combination)."""
    return ranking.ranked(plan.combinations, plan.swept, work.tally, plan.rank, model, work.dropped, plan.race)


def write_files(plan, rows, ranked, work, sink):
    if "--json" in plan.files:
        document = outputs.json_document([(st, s, sink.json_runs(i) if sink is not None else [])
                                          for i, st, s in rows], plan.runs, plan.swept, plan.combinations)
        if ranked is not None:
            document["ranking"] = ranked
            if plan.race:
                document["rounds"] = work.rounds
        if plan.shard or plan.store:
            # the mergeable sums, for the merge (a store keeps no runs)
            parts.carrying_part(document, work.tally, with_runs=plan.store is None)
        outputs.write_json(plan.files["--json"], document)
    if "--csv" in plan.files:
        outputs.write_csv(plan.files["--csv"], [(st, s, sink.spin_runs(i)) for i, st, s in rows], plan.swept)
    if "--report" in plan.files:
        from . import html_report
        html_report.write(plan.files["--report"], [(st, s, sink.kept[i]) for i, st, s in rows], plan.swept,
                          plan.runs, work.interrupted, ranking=ranked, rounds=work.rounds if plan.race else None)


def faults(rows, swept):
    """One line for each fault the summaries show (exit 1)."""
    lines = []
    for _, settings, s in rows:
        where = " (%s)" % sweeps.label(settings, swept) if swept else ""
        if s["parted"]["disagree"]:
            lines.append("%d run(s)%s: the engine's balance disagrees with the table's ledger with no reason "
                         "by design" % (s["parted"]["disagree"], where))
        lpu = s["loss_per_unit"]
        if lpu is not None and lpu["verdict"] == "fault":
            away = ("%.1f standard errors" % abs(lpu["standard_errors"]) if lpu["standard_errors"] is not None
                    else "far")
            lines.append("the table kept %.2f%% of every unit staked%s, %s from the wheel's %s with no "
                         "refused window or unclosed bet: a stake mis-settled or miscounted"
                         % (lpu["value"] * 100, where, away, EDGE_PERCENT))
    return lines


def value_joined(argv, flag):
    """argv with `flag VALUE` as `flag=VALUE`, so that a value that begins
    with "-" (--shard -1/2) is checked as the flag's value, not taken for a flag."""
    argv, joined = list(argv), []
    while argv:
        arg = argv.pop(0)
        if arg == flag and argv:
            arg = "%s=%s" % (flag, argv.pop(0))
        joined.append(arg)
    return joined


def main(argv=None):
    args = parser().parse_args(value_joined(sys.argv[1:] if argv is None else argv, "--shard"))
    try:
        plan = Plan(args)
    except cli.UsageError as error:
        cli.refuse("lab.sh", str(error))
    if args.check_only:
        return cli.EXIT_OK
    for warning in sorted({first_stake.warning(settings) for settings in plan.combinations} - {None}):
        print("lab.sh: warning: " + warning, file=sys.stderr)
    try:
        runner.load_modules(plan.module_dir)
    except ImportError as error:
        print("lab.sh: " + module_paths.load_problem(
            error, "cannot load the engine (%s); build first: tools/setup.sh build"),
              file=sys.stderr)
        return cli.EXIT_RUN_ERROR
    if "--report" in plan.files:
        from . import html_report
        try:
            html_report.check_library()
        except html_report.LibraryMissing as error:
            print("lab.sh: %s" % error, file=sys.stderr)
            return cli.EXIT_RUN_ERROR
    shown = plan.progress or sys.stderr.isatty()
    bar = bars.Progress(plan.runs * len(plan.combinations), sys.stderr, shown,
                        delay=0.0 if plan.progress else 0.3)
    work = sink = model = kept = None
    try:
        # the sizing model works beside the batch, in a process Ctrl-C ends
        model = models.Models(plan.module_dir, plan.combinations)
        if plan.store is not None:
            kept = store.Store(plan.store, store.identity(plan.combinations, plan.swept), len(plan.combinations))
        work, sink = play(plan, bar, kept)
        started = time.monotonic()
        work.run()
        seconds = time.monotonic() - started
        bar.close()
        if work.interrupted:
            model.stop()
        rows, ranked = report(plan, work, model.get if not work.interrupted else model.found_or_interrupted)
        done = sum(t.runs for t in work.tally.tallies)
        played = done if plan.store is None else work.played
        if ranked is None:
            print(text_summary.single(rows[0][1], rows[0][2]))
        else:
            print(text_summary.sweep_table([(st, s) for _, st, s in rows], plan.swept, plan.first, plan.runs,
                                           ranking=ranked, rounds=work.rounds if plan.race else None))
        jobs = min(plan.jobs, plan.runs * len(plan.combinations))
        print("%d runs in %.1f s with %d worker(s), %.0f runs/s"
              % (played, seconds, jobs, played / seconds if seconds > 0 else 0.0))
        if plan.store is not None:
            print("store: %s: %d runs from the store, %d played now" % (plan.store, work.from_store, work.played))
        write_files(plan, rows, ranked, work, sink)
        for flag, path in plan.files.items():
            print("%s: %s" % (flag[2:], path))
    except KeyboardInterrupt:
        bar.close()
        print("lab.sh: interrupted", file=sys.stderr)
        return cli.EXIT_INTERRUPTED
    except BrokenPipeError:
        cli.quiet_closed_pipe()
        return cli.EXIT_OK
    except Exception as error:
        if args.traceback:
            traceback.print_exc()
        print("lab.sh: %s: %s" % (type(error).__name__, error), file=sys.stderr)
        return cli.EXIT_RUN_ERROR
    finally:
        if model is not None:
            model.stop()
        if sink is not None:
            sink.close()
        if kept is not None:
            kept.close()
    sys.stdout.flush()
    if work.interrupted:
        print("lab.sh: interrupted: %d of %d runs finished; the summary is of those"
              % (done, work.total), file=sys.stderr)
        return cli.EXIT_INTERRUPTED
    found = faults(rows, plan.swept)
    for line in found:
        print("lab.sh: %s" % line, file=sys.stderr)
    return cli.EXIT_DISAGREE if found else cli.EXIT_OK


if __name__ == "__main__":
    sys.exit(main())
