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
import sys

from . import cli
from .lab import faults, merging, parts, text_summary

EXIT_CODES = """\
exit codes:
  0    merged
  1    a fault of the whole study, said in one line on stderr: some run's
       balance disagrees with the table's ledger for no reason by design, a
       spin was settled against the game's rules, or what the table kept of
       each unit staked is beyond the wheel's 1/37 with %s confidence over the
       rows (the shards leave that figure to the merge)
  2    bad usage: a file that is no part of one batch (one line on stderr)
  130  interrupted (Ctrl-C)
""" % faults.LAW_CONFIDENCE


def main(argv=None):
    p = cli.Parser(prog=cli.command_name(cli.MERGE), description=__doc__.split("\n\n")[0], epilog=EXIT_CODES,
                   formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("parts", nargs="+", metavar="PART.json")
    p.add_argument("--json", default=None, metavar="FILE", help="write the merged JSON")
    p.add_argument("--wide", action="store_true",
                   help="every column of a sweep's table, however wide the terminal (a pipe or file gets them all)")
    args = p.parse_args(sys.argv[1:] if argv is None else argv)
    try:
        if args.json is not None:
            cli.parse_output_file(args.json, "--json")
    except cli.UsageError as error:
        cli.refuse(p.prog, str(error))
    # `merge ... | head`: the summary is cut short, the merged file still written
    cli.play_on_when_pipe_closes()
    try:
        merged = merging.merge(args.parts)
    except parts.Unreadable as error:
        cli.refuse(p.prog, "PART.json takes JSON files the lab wrote: %s" % error)
    except (ValueError, KeyError, TypeError, IndexError, AttributeError) as error:
        cli.refuse(p.prog, "PART.json takes parts of one batch: %s" % error)
    print(merging.report(merged, text_summary.table_width(args.wide)))
    if args.json:
        merging.write(merged, args.json)
        print("json: %s" % args.json)
    sys.stdout.flush()
    found = faults.lines(merged.standing.rows, merged.swept)
    for line in found:
        print("%s: %s" % (p.prog, line), file=sys.stderr)
    return cli.EXIT_DISAGREE if found else cli.EXIT_OK


if __name__ == "__main__":
    sys.exit(main())
