"""The lab's per-spin CSV: one line per spin of every run."""
import csv

from .. import spin_log


def write(path, rows, swept):
    """One line per spin of the runs of each rows.Row (spin_log.COLUMNS);
    for a sweep the swept settings of the run come first on each line."""
    with open(path, "w", newline="", encoding="utf-8") as out:
        writer = csv.writer(out)
        writer.writerow(list(swept) + list(spin_log.COLUMNS))
        for row in rows:
            prefix = [getattr(row.settings, field) for field in swept]
            for r in row.runs:
                for line in r.spin_rows or ():
                    writer.writerow(prefix + list(line))
