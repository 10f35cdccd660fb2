"""The strategy lab: many whole live runs of the engine's Quorvex_Strategy
at the simulated table, in parallel, and what they did to the money.

    lab.sh [settings flags as for play.sh] [--runs N] [--seed S] [--jobs K]
           [--json FILE] [--csv FILE] [--report FILE.html] [--progress]

Run i plays the table seeded S+i, exactly as `play.sh --seed S+i
--no-live-stats` would, with no real waiting. Any of --type, --prog,
--window, --base-unit, --goal and --max-loss may list values separated by
commas (--prog all, --type all: every one): each combination plays the same
seeds and gets one row, best chance of "Won" first.
"""
import argparse
import os
import sys
import time
import traceback

from .. import cli, run_settings
from ..money import engine_amount
from . import batch, outputs, runner, text_summary
from . import progress as bars
from . import summary as summaries
from . import sweep as sweeps

EXIT_CODES = """\
Run i of the batch plays the table seeded S+i (--seed S), exactly as
play.sh --seed S+i --no-live-stats would. Sweeps: --type, --prog, --window,
--base-unit, --goal and --max-loss take comma-separated lists (--type all,
--prog all: every one); every combination plays the same seeds, one row
each, best chance of "Won" first.

exit codes:
  0    every run was played (runs that ended with an error are counted in the
       summary, never as an outcome)
  1    some run's balance disagrees with the table's ledger with no reason by design
  2    bad usage: a flag was refused before anything ran (one line on stderr)
  3    the lab could not play: the engine is not built or failed to load, or the
       report's charting library is not installed
  130  interrupted (Ctrl-C): the summary is of the runs finished so far
"""


def parser():
    p = cli.Parser(prog="lab.sh", description=__doc__.split("\n\n")[0], epilog=EXIT_CODES,
                   formatter_class=argparse.RawDescriptionHelpFormatter)
    run_settings.add_flags(p)
    p.add_argument("--runs", default=str(RUNS), metavar="N",
                   help="runs per combination, at most %d over all combinations (default %d)" % (MOST_RUNS, RUNS))
    p.add_argument("--jobs", default=None, metavar="K",
                   help="worker processes (default: the number of cores, %d)" % batch.default_jobs())
    p.add_argument("--json", default=None, metavar="FILE", help="write the runs and the summary as JSON")
    p.add_argument("--csv", default=None, metavar="FILE", help="write one line per spin of every run")
    p.add_argument("--report", default=None, metavar="FILE.html",
                   help="write a page of charts that opens offline")
    p.add_argument("--progress", action="store_true",
                   help="show the progress bar even when stderr is not a terminal")
    p.add_argument("--module-dir", default=os.environ.get("QV_MODULE_DIR") or runner.DEFAULT_MODULE_DIR,
                   help="folder of the built Quorvex module (default build/python)")
    p.add_argument("--traceback", action="store_true", help="show the whole traceback of a failure")
    p.add_argument("--check-only", action="store_true", help=argparse.SUPPRESS)  # lab.sh, before building
    return p


# Every run's result is kept until the summary is made, about half a
# kilobyte each: a larger batch is played in parts that python -m quorvex_tools.merge joins.
MOST_RUNS = 1_000_000
RUNS = 1000  # runs per combination when --runs is not given


class Plan:
    """Everything a batch needs, checked before anything runs."""

    def __init__(self, args):
        self.runs = run_settings.parse_whole(args.runs, "--runs", 1, MOST_RUNS)
        self.jobs = (batch.default_jobs() if args.jobs is None
                     else run_settings.parse_whole(args.jobs, "--jobs", 1))
        self.swept, self.combinations = sweeps.combinations(args)
        if self.runs * len(self.combinations) > MOST_RUNS:
            raise cli.UsageError("--runs", "at most %d runs in one batch (here %d runs of each of %d combinations; "
                                 "play parts and join them with python -m quorvex_tools.merge)"
                                 % (MOST_RUNS, self.runs, len(self.combinations)), args.runs)
        self.first = self.combinations[0].seed
        last = self.first + self.runs - 1
        if last > run_settings.SEED_RANGE[1]:
            # every run must be one that ./play.sh --seed can replay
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
        self.progress = args.progress
        self.module_dir = args.module_dir


