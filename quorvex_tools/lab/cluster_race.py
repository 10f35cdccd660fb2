"""A raced lab study on a Slurm cluster, round by round: each round is a job
array of shards, each playing its share of the round's seeds at the rows
still in the race, then a small job that joins the round's parts, decides
which rows go on (race_rounds.Race with the lab's own rule, from the tallies
of the finished rounds only) and submits the next round; after the last it
writes the study's document and summary, those of a local `--race --store`.

    python -m quorvex_tools.lab.cluster_race start --dir STUDY --shards N --python PATH --module-dir DIR
                                             [--cpus C] [--partition P] -- LAB FLAGS
    python -m quorvex_tools.lab.cluster_race shard STUDY ROUND K
    python -m quorvex_tools.lab.cluster_race decide STUDY ROUND

submit.sh runs `start` when the lab's flags hold --race; the jobs of
slurm/race_shard.sbatch and slurm/race_round.sbatch run the other two.
What the study's folder holds: slurm_race.py.

Exit codes: 0 done; 2 bad usage (one line on stderr naming the flag);
3 a step failed (one line: a part missing or not of this round, sbatch
refused, the engine failed); 4 a file could not be written (one line naming
it and why; an earlier file of that name is kept); 130 interrupted.
"""
from ..command_start import started

started(__name__)  # first: a Ctrl-C while the rest is imported ends in one line

import argparse  # noqa: E402
import os  # noqa: E402
import sys  # noqa: E402

from .. import cli, whole_file  # noqa: E402
from . import batch  # noqa: E402
from .slurm_race import NAME, RaceStudy, StepFailed, decide, play_shard, start  # noqa: E402


def parser():
    p = cli.Parser(prog=NAME, description=__doc__.split("\n\n")[0], epilog=__doc__.split("\n\n", 1)[1],
                   formatter_class=argparse.RawDescriptionHelpFormatter)
    steps = p.add_subparsers(dest="step", required=True)
    s = steps.add_parser("start")
    s.add_argument("--dir", required=True)
    s.add_argument("--shards", required=True, type=int)
    s.add_argument("--cpus", type=int, default=1)
    s.add_argument("--python", required=True)
    s.add_argument("--module-dir", required=True)
    s.add_argument("--partition", default="")
    s.add_argument("flags", nargs=argparse.REMAINDER)
    for name in ("shard", "decide"):
        step = steps.add_parser(name)
        step.add_argument("study")
        step.add_argument("round", type=int)
        if name == "shard":
            step.add_argument("k", type=int)
    return p


def main(argv=None):
    args = parser().parse_args(sys.argv[1:] if argv is None else argv)
    try:
        if args.step == "start":
            for flag, value in (("--shards", args.shards), ("--cpus", args.cpus)):
                if value < 1:
                    raise cli.UsageError(flag, "a whole number of at least 1", str(value))
            flags = args.flags[1:] if args.flags[:1] == ["--"] else args.flags
            race_study, count, array, decision = start(args.dir, args.shards, args.cpus, args.python,
                                                       args.module_dir, args.partition, flags)
            print("race:   %d rounds of %d shards; round 1: job %s (shards), job %s (its decision, which "
                  "submits the next round)" % (count, race_study.shards, array, decision))
            print("rounds: %s lists each round's jobs" % race_study.path("jobs.txt"))
            print("result: %s and %s once the last round is decided; logs in %s"
                  % (os.path.join(race_study.folder, "summary.txt"), os.path.join(race_study.folder, "all.json"),
                     os.path.join(race_study.folder, "logs")))
            return cli.EXIT_OK
        race_study = RaceStudy.load(args.study)
        if args.step == "shard":
            if not play_shard(race_study, args.round, args.k):
                print("%s: interrupted: round %d shard %d wrote no part" % (NAME, args.round, args.k),
                      file=sys.stderr)
                return cli.EXIT_INTERRUPTED
        else:
            decide(race_study, args.round)
        return cli.EXIT_OK
    except cli.UsageError as error:
        # `start` is what submit.sh runs for a race: its refusals are submit.sh's
        cli.refuse("submit.sh" if args.step == "start" else NAME, str(error))
    except KeyboardInterrupt:
        print("%s: interrupted" % NAME, file=sys.stderr)
        return cli.EXIT_INTERRUPTED
    except (StepFailed, batch.WorkerFailed) as error:
        print("%s: %s" % (NAME, error), file=sys.stderr)
        return cli.EXIT_RUN_ERROR
    except whole_file.WriteFailed as error:
        print("%s: %s" % (NAME, error), file=sys.stderr)
        return cli.EXIT_WRITE_FAILED


if __name__ == "__main__":
    sys.exit(main())
