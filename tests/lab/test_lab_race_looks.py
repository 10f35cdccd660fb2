"""The race's looks: the error each round spends, the comparison that
dropped a row found again from the final tally, dropped rows never tied,
and the rows worth weighing (no other better on both figures)."""
import math
import random
import unittest
from unittest import mock

from quorvex_tools.lab import race_rounds, ranking, tally
from quorvex_tools.lab.ranking_record import Comparison
from tests.lab.test_lab_ranking import batch_of, run

STARTS = [10000] * 8


SPANS = [(-500, 200)] * 8      # the gains of these tests' runs, in cents


class Looks(unittest.TestCase):
    def test_every_look_of_a_race_is_at_the_whole_error_over_the_rows_it_began_with(self):
        # the bounds hold at every look at once: nothing is spent round by round
        for runs, rows in ((10, 2), (400, 5), (2000, 1000)):
            with self.subTest(runs=runs, rows=rows):
                look = ranking.race_look(runs, rows)
                self.assertEqual((look.alpha, look.rows, look.most_n), (ranking.ALPHA, rows, runs))
                self.assertAlmostEqual(look.side_alpha(), ranking.ALPHA / (rows * (rows - 1) / 2) / 2)

    def test_the_correction_counts_every_pair(self):
        cases = [  # look, the error of one side of one pair
            (ranking.Look(0.05, 2, 100), 0.05 / 2),
            (ranking.Look(0.05, 20, 100), 0.05 / (2 * 190)),
            (ranking.Look(0.005, 1000, 100), 0.005 / (2 * 499500)),
            (ranking.sweep_look(4, 100), 0.05 / 12),
        ]
        for look, alpha in cases:
            with self.subTest(look=look):
                self.assertAlmostEqual(look.side_alpha(), alpha)


def race_by_hand(columns, runs, by="won"):
    """A race of real tallies: the rows still played add each round's seeds;
    returns the tally, {row: round}, the rounds' records and, per dropped row,
    the comparison beaten_by gave at the moment it was dropped."""
    b = tally.BatchTally(len(columns))
    rule = ranking.race_drops(by, STARTS[:len(columns)], runs, SPANS)
    look = ranking.race_look(runs, len(columns))
    active, dropped, rounds, at_drop = list(range(len(columns))), {}, [], {}
    for number, (start, stop) in enumerate(race_rounds.rounds(0, runs, race_rounds.RACE_ROUNDS), start=1):
        for s in range(start, stop):
            b.add_seed({i: run(s, *columns[i][s]) for i in active})
        out = rule(b, active)
        for i in out:
            dropped[i] = number
            at_drop[i] = ranking.beaten_by(b, i, active, by, look, SPANS)
        rounds.append(race_rounds.Round(number, start, stop - 1, len(active), tuple(sorted(out))))
        active = [i for i in active if i not in out]
    return b, dropped, rounds, at_drop