def model_chance(module_dir, settings):
    """The sizing model's exact chance of the goal for the same amounts."""
    try:
        import _quorvex_sizing  # beside Quorvex, which the lab has loaded from module_dir
    except ImportError as error:
        return {"none": "the sizing helper is not built (%s)" % error}
    money = engine_amount
    try:
        return {"chance": _quorvex_sizing.exact_chance(money(settings.base_unit), money(settings.balance),
                                                       money(settings.goal), money(settings.max_loss))}
    except (ValueError, OverflowError) as error:
        return {"none": str(error)}


def play(plan):
    total = plan.runs * len(plan.combinations)
    jobs = min(plan.jobs, total)
    shown = plan.progress or sys.stderr.isatty()
    bar = bars.Progress(total, sys.stderr, shown, delay=0.0 if plan.progress else 0.3)
    work = batch.Batch(plan.combinations, plan.first, plan.runs, jobs=jobs, module_dir=plan.module_dir,
                       keep_path="--report" in plan.files, keep_rows="--csv" in plan.files, progress=bar)
    started = time.monotonic()
    results = work.run()
    bar.close()
    return work, results, time.monotonic() - started, jobs


def report(plan, results):
    rows = []
    for settings, found in zip(plan.combinations, results):
        rows.append((settings, summaries.summarize(settings, found, model_chance(plan.module_dir, settings)),
                     found))
    return summaries.best_first(rows)


def write_files(plan, rows, interrupted):
    if "--json" in plan.files:
        outputs.write_json(plan.files["--json"], outputs.json_document(rows, plan.runs, plan.swept, plan.combinations))
    if "--csv" in plan.files:
        outputs.write_csv(plan.files["--csv"], rows, plan.swept)
    if "--report" in plan.files:
        from . import html_report
        html_report.write(plan.files["--report"], rows, plan.swept, plan.runs, interrupted)


def main(argv=None):
    args = parser().parse_args(sys.argv[1:] if argv is None else argv)
    try:
        plan = Plan(args)
    except cli.UsageError as error:
        cli.refuse("lab.sh", str(error))
    if args.check_only:
        return cli.EXIT_OK
    try:
        runner.load_modules(plan.module_dir)
    except ImportError as error:
        print("lab.sh: cannot load the engine (%s); build first: tools/setup.sh build" % error,
              file=sys.stderr)
        return cli.EXIT_RUN_ERROR
    if "--report" in plan.files:
        from . import html_report
        try:
            html_report.check_library()
        except html_report.LibraryMissing as error:
            print("lab.sh: %s" % error, file=sys.stderr)
            return cli.EXIT_RUN_ERROR
    try:
        work, results, seconds, jobs = play(plan)
        rows = report(plan, results)
        done = sum(len(found) for found in results)
        if len(rows) == 1 and not plan.swept:
            print(text_summary.single(rows[0][0], rows[0][1]))
        else:
            print(text_summary.sweep_table([(st, s) for st, s, _ in rows], plan.swept, plan.first, plan.runs))
        print("%d runs in %.1f s with %d worker(s), %.0f runs/s"
              % (done, seconds, jobs, done / seconds if seconds > 0 else 0.0))
        write_files(plan, rows, work.interrupted)
        for flag, path in plan.files.items():
            print("%s: %s" % (flag[2:], path))
    except KeyboardInterrupt:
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
    sys.stdout.flush()
    if work.interrupted:
        print("lab.sh: interrupted: %d of %d runs finished; the summary is of those"
              % (done, plan.runs * len(plan.combinations)), file=sys.stderr)
        return cli.EXIT_INTERRUPTED
    if any(s["parted"]["disagree"] for _, s, _ in rows):
        return cli.EXIT_DISAGREE
    return cli.EXIT_OK


if __name__ == "__main__":
    sys.exit(main())
