"""The answer a study gives first: the settings to pick, or the rows that
cannot be told apart and how far from the top one they may be; what to
expect on fresh seeds; whether any row beats the wheel; the choices worth
weighing only where they leave rows out; and one combination's own answer."""
import dataclasses
import math
import unittest

from tests.support import lab_records

from quorvex_tools import run_settings
from quorvex_tools.engine_contract import WON
from quorvex_tools.lab import answer
from quorvex_tools.lab.ranking_record import Confirmed, ConfirmedRow, Race, Rank, Ranking
from quorvex_tools.lab.rows import Row

EDGE = lab_records.EDGE
SWEPT = ["window"]


def row(window, won=0.5, position=1, diff=0.0, low=0.0, high=0.0, tied=False, frontier=False, kept=None,
        ended=2000, dropped=None, by="won"):
    """A ranked row of `window` whose runs won `won` of `ended`."""
    summary = lab_records.summary_with(
        ended=ended, runs=ended,
        outcomes=lab_records.shares({WON: round(won * ended), "Lost": ended - round(won * ended)}),
        loss_per_unit=kept)
    return Row(window, dataclasses.replace(run_settings.DEFAULTS, window=window), summary,
               rank=Rank(by, position, diff, low, high, tied, frontier),
               race=None if dropped is None else Race(dropped, 10, None))


def ranking(rows, confirm=None):
    tied = tuple(r.label(SWEPT) for r in rows if r.rank.tied_with_top)
    return Ranking(by=rows[0].rank.by, best=None if tied else rows[0].label(SWEPT),
                   tied=(rows[0].label(SWEPT),) + tied if tied else (),
                   frontier=tuple(r.label(SWEPT) for r in rows if r.rank.on_frontier), procedure=None, verdicts=(),
                   confirm=confirm)


def where(key):
    return "WHERE(%s)" % key


class Pick(unittest.TestCase):
    def test_the_pick_or_the_rows_not_told_apart(self):
        many = [row(1, 0.8)] + [row(k, 0.79, k, -0.01, -0.02 - k / 100, 0.01 + k / 100, True) for k in range(2, 10)]
        many.append(row(10, 0.5, 10, -0.3, -0.35, -0.25))
        cases = [  # rows, the line
            ([row(6, 0.8), row(3, 0.7, 2, -0.1, -0.15, -0.05)],
             'pick window 6: 80.00% chance of "Won"; every other row is worse with 95% confidence'),
            ([row(6, 0.8)], 'pick window 6, the only row: 80.00% chance of "Won"'),
            ([row(6, 0.8), row(3, 0.78, 2, -0.02, -0.06, 0.01, True), row(9, 0.77, 3, -0.03, -0.05, 0.02, True),
              row(4, 0.5, 4, -0.3, -0.35, -0.25)],
             'no single pick: 3 rows cannot be told apart (window 6; window 3; window 9): each is -6.00% to +2.00% '
             'from the top one\'s 80.00% chance of "Won"'),
            ([row(6, by="gain"), row(3, 0.5, 2, -0.4, -1.25, 0.5, True, by="gain")],
             "no single pick: no row can be told apart from the top one (window 6, mean gain -); the other is "
             "-1.25 to +0.50 from it"),
            ([row(6, by="gain"), row(3, 0.5, 2, -0.4, -1.25, 0.5, True, by="gain"),
              row(4, 0.5, 3, -2.0, -2.5, -1.5, by="gain")],
             "no single pick: 2 rows cannot be told apart (window 6; window 3): each is -1.25 to +0.50 from the top "
             "one's mean gain -"),
            (many, "no single pick: 9 rows cannot be told apart (window 1; window 2; window 3; window 4; window 5; "
                   "and 4 more: WHERE(ranking.tied)): each is -11.00% to +10.00% from the top one's 80.00% chance "
                   "of \"Won\""),
        ]
        for rows, line in cases:
            with self.subTest(line=line):
                self.assertEqual(answer.pick(rows, SWEPT, ranking(rows), where), line)


class FreshSeeds(unittest.TestCase):
    def test_what_to_expect_on_seeds_not_played(self):
        rows = [row(6, 0.8), row(3, 0.7, 2, -0.1, -0.15, -0.05)]
        fresh = lab_records.summary_with(ended=200, runs=200, outcomes=lab_records.shares({WON: 150, "Lost": 50}))
        confirm = Confirmed(2001, 2200, (ConfirmedRow("window 6", fresh),))
        cases = [  # rows, confirmation, the line
            (rows, None, "on fresh seeds expect less: the best of 2 rows looks better than it is; --confirm 2000 "
                         "measures it"),
            (rows, confirm, 'on 200 fresh seeds window 6 won 75.00% [68.57%, 80.49%], mean gain - (80.00% and - in '
                            'the study)'),
            (rows[:1], None, None),          # one row is no best of several
        ]
        for found, confirmed, line in cases:
            with self.subTest(line=line):
                self.assertEqual(answer.fresh_seeds(found, SWEPT, ranking(found, confirmed)), line)