class DroppedBy(unittest.TestCase):
    def setUp(self):
        strong = [(1, 100)] * 300
        middle = [(1, 100) if s % 20 < 17 else (0, -400) for s in range(300)]
        weak = [(1, 100) if s % 10 < 2 else (0, -400) for s in range(300)]
        close = [(1, 100) if s % 50 else (0, -400) for s in range(300)]
        self.columns = [middle, weak, strong, close]

    def test_the_comparison_that_dropped_a_row_is_found_again(self):
        for by in ("won", "gain"):
            with self.subTest(by=by):
                b, dropped, rounds, at_drop = race_by_hand(self.columns, 300, by)
                self.assertEqual(set(dropped), {0, 1})          # the weak at once, the middle later
                self.assertLess(dropped[1], dropped[0])
                found = ranking.dropped_by(b, by, 300, dropped, rounds, label="row {}".format, spans=SPANS)
                for index, comparison in found.items():
                    beaten = at_drop[index]
                    scale = ranking.scale_of(by)
                    self.assertEqual(comparison, Comparison(
                        round=dropped[index], against="row %d" % beaten.by, diff=scale(beaten.difference.diff),
                        low=scale(beaten.difference.low), high=scale(beaten.difference.high)))
                    self.assertLess(comparison.high, 0)

    def test_a_dropped_row_is_never_tied_and_the_ties_are_the_last_looks(self):
        b, dropped, rounds, _ = race_by_hand(self.columns, 300)
        ranked = ranking.rank_rows(b, STARTS, "won", dropped, rounds, 300, SPANS)
        self.assertEqual(ranked.order, [2, 3, 0, 1])
        self.assertEqual(ranked.tied, [2, 3])
        difference = ranking.paired(b, 3, 2, "won", ranking.race_look(300, 4), SPANS)
        self.assertAlmostEqual(ranked.ranks[3].low, difference.low)
        self.assertTrue(difference.holds_zero())
        for index in dropped:
            self.assertFalse(ranked.ranks[index].tied_with_top)
        # a dropped row's interval may hold 0 against the final top (few shared seeds): still not tied
        few = {0: 1}
        b2 = batch_of([[(1, 100)] * 3, [(1, 100)] * 3])
        ranked2 = ranking.rank_rows(b2, STARTS, "won", few, spans=SPANS)
        self.assertEqual((ranked2.ranks[0].tied_with_top, ranked2.tied, ranked2.best), (False, [], 1))


WIDE = [(-3000, 300)] * 8


class Frontier(unittest.TestCase):
    def test_rows_no_other_beats_on_both(self):
        safe = [(1, 50)] * 90 + [(0, -2000)] * 10            # wins often, small wins
        bold = [(1, 900)] * 50 + [(0, -400)] * 50            # wins less, more gain
        poor = [(1, 50)] * 40 + [(0, -2000)] * 60            # beaten by safe on both
        close = [(1, 50)] * 89 + [(0, -2000)] * 11           # beaten by safe on both, not with confidence
        cases = [  # columns, the frontier (indices)
            ([safe, bold, poor], [0, 1]),
            ([safe, close], [0, 1]),
            ([poor, safe], [1]),
            ([safe], [0]),
        ]
        for columns, front in cases:
            with self.subTest(front=front):
                b = batch_of(columns)
                self.assertEqual(ranking.frontier(b, STARTS, list(range(len(columns))), SPANS), front)

    def test_the_lead_it_needs_leaves_the_frontier_as_every_pair_gives_it(self):
        # The rows no lead on "Won" can beat are skipped unpaired; on rows of
        # many chances and seeds (and some errors, where nothing is skipped)
        # the frontier is the one every pair tested gives.
        rng = random.Random(7)
        for study in range(40):
            seeds = rng.choice((6, 30, 200))
            chances = [rng.choice((0.2, 0.5, 0.8, 0.95)) for _ in range(8)]
            columns = [[(1, rng.randint(1, 300)) if rng.random() < p else (0, -rng.randint(100, 3000))
                        for _ in range(seeds)] for p in chances]
            if study % 5 == 0:
                columns[rng.randrange(8)][0] = None
            b = batch_of(columns)
            rows = list(range(8))
            with self.subTest(study=study, seeds=seeds):
                with mock.patch.object(ranking, "won_lead_needed", return_value=None):
                    every_pair = ranking.frontier(b, STARTS, rows, WIDE)
                self.assertEqual(ranking.frontier(b, STARTS, rows, WIDE), every_pair)

    def test_the_lead_is_none_unless_every_row_finished_the_same_seeds(self):
        whole = [(1, 50), (0, -100)] * 10
        look = ranking.sweep_look(2, 20)
        self.assertAlmostEqual(ranking.won_lead_needed(batch_of([whole, whole]), [0, 1], look),
                               2 / 3 * math.log(1 / look.side_alpha()) / 20)
        self.assertIsNone(ranking.won_lead_needed(batch_of([whole, [None] + whole[1:]]), [0, 1], look))


if __name__ == "__main__":
    unittest.main()
