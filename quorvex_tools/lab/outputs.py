"""The lab's files: the JSON of the runs and summaries, the per-spin CSV."""
import csv
import json

from .. import spin_log
from .run_rows import StreamedRuns


def combination_entry(settings, runs, summary, results):
    values = settings.as_dict()
    values["runs"] = runs
    # the lab streams its runs from where it put them as they arrived
    entries = results if isinstance(results, StreamedRuns) else [run_entry(r) for r in results]
    return {"settings": values, "summary": summary, "runs": entries}


def run_entry(r):
    return r.to_json()


def json_document(rows, runs, swept, combinations):
    """rows: (settings, summary, results), best first for a sweep;
    `combinations`: the settings in the order the flags list them."""
    entries = [combination_entry(st, runs, s, results) for st, s, results in rows]
    if len(entries) == 1 and not swept:
        return entries[0]
    for (settings, _, _), entry in zip(rows, entries):
        entry["combination"] = combinations.index(settings)
    return {"swept": list(swept), "combinations": entries}


def write_json(path, document):
    with open(path, "w", encoding="utf-8") as out:
        json.dump(document, out, indent=1, allow_nan=False)
        out.write("\n")


def write_csv(path, rows, swept):
    """One line per spin of every run (spin_log.COLUMNS); for a sweep the
    swept settings of the run come first on each line."""
    with open(path, "w", newline="", encoding="utf-8") as out:
        writer = csv.writer(out)
        writer.writerow(list(swept) + list(spin_log.COLUMNS))
        for settings, _, results in rows:
            prefix = [getattr(settings, field) for field in swept]
            for r in results:
                for line in r.spin_rows or ():
                    writer.writerow(prefix + list(line))
