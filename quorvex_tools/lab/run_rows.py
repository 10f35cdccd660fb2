"""The runs' own rows, for the JSON's list of runs, the per-spin CSV and the
report's balance paths, kept out of memory: each combination's runs are
written as they arrive (in seed order) to a file of its own in a temporary
folder, through a small buffer, and read back when the outputs are written.
The report keeps the balance paths of the first REPORT_RUNS runs of one
combination, and draws its bands and sample of paths from those; a sweep's
report keeps at most REPORT_BUDGET runs in all (kept_per_row), so that its
memory does not grow with the rows.
"""
import json
import os
import shutil
import tempfile

from .. import whole_file

REPORT_RUNS = 1000
REPORT_BUDGET = 20_000
LEAST_PER_ROW = 20  # the sample of paths a row's chart draws


def kept_per_row(count):
    """Runs whose paths the report keeps of each of `count` combinations:
    REPORT_RUNS for up to REPORT_BUDGET / REPORT_RUNS of them, then fewer,
    never below the sample a row's chart draws."""
    return max(LEAST_PER_ROW, min(REPORT_RUNS, REPORT_BUDGET // max(1, count)))

BUFFERED = 200     # runs held per combination before they are written out


class StreamedRuns(list):
    """A list as the json module writes it, whose items are read from the
    spool while it is written (never all in memory)."""

    def __init__(self, count, items):
        super().__init__()
        self.count, self.items = count, items

    def __len__(self):
        return self.count

    def __bool__(self):
        return self.count > 0

    def __iter__(self):
        return self.items()


class SpinRuns:
    """What the CSV writer reads of a run: its per-spin lines."""

    __slots__ = ("spin_rows",)

    def __init__(self, spin_rows):
        self.spin_rows = spin_rows


class RunRows:
    """The sink of Batch (Sinks.rows) for `count` combinations."""

    def __init__(self, count, *, entries=False, spins=False, paths=False):
        self.folder = tempfile.mkdtemp(prefix="quorvex-lab-")
        self.entries, self.spins, self.paths = entries, spins, paths
        self.counts = [0] * count
        self.buffers = {"runs": [[] for _ in range(count)], "spins": [[] for _ in range(count)]}
        self.kept = [[] for _ in range(count)]
        self.keep = kept_per_row(count)

    def __call__(self, index, results):
        for r in results:
            self.counts[index] += 1
            if self.entries:
                self._put("runs", index, json.dumps(r.to_json(), allow_nan=False))
            if self.spins:
                self._put("spins", index, json.dumps(r.spin_rows or []))
            if self.paths and len(self.kept[index]) < self.keep:
                r.spin_rows = None
                self.kept[index].append(r)

    def _file(self, kind, index):
        return os.path.join(self.folder, "%s-%d.jsonl" % (kind, index))

    def _put(self, kind, index, line):
        buffer = self.buffers[kind][index]
        buffer.append(line)
        if len(buffer) >= BUFFERED:
            self._flush(kind, index)

    def _flush(self, kind, index):
        buffer = self.buffers[kind][index]
        if buffer:
            path = self._file(kind, index)
            try:
                with open(path, "a", encoding="utf-8") as out:
                    out.write("\n".join(buffer) + "\n")
            except OSError as error:
                raise whole_file.WriteFailed(path, "the runs kept for the files: %s" % whole_file.reason(error)) from None
            buffer.clear()

    def _lines(self, kind, index):
        self._flush(kind, index)
        path = self._file(kind, index)
        if not os.path.exists(path):
            return
        with open(path, encoding="utf-8") as f:
            for line in f:
                yield json.loads(line)

    def json_runs(self, index):
        """The combination's run entries, for the JSON document."""
        return StreamedRuns(self.counts[index], lambda: self._lines("runs", index))

    def spin_runs(self, index):
        """The combination's runs as the CSV writer reads them."""
        return (SpinRuns(lines) for lines in self._lines("spins", index))

    def close(self):
        shutil.rmtree(self.folder, ignore_errors=True)
