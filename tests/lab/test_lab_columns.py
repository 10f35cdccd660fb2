"""A sweep's table fits the terminal: the columns the same on every row
become one line under it, the least kept columns go until it fits (the
settings and the answer's figures last), and a pipe or --wide gets every
column; a lab run in a terminal of 100 columns keeps its table to them."""
import io
import os
import subprocess
import unittest
from unittest import mock

from tests.support import lab_support
from tests.support.lab_records import sweep_rows

from quorvex_tools.lab import columns, text_summary

SWEPT = ["window"]


def headings(found):
    return [c.heading for c in found]


class Fit(unittest.TestCase):
    def setUp(self):
        self.rows = sweep_rows([(6, 77, 0.0, 0.0, 0.0, False), (3, 75, -0.02, -0.04, 0.001, True),
                                (9, 60, -0.17, -0.2, -0.1, False)])
        self.columns = columns.sweep_columns(self.rows, SWEPT)

    def test_how_the_columns_are_laid_out_by_width(self):
        full = columns.line_width(self.columns, self.rows)
        same = [("Tied", "0.00%"), ("Table Limit", "0.00%"), ("worst", "-50.00"),
                ("kept, 95% interval", "2.71% [2.60%, 2.82%]"), ("errors", "0"), ("model", "75.83%")]
        folded = [h for h in headings(self.columns) if h not in dict(same)]
        cases = [  # width, the headings shown, the headings left to --wide
            (None, headings(self.columns), []),
            (full, folded, []),
            (100, folded, []),
            # the other outcomes go first, then the gain and the interval, the figure ranked by and vs top last
            (80, ["window", "tie", "Won", "95% interval", "vs top, 95% interval"], ["Lost", "mean gain, 95% interval"]),
            (60, ["window", "tie", "Won", "vs top, 95% interval"], ["95% interval", "Lost", "mean gain, 95% interval"]),
            # narrower than the settings and the marks: the settings stay
            (10, ["window"], ["tie", "Won", "95% interval", "Lost", "mean gain, 95% interval", "vs top, 95% interval"]),
        ]
        for width, shown, hidden in cases:
            with self.subTest(width=width):
                layout = columns.fit(self.columns, self.rows, width)
                self.assertEqual(headings(layout.shown), shown)
                self.assertEqual(layout.hidden, hidden)
                self.assertEqual(layout.same, [] if width is None else same)
                if width is not None and width >= 60:
                    self.assertLessEqual(columns.line_width(layout.shown, self.rows), width)

    def test_one_row_folds_nothing(self):
        layout = columns.fit(self.columns, self.rows[:1], 1000)
        self.assertEqual((layout.same, layout.hidden), ([], []))

    def test_the_table_in_a_width(self):
        lines = text_summary.sweep_table(self.rows, SWEPT, 7, 100, width=80).splitlines()
        start = lines.index("") + 1
        table = lines[start:start + 4]
        self.assertTrue(all(len(line) <= 80 for line in table), table)
        self.assertIn("on every row: Tied 0.00%; Table Limit 0.00%; worst -50.00; kept, 95% interval 2.71% [2.60%, "
                      "2.82%]; errors 0; model 75.83%", lines)
        left = next(line for line in lines if line.startswith("left out to fit: "))
        self.assertTrue(left.endswith(" (--wide shows them)"), left)
        # what a column means only for the columns there, in the table or in the line under it
        self.assertTrue(any(line.startswith("model: ") for line in lines))
        self.assertFalse(any(line.startswith("mean gain: ") for line in lines))
        wider = text_summary.sweep_table(self.rows, SWEPT, 7, 100, width=100).splitlines()
        self.assertTrue(any(line.startswith("mean gain: ") for line in wider))


class Width(unittest.TestCase):
    def test_the_terminal_a_pipe_and_wide(self):
        class Terminal(io.StringIO):
            def isatty(self):
                return True

        with mock.patch.dict(os.environ, {"COLUMNS": "77"}):
            cases = [(Terminal(), False, 77), (Terminal(), True, None), (io.StringIO(), False, None)]
            for stream, wide, width in cases:
                with self.subTest(terminal=stream.isatty(), wide=wide):
                    self.assertEqual(text_summary.table_width(wide, stream), width)

    def test_a_study_in_a_terminal_of_100_columns(self):
        flags = ["--runs", 40, "--window", "2,6", "--goal", "10,20", "--jobs", 2]
        pipe = lab_support.lab(*flags)
        self.assertEqual(pipe.returncode, 0, pipe.stderr)
        lines = pipe.stdout.splitlines()
        start = lines.index("") + 1
        self.assertGreater(len(lines[start]), 100)          # a pipe holds every column
        self.assertFalse([line for line in lines if line.startswith(("on every row", "left out to fit"))])
        terminal = in_a_terminal(lab_support.lab_command(*flags), 100).splitlines()
        start = terminal.index("") + 1
        self.assertTrue(all(len(line) <= 100 for line in terminal[start:start + 5]), terminal[start:start + 5])
        self.assertTrue(terminal[start + 5].startswith("on every row: "), terminal)
        # the answer is the same whatever the width
        self.assertEqual(terminal[:start], lines[:start])


def in_a_terminal(command, width):
    """What `command` writes to a terminal of `width` columns (its stderr to a pipe)."""
    leader, follower = os.openpty()
    env = dict(lab_support.environment(), COLUMNS=str(width))
    try:
        proc = subprocess.Popen(command, stdout=follower, stderr=subprocess.PIPE, env=env)
    finally:
        os.close(follower)
    chunks = []
    while True:
        try:
            chunk = os.read(leader, 65536)
        except OSError:          # the terminal closed with the last writer
            break
        if not chunk:
            break
        chunks.append(chunk)
    os.close(leader)
    proc.communicate(timeout=300)
    return b"".join(chunks).decode().replace("\r\n", "\n")


if __name__ == "__main__":
    unittest.main()
