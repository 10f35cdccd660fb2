"""The sweep's terminal lines that answer its questions: the verdicts at
the top, the gain and what the wheel kept with their intervals, a dropped
row shown with the comparison that dropped it (never tied), the rows worth
weighing marked, and the replay on fresh seeds beside the study."""
import unittest

from quorvex_tools.lab import text_summary
from tests.lab.test_lab_text import cell, line_with, lines_of, summary, sweep_rows


def text(rows, **kw):
    return lines_of(text_summary.sweep_table(rows, ["window"], 7, 100, **kw))


def with_gain_interval(rows, low, high):
    for row in rows:
        row.summary["final_gain"] = dict(row.summary["final_gain"], low=low, high=high)
    return rows


class Lines(unittest.TestCase):
    def test_the_verdicts_come_first(self):
        rows = sweep_rows([(6, 77, 0.0, 0.0, 0.0, False), (3, 60, -0.17, -0.2, -0.1, False)])
        verdicts = ["first answer", "second answer", "third answer"]
        lines = text(rows, ranking={"by": "won", "best": "window 6", "tied": [], "verdicts": verdicts})
        self.assertEqual(lines[1:5], ['ranked by the chance of "Won"'] + verdicts)
        self.assertEqual(lines[5], "")
        # told from the rows when no ranking is given: optimism, the wheel and the rows to weigh
        told = text(rows)
        self.assertTrue(told[2].startswith("the top row's figures are optimistic: window 6 is the best of 2 rows"))
        self.assertTrue(told[3].startswith("no row's loss per unit staked is below the wheel's 2.70%"))
        self.assertEqual(told[4], "worth weighing: not known (the rows carry no frontier)")
        rows[0].rank["on_frontier"] = True          # rows[0] is window 3 (given out of order)
        self.assertTrue(text(rows)[4].startswith("worth weighing: 1 of the 2 rows, which no other beats"))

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
                self.assertEqual(cell(lines, "window 6 ", "gain, 95% interval"), shown)
                self.assertEqual(cell(lines, "window 6 ", "kept, 95% interval"), "2.71% [2.60%, 2.82%]")

    def test_a_dropped_row_shows_what_dropped_it(self):
        race = [{"dropped_in_round": None, "runs": 100, "dropped_by": None},
                {"dropped_in_round": None, "runs": 100, "dropped_by": None},
                {"dropped_in_round": 2, "runs": 20, "dropped_by": {"round": 2, "against": "window 3", "diff": -0.25,
                                                                    "low": -0.4, "high": -0.1}},
                {"dropped_in_round": 1, "runs": 10, "dropped_by": None}]
        rows = sweep_rows([(6, 77, 0.0, 0.0, 0.0, False), (3, 75, -0.02, -0.04, 0.001, True),
                           (9, 50, -0.27, -0.3, 0.01, False), (4, 30, -0.47, -0.5, -0.4, False)], race=race)
        lines = text(rows, rounds=[{}, {}, {}])
        cases = [  # row, tie mark, vs top, dropped
            ("window 6 ", "", "top", "-"),
            ("window 3 ", "=", "-2.00% [-4.00%, +0.10%]", "-"),
            ("window 9 ", "", "-", "round 2: -25.00% [-40.00%, -10.00%] vs window 3"),
            ("window 4 ", "", "-", "round 1"),
        ]
        for start, mark, versus, dropped in cases:
            with self.subTest(row=start):
                self.assertEqual(cell(lines, start, "tie"), mark)
                self.assertEqual(cell(lines, start, "vs top, 95% interval"), versus)
                self.assertEqual(cell(lines, start, "dropped"), dropped)

    def test_the_rows_worth_weighing_are_marked(self):
        rows = sweep_rows([(6, 77, 0.0, 0.0, 0.0, False), (3, 60, -0.17, -0.2, -0.1, False)])
        self.assertNotIn("weigh", line_with(text(rows), "combination"))
        rows[1].rank["on_frontier"] = True          # rows[1] is window 6 (given out of order)
        lines = text(rows)
        self.assertEqual([cell(lines, start, "weigh") for start in ("window 6 ", "window 3 ")], ["*", ""])
        self.assertIn('weigh *: no other row is better on both the chance of "Won" and the mean gain', lines)

    def test_the_replay_beside_the_study(self):
        rows = sweep_rows([(6, 77, 0.0, 0.0, 0.0, False), (3, 76, -0.01, -0.03, 0.01, True)])
        fresh = summary(outcomes={"Won": 140, "Lost": 60, "Tied": 0, "Table Limit": 0}, gain=-1.5)
        fresh["final_gain"].update(low=-2.25, high=-0.75)
        ranking = {"by": "won", "best": None, "tied": ["window 6", "window 3"], "verdicts": [],
                   "confirm": {"seeds": [107, 306], "rows": [{"label": "window 6", "summary": fresh}]}}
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
