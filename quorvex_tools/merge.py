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
from .lab import outputs, parts as lab_parts, ranking, text_summary


def merge(paths):
    """(rows best first: (settings, summary, runs or None), swept, runs per
    combination, the settings in the flags' order, the sweep's ranking or
    None, the joined BatchPart)."""
    joined = lab_parts.join([lab_parts.read(path) for path in paths])
    models = dict(enumerate(joined.models))
    index_of = {id(st): i for i, st in enumerate(joined.combinations)}
    by = (joined.ranking or {}).get("by", "won")
    rows, ranked = ranking.ranked(joined.combinations, joined.swept, joined.tally, by,
                                  lambda st: models[index_of[id(st)]])
    runs = joined.tally.tallies[0].runs
    rows = [(st, s, joined.runs[i] if joined.runs is not None else None) for i, st, s in rows]
    return rows, joined.swept, runs, joined.combinations, ranked, joined


def main(argv=None):
    p = cli.Parser(prog="merge", description=__doc__.split("\n\n")[0])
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
        cli.refuse("merge", str(error))
    try:
        rows, swept, runs, order, ranked, joined = merge(args.parts)
    except OSError as error:
        cli.refuse("merge", "PART.json takes JSON files the lab wrote that can be read: %s" % error)
    except (ValueError, KeyError, TypeError, IndexError, AttributeError) as error:
        cli.refuse("merge", "PART.json takes parts of one batch: %s" % error)
    if len(rows) == 1 and not swept:
        print(text_summary.single(rows[0][0], rows[0][1]))
    else:
        print(text_summary.sweep_table([(st, s) for st, s, _ in rows], swept, order[0].seed, runs, ranking=ranked))
    if args.json:
        document = outputs.json_document([(st, s, found or []) for st, s, found in rows], runs, swept, order)
        if ranked is not None:
            document["ranking"] = ranked
        if joined.runs is None:  # some part had no runs: the joined file carries the sums instead
            lab_parts.carrying_part(document, joined.tally, with_runs=False)
        outputs.write_json(args.json, document)
        print("json: %s" % args.json)
    return cli.EXIT_OK


if __name__ == "__main__":
    sys.exit(main())
