"""Merges the JSON of lab batches that played parts of one batch (the same
settings, or the same sweep, at seed ranges that do not overlap: the shards
of --shard K/N, or batches at --seed S+k*N --runs N) into the JSON and the
summary the whole batch would have given.

    python -m quorvex_tools.merge PART.json [PART.json ...] [--json FILE]

Every summary figure is made again from the parts' mergeable sums (or, in a
file without them, from its runs, which carry their seeds and everything the
summary counts), so the merge is exact and the order of the parts does not
matter.
"""
from .command_start import started

started(__name__)  # first: a Ctrl-C while the rest is imported ends in one line

import argparse
import os
import sys
import traceback

from . import cli, whole_file
from .lab import faults, merging, parts, text_summary

EXIT_CODES = """\
exit codes:
  0    the parts were merged (and the merged JSON written)
  1    a fault of the whole study, said in one line on stderr: some run's
       balance disagrees with the table's ledger for no reason by design, a
       spin was settled against the game's rules, or what the table kept of
       each unit staked is beyond the wheel's 1/37 with %s confidence over the
       rows (the shards leave that figure to the merge)
  2    bad usage: a flag refused, an output that is one of the parts, or
       parts that are not the lab's files of one batch (one line on stderr
       naming the file and what is wrong)
%s%s  130  interrupted (Ctrl-C): no file written (an earlier one is kept)
""" % (faults.LAW_CONFIDENCE, cli.WRITE_FAILED_HELP, cli.FAULT_HELP)


def output_among_inputs(output, inputs):
    """The input that is the output file itself (the same file under any
    name, where both exist), else None: the merge would overwrite a part."""
    for path in inputs:
        try:
            if os.path.samefile(path, output):
                return path
        except OSError:  # one of them is missing: it is no file the other names
            continue
    return None


def main(argv=None):
    p = cli.Parser(prog=cli.command_name(cli.MERGE), description=__doc__.split("\n\n")[0], epilog=EXIT_CODES,
                   formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("parts", nargs="+", metavar="PART.json")
    p.add_argument("--json", default=None, metavar="FILE", help="write the merged JSON")
    p.add_argument("--wide", action="store_true",
                   help="every column of a sweep's table, however wide the terminal (a pipe or file gets them all)")
    p.add_argument("--traceback", action="store_true", help="show the whole traceback of a fault")
    args = p.parse_args(sys.argv[1:] if argv is None else argv)
    try:
        if args.json is not None:
            output = cli.parse_output_file(args.json, "--json")
            same = output_among_inputs(output, args.parts)
            if same is not None:
                raise cli.UsageError("--json", "a file that is none of the parts (%s is one)" % same, args.json)
    except cli.UsageError as error:
        cli.refuse(p.prog, str(error))
    # `merge ... | head`: the summary is cut short, the merged file still written
    cli.play_on_when_pipe_closes()
    merged = None
    try:
        try:
            merged = merging.merge(args.parts)
        except parts.Unreadable as error:
            cli.refuse(p.prog, "PART.json takes JSON files the lab wrote: %s" % error)
        except parts.Mismatch as error:
            cli.refuse(p.prog, "PART.json takes parts of one batch: %s" % error)
        print(merging.report(merged, text_summary.table_width(args.wide)))
        if args.json:
            merging.write(merged, args.json)
            print("json: %s" % args.json)
        sys.stdout.flush()
        found = faults.lines(merged.standing.rows, merged.swept)
    except KeyboardInterrupt:
        said = "interrupted: nothing was merged" if merged is None else "interrupted after the merge"
        if args.json:
            said += ", %s not written" % args.json
        print("%s: %s" % (p.prog, said), file=sys.stderr)
        return cli.EXIT_INTERRUPTED
    except whole_file.WriteFailed as error:
        print("%s: %s" % (p.prog, error), file=sys.stderr)
        return cli.EXIT_WRITE_FAILED
    except Exception as error:
        if args.traceback:
            traceback.print_exc()
        print("%s: a fault of the merge: %s: %s" % (p.prog, type(error).__name__, error), file=sys.stderr)
        return cli.EXIT_FAULT
    for line in found:
        print("%s: %s" % (p.prog, line), file=sys.stderr)
    return cli.EXIT_DISAGREE if found else cli.EXIT_OK


if __name__ == "__main__":
    sys.exit(main())
