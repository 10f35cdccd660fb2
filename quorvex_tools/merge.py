"""Merges the JSON of lab batches that played parts of one batch (the same
settings, or the same sweep, at seed ranges that do not overlap) into the
JSON and the summary the whole batch would have given.

    python -m quorvex_tools.merge PART.json [PART.json ...] [--json FILE]

Every summary figure is made again from the runs, which carry their seeds
and everything the summary counts, so the merge is exact.
"""
import json
import os
import sys

from . import cli, run_settings
from .lab import outputs, text_summary
from .lab.run_result import RunResult
from .lab import summary as summaries
from .money import to_cents as cents


def settings_of(values):
    values = {k: v for k, v in values.items() if k != "runs"}
    values["chips"] = tuple(values["chips"])
    return run_settings.RunSettings(**values)


def key(values):
    return json.dumps({k: v for k, v in values.items() if k not in ("seed", "runs")}, sort_keys=True)


def read_parts(paths):
    """{settings key: [index, settings values, model, [entries]]}, and the swept fields."""
    merged, swept = {}, None
    for path in paths:
        with open(path, encoding="utf-8") as f:
            document = json.load(f)
        entries = document.get("combinations", [document])
        part_swept = document.get("swept", [])
        if swept is not None and part_swept != swept:
            raise ValueError("%s sweeps %s, the first part %s" % (path, part_swept, swept))
        swept = part_swept
        for entry in entries:
            found = merged.setdefault(key(entry["settings"]), [entry.get("combination", 0), entry["settings"],
                                                               entry["summary"]["model"], []])
            found[3].extend(entry["runs"])
    if len(set(len(m[3]) for m in merged.values())) > 1:
        raise ValueError("the parts do not hold the same runs of every combination")
    return merged, swept


def merge(paths):
    merged, swept = read_parts(paths)
    rows, order = [], []
    for index, values, model, entries in sorted(merged.values(), key=lambda m: m[0]):
        results = sorted((RunResult.from_json(e) for e in entries), key=lambda r: r.seed)
        seeds = [r.seed for r in results]
        if len(set(seeds)) != len(seeds):
            raise ValueError("a seed was played in more than one part")
        settings = settings_of(dict(values, seed=seeds[0]))
        order.append(settings)
        rows.append((settings, summaries.summarize(settings, results, model), results))
    runs = len(rows[0][2])
    return summaries.best_first(rows), swept, runs, order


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
        rows, swept, runs, order = merge(args.parts)
    except (ValueError, KeyError, TypeError) as error:
        cli.refuse("merge", "PART.json takes parts of one batch: %s" % error)
    if len(rows) == 1 and not swept:
        print(text_summary.single(rows[0][0], rows[0][1]))
    else:
        print(text_summary.sweep_table([(st, s) for st, s, _ in rows], swept, order[0].seed, runs))
    if args.json:
        outputs.write_json(args.json, outputs.json_document(rows, runs, swept, order))
        print("json: %s" % args.json)
    return cli.EXIT_OK


if __name__ == "__main__":
    sys.exit(main())
