"""The sweep's terminal lines that answer its questions: the verdicts at
the top, the gain and what the wheel kept with their intervals, a dropped
row shown with the comparison that dropped it (never tied), the rows worth
weighing marked, and the replay on fresh seeds beside the study."""
import dataclasses
import unittest

from tests.support.lab_records import summary, sweep_rows
from tests.support.lab_text import cell, line_with, lines_of

from quorvex_tools.lab import text_summary
from quorvex_tools.lab.ranking_record import Comparison, Confirmed, ConfirmedRow, Race, Ranking


def text(rows, **kw):
    return lines_of(text_summary.sweep_table(rows, ["window"], 7, 100, **kw))


def with_gain_interval(rows, low, high):
    return [dataclasses.replace(row, summary=dataclasses.replace(
        row.summary, final_gain=dataclasses.replace(row.summary.final_gain, low=low, high=high))) for row in rows]


def on_frontier(row):
    return dataclasses.replace(row, rank=dataclasses.replace(row.rank, on_frontier=True))


class Lines(unittest.TestCase):
    def test_the_answer_comes_first_and_says_only_what_tells(self):
        three = [(6, 77, 0.0, 0.0, 0.0, False), (3, 60, -0.17, -0.2, -0.1, False), (9, 50, -0.27, -0.3, -0.2, False)]
        cases = [  # the rows on the frontier (by window), the answer's lines after the pick
            ((), ["on fresh seeds expect less: the best of 3 rows looks better than it is; --confirm 2000 measures it",
                  "none beats the wheel: no row's table kept less than the wheel's 2.70% of every unit staked "
                  "(95%, corrected for 3 rows)"]),
            # the frontier only the pick, or every row: nothing to weigh beyond the pick
            ((6,), None),
            ((6, 3, 9), None),
            ((6, 3), 'worth weighing: 2 of the 3 rows, which no other beats on both the chance of "Won" and the mean '
                     'gain: window 6; window 3'),
        ]
        for front, after in cases:
            with self.subTest(frontier=front):
                rows = [on_frontier(row) if row.settings.window in front else row for row in sweep_rows(three)]
                lines = text(rows)
                blank = lines.index("")
                self.assertEqual(lines[1], 'pick window 6: 77.00% chance of "Won"; every other row is worse with '
                                           '95% confidence')
                answer = lines[2:blank]
                if isinstance(after, list):
                    self.assertEqual(answer, after)
                elif after is None:
                    self.assertFalse([line for line in answer if line.startswith("worth weighing")], answer)
                else:
                    self.assertEqual(answer[-1], after)
                self.assertTrue(lines[blank + 1].startswith("window "))

    def test_intervals_of_the_gain_and_of_what_was_kept(self):
        cases = [  # gain low, high, the gain's cell
            (-2.5, 0.75, "-1.00 [-2.50, 0.75]"),
            (-1.0, -1.0, "-1.00 [-1.00, -1.00]"),
        ]
        for low, high, shown in cases:
            with self.subTest(shown=shown):
                rows = with_gain_interval(sweep_rows([(6, 77, 0.0, 0.0, 0.0, False),
                                                      (3, 60, 0.0, -0.2, -0.1, False)]), low, high)
                lines = text(rows)
                self.assertEqual(cell(lines, "6 ", "mean gain, 95% interval"), shown)
                self.assertEqual(cell(lines, "6 ", "kept, 95% interval"), "2.71% [2.60%, 2.82%]")

    def test_a_dropped_row_shows_what_dropped_it(self):
        race = [Race(None, 100, None), Race(None, 100, None),
                Race(2, 20, Comparison(round=2, against="window 3", diff=-0.25, low=-0.4, high=-0.1)),
                Race(1, 10, None)]
        rows = sweep_rows([(6, 77, 0.0, 0.0, 0.0, False), (3, 75, -0.02, -0.04, 0.001, True),
                           (9, 50, -0.27, -0.3, 0.01, False), (4, 30, -0.47, -0.5, -0.4, False)], race=race)
        lines = text(rows, rounds=[{}, {}, {}])
        cases = [  # row, tie mark, vs top, dropped
            ("6 ", "", "top", "-"),
            ("3 ", "=", "-2.00% [-4.00%, +0.10%]", "-"),
            ("9 ", "", "-", "round 2: -25.00% [-40.00%, -10.00%] vs window 3"),
            ("4 ", "", "-", "round 1"),
        ]
        for start, mark, versus, dropped in cases:
            with self.subTest(row=start):
                self.assertEqual(cell(lines, start, "tie"), mark)
                self.assertEqual(cell(lines, start, "vs top, 95% interval"), versus)
                self.assertEqual(cell(lines, start, "dropped"), dropped)

    def test_the_rows_worth_weighing_are_marked(self):
        rows = sweep_rows([(6, 77, 0.0, 0.0, 0.0, False), (3, 60, -0.17, -0.2, -0.1, False)])
        self.assertNotIn("frontier", line_with(text(rows), "window "))
        rows[1] = on_frontier(rows[1])          # rows[1] is window 6 (given out of order)
        lines = text(rows)
        self.assertEqual([cell(lines, start, "frontier") for start in ("6 ", "3 ")], ["*", ""])
        self.assertIn('frontier *: no other row is better on both the chance of "Won" and the mean gain', lines)

    def test_the_replay_beside_the_study(self):
        rows = sweep_rows([(6, 77, 0.0, 0.0, 0.0, False), (3, 76, -0.01, -0.03, 0.01, True)])
        fresh = summary(outcomes={"Won": 140, "Lost": 60, "Tied": 0, "Table Limit": 0}, gain=-1.5)
        fresh = dataclasses.replace(fresh, final_gain=dataclasses.replace(fresh.final_gain, low=-2.25, high=-0.75))
        ranking = Ranking(by="won", best=None, tied=("window 6", "window 3"), frontier=(), procedure=None, verdicts=(),
                          confirm=Confirmed(107, 306, (ConfirmedRow("window 6", fresh),)))
        lines = text(rows, ranking=ranking)
        at = lines.index("confirmed on 200 fresh seeds 107..306, none of the study's: the figures to expect are the top "
                         "row's, the row chosen before the replay")
        header, row = lines[at + 1], lines[at + 2]
        self.assertTrue(header.startswith("confirmed"))
        self.assertEqual(row.split()[:3], ["window", "6", "70.00%"])
        self.assertIn("-1.50 [-2.25, -0.75]", row)
        study_won = header.index("study Won") + len("study Won")
        self.assertEqual(row[:study_won].split()[-1], "77.00%")


if __name__ == "__main__":
    unittest.main()