class Wheel(unittest.TestCase):
    def test_the_line_that_answers_it(self):
        lpu = lab_records.kept
        fits = [row(w, kept=lpu(EDGE + 0.001 * w, 0.01)) for w in range(1, 11)]
        # below the edge at 95% (evidence 25 > 1 / 0.05), but not once corrected for the ten rows (200)
        near = lpu(EDGE - 0.0115, 0.01, below=math.log(25))
        below = lpu(EDGE - 0.03, 0.01, below=math.log(1e6))
        cases = [  # rows, the line or words of it
            ([row(1), row(2)], "no row staked anything"),
            (fits, "none beats the wheel: no row's table kept less than the wheel's 2.70% of every unit staked "
                   "(95%, corrected for 10 rows)"),
            (fits[:9] + [row(10, kept=near)], "none beats the wheel"),
            (fits[:9] + [row(10, kept=below)], "window 10 keeps -0.30% [-1.30%, 0.70%] of every unit staked, below "
                                               "the wheel's 2.70% (95%, corrected for 10 rows): a FAULT to look into: "
                                               "a stake mis-settled or miscounted"),
            (fits[:8] + [row(9, kept=below), row(10, kept=below)], "below the wheel's 2.70% (95%, corrected for 10 "
                                                                   "rows) (and 1 more: window 10)"),
            (fits[:9] + [row(10, kept=lpu(EDGE - 0.03, 0.01, refused=3, below=math.log(1e6)))],
             "explained by runs with refused windows"),
        ]
        for rows, words in cases:
            with self.subTest(words=words):
                self.assertIn(words, answer.wheel(rows, SWEPT, where))


class WorthWeighing(unittest.TestCase):
    def test_only_where_it_leaves_rows_out(self):
        def rows_on(front, dropped=()):
            return [row(w, 0.8 - w / 100, k + 1, frontier=w in front, dropped=1 if w in dropped else None)
                    for k, w in enumerate(range(1, 5))]
        cases = [  # the windows on the frontier, those dropped by a race, the line
            ((1, 2, 3, 4), (), None),           # every row: it says nothing
            ((1,), (), None),                   # the pick alone: said already
            ((1, 2), (), 'worth weighing: 2 of the 4 rows, which no other beats on both the chance of "Won" and the '
                         'mean gain: window 1; window 2'),
            ((1, 2), (3, 4), None),             # every row played to the end
            ((1, 2), (4,), 'worth weighing: 2 of the 3 rows played to the end (of 4), which'),
        ]
        for front, dropped, words in cases:
            with self.subTest(frontier=front, dropped=dropped):
                rows = rows_on(front, dropped)
                line = answer.worth_weighing(rows, ranking(rows), where)
                if words is None:
                    self.assertIsNone(line)
                else:
                    self.assertTrue(line.startswith(words), line)


class OneCombination(unittest.TestCase):
    def test_its_own_answer(self):
        lpu = lab_records.kept
        cases = [  # the summary's figures, the lines
            (dict(ended=0, runs=0), []),
            (dict(ended=1000, runs=1000, outcomes=lab_records.shares({WON: 600, "Lost": 400}), loss_per_unit=None),
             ['expect on fresh seeds: 60.00% chance of "Won" [56.93%, 62.99%], mean gain - (95% intervals)']),
            (dict(ended=1000, runs=1000, outcomes=lab_records.shares({WON: 600, "Lost": 400}),
                  loss_per_unit=lpu(EDGE, 0.01)),
             ['expect on fresh seeds: 60.00% chance of "Won" [56.93%, 62.99%], mean gain - (95% intervals)',
              "it does not beat the wheel: the table kept 2.70% [1.70%, 3.70%] of every unit staked (the wheel's "
              "edge: 2.70%)"]),
            (dict(ended=1000, runs=1000, outcomes=lab_records.shares({WON: 600, "Lost": 400}),
                  loss_per_unit=lpu(EDGE - 0.03, 0.01, below=math.log(1e6))),
             ['expect on fresh seeds: 60.00% chance of "Won" [56.93%, 62.99%], mean gain - (95% intervals)',
              "the table kept -0.30% [-1.30%, 0.70%] of every unit staked, below the wheel's 2.70% with 95% "
              "confidence: a FAULT to look into: a stake mis-settled or miscounted"]),
        ]
        for figures, lines in cases:
            with self.subTest(figures=figures):
                one = Row(0, run_settings.DEFAULTS, lab_records.summary_with(**figures))
                self.assertEqual(answer.single_lines(one), lines)


if __name__ == "__main__":
    unittest.main()
