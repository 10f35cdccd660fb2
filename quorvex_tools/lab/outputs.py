"""The lab's files: the JSON of the runs and summaries, the per-spin CSV."""
import csv
import json
import os

from ..cli import UsageError
from .. import spin_log
from ..money import from_cents


def check_path(path, flag):
    """Refuses (UsageError) an output path that can't be written, leaving
    nothing behind: a folder, a missing folder, a file or folder the system
    will not let us write (asked by opening it, since permission bits say
    nothing for root or on a file system such as /proc)."""
    accepts = "a file path that can be written"
    if not path or os.path.isdir(path):
        raise UsageError(flag, accepts, path)
    folder = os.path.dirname(os.path.abspath(path))
    if not os.path.isdir(folder):
        raise UsageError(flag, accepts + " (its folder must exist and be writable)", path)
    existed = os.path.exists(path)
    try:
        # append mode neither truncates a file that is there nor changes it
        with open(path, "a", encoding="utf-8"):
            pass
    except OSError:
        raise UsageError(flag, accepts + " (its folder must exist and be writable)", path) from None
    if not existed:
        os.remove(path)
    return path


def run_entry(r):
    """One run as the JSON holds it: the engine's final balance and the
    money the table's ledger left (they part by design where windows were
    refused or bets left unclosed)."""
    return {"seed": r.seed, "outcome": r.outcome, "final_balance": r.final_balance,
            "table_balance": from_cents(r.table_cents), "spins": r.spins,
            "staked": from_cents(r.staked_cents), "max_stake": from_cents(r.max_stake_cents),
            "error": r.error,
            # what else the summary is made of, so that batches of split seed ranges merge exactly
            "lowest_balance": from_cents(r.lowest_cents), "parted": r.parted,
            "refused_windows": r.refused_gates, "unclosed_bets": r.missed_closings}


def combination_entry(settings, runs, summary, results):
    values = settings.as_dict()
    values["runs"] = runs
    return {"settings": values, "summary": summary, "runs": [run_entry(r) for r in results]}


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
