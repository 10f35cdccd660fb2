"""The lab's command line: its flags, their help and exit codes, and the
Plan made of them (the command, __main__.py, and the cluster's race both
read the lab's flags through here)."""
import argparse

from .. import cli, module_paths, run_settings
from . import batch, study
from . import plan as plans
from . import faults

DESCRIPTION = """\
The strategy lab: many whole live runs of the engine's strategy at the
simulated table, in parallel, and what they did to the money."""

EXIT_CODES = """\
Run i of the batch plays the table seeded S+i (--seed S), exactly as
play.sh --seed S+i --no-live-stats would. Sweeps: --type, --prog, --window,
--base-unit, --goal and --max-loss take comma-separated lists (--type all,
--prog all: every one); every combination plays the same seeds, one row
each. --rank orders them by the chance of "Won" (won) or the mean final
gain (gain); each row's difference from the top row has a 95%% interval
from the seeds they share, and rows whose interval holds 0 tie with it.
--race plays the seeds in %d rounds and stops playing, after each round,
the rows that another row beats, with intervals that hold at every round
at once (betting confidence sequences for bounded values, Waudby-Smith and
Ramdas 2023, bounded by the empirical-Bernstein inequality of Howard et
al. 2021), corrected for every pair of the rows raced. The top row of a sweep is
the best of many, so its figures are optimistic: --confirm N replays it
and the rows tied with it on the N seeds after the study's, and shows
those figures beside the study's.

exit codes:
  0    every run was played (runs that ended with an error are counted in the
       summary, never as an outcome)
  1    a fault, said in one line on stderr: some run's balance disagrees with
       the table's ledger with no reason by design, a spin was settled against
       the game's rules, or (not for a shard: the merge judges the whole) what
       the table kept of each unit staked is beyond the wheel's 1/37 with
       %s confidence over the rows, with no refused window and no unclosed bet
       to explain it
  2    bad usage: a flag was refused before anything ran (one line on stderr)
  3    the lab could not play: the engine or the lab's native table (_quorvex_lab)
       is not built or failed to load, the report's charting library is not
       installed, or a worker process failed
%s%s  130  interrupted (Ctrl-C): the summary is of the runs finished so far
With --store, the chunks of runs finished before a failure or Ctrl-C are
kept, and the same command goes on from them.
""" % (batch.RACE_ROUNDS, faults.LAW_CONFIDENCE, cli.WRITE_FAILED_HELP, cli.FAULT_HELP)


def parser():
    p = cli.Parser(prog=study.name(), description=DESCRIPTION, epilog=EXIT_CODES,
                   formatter_class=argparse.RawDescriptionHelpFormatter)
    run_settings.add_flags(p)
    p.add_argument("--runs", default=str(plans.RUNS), metavar="N", help="runs per combination (default %d)" % plans.RUNS)
    p.add_argument("--jobs", default=None, metavar="K",
                   help="worker processes (default: the number of cores, %d; at most %d per core)"
                   % (batch.default_jobs(), batch.JOBS_PER_CORE))
    p.add_argument("--rank", default="won", metavar="won|gain",
                   help="order a sweep's rows by the chance of \"Won\" (won, the default) or the mean final gain")
    p.add_argument("--race", action="store_true",
                   help="play a sweep in rounds, no longer playing the rows found worse than the top one")
    p.add_argument("--confirm", default=None, metavar="N",
                   help="replay a sweep's top row and the rows tied with it on N fresh seeds after the study's")
    p.add_argument("--shard", default=None, metavar="K/N",
                   help="play only the K-th of N equal seed ranges of the batch, for python -m quorvex_tools.merge")
    p.add_argument("--store", default=None, metavar="FILE.db",
                   help="keep each finished chunk of runs in this SQLite file; run again to go on where it stopped")
    p.add_argument("--json", default=None, metavar="FILE",
                   help="write the summaries as JSON, with the sums a merge joins (about 5 kB a row and 60 bytes "
                        "for each pair of rows)")
    p.add_argument("--json-runs", action="store_true",
                   help="with --json: every run's record too (about 0.4 kB a run), in place of the sums")
    p.add_argument("--csv", default=None, metavar="FILE", help="write one line per spin of every run")
    p.add_argument("--report", default=None, metavar="FILE.html",
                   help="write a page of charts that opens offline")
    p.add_argument("--simulator", default=None, metavar="native|stand-in",
                   help="the table that plays the runs: native (the default), the engine's own decisions against "
                        "the native table, a chunk of runs per call; or stand-in, the engine's Quorvex_Strategy at "
                        "the Python stand-in table of host/, as play.sh plays it (about 40 times slower), to "
                        "cross-check: both play every run alike (with RULVANTA_MAX_BETS set, the stand-in, "
                        "which alone reads it)")
    p.add_argument("--wide", action="store_true",
                   help="every column of a sweep's table, however wide the terminal (a pipe or file gets them all)")
    p.add_argument("--progress", action="store_true",
                   help="show the progress bar even when stderr is not a terminal")
    module_paths.add_module_dir_flag(p)
    p.add_argument("--traceback", action="store_true", help="show the whole traceback of a failure")
    p.add_argument("--check-only", action="store_true", help=argparse.SUPPRESS)  # lab.sh, before building
    return p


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


def parsed(argv):
    """The lab's flags as parsed (argparse refuses what it cannot parse)."""
    return parser().parse_args(value_joined(argv, "--shard"))


def plan_of(args):
    """The Plan of parsed flags (cli.UsageError naming the flag at fault)."""
    return plans.build(args, runs=args.runs, jobs=args.jobs, rank=args.rank, race=args.race, shard=args.shard,
                       store=args.store, files={flag: getattr(args, flag[2:]) for flag in plans.OUTPUT_FLAGS},
                       progress=args.progress, module_dir=module_paths.module_dir_of(args), confirm=args.confirm,
                       simulator=args.simulator, json_runs=args.json_runs, wide=args.wide)
