"""The lab's per-spin CSV: one line per spin of every run."""
import csv

from .. import spin_log, whole_file


def write(path, rows, swept):
    """One line per spin of the runs of each rows.Row (spin_log.COLUMNS);
    for a sweep the swept settings of the run come first on each line. The
    lines go to a temporary file as they are read from the runs' spool, and
    become the file when the last is written (whole_file)."""
    with whole_file.written(path, newline="") as out:
        writer = csv.writer(out)
        writer.writerow(list(swept) + list(spin_log.COLUMNS))
        for row in rows:
            prefix = [getattr(row.settings, field) for field in swept]
            for r in row.runs:
                for line in r.spin_rows or ():
                    writer.writerow(prefix + list(line))
