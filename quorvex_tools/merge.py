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

import os
import sys

from . import cli
from .lab import merging


def main(argv=None):
    p = cli.Parser(prog=cli.command_name(cli.MERGE), description=__doc__.split("\n\n")[0])
    p.add_argument("parts", nargs="+", metavar="PART.json")
    p.add_argument("--json", default=None, metavar="FILE", help="write the merged JSON")
    args = p.parse_args(sys.argv[1:] if argv is None else argv)
    try:
        for path in args.parts:
            if not os.path.isfile(path):
                raise cli.UsageError("PART.json", "JSON files the lab wrote", path)
        if args.json is not None:
            cli.parse_output_file(args.json, "--json")
    except cli.UsageError as error:
        cli.refuse(p.prog, str(error))
    try:
        merged = merging.merge(args.parts)
    except OSError as error:
        cli.refuse(p.prog, "PART.json takes JSON files the lab wrote that can be read: %s" % error)
    except (ValueError, KeyError, TypeError, IndexError, AttributeError) as error:
        cli.refuse(p.prog, "PART.json takes parts of one batch: %s" % error)
    print(merging.report(merged))
    if args.json:
        merging.write(merged, args.json)
        print("json: %s" % args.json)
    return cli.EXIT_OK


if __name__ == "__main__":
    sys.exit(main())
