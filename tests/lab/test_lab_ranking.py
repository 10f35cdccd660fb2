"""A sweep's rows compared seed by seed with the top row: the paired
intervals, ties, the best row, and the race that stops playing the rows
found worse."""
import json
import os
import unittest

from tests.support import lab_support
from tests.support.folders import temporary_folder
from tests.support.lab_support import lab_json

from quorvex_tools.lab import bounds, combination_json, ranking, sweep, tally
from quorvex_tools.lab.run_result import RunResult

TWO_ROWS = ranking.sweep_look(2, 100)


def run(seed, won, gain_cents, error=None):
    if error:
        return RunResult(seed, error=error)
    return RunResult(seed, outcome="Won" if won else "Lost", final_balance=(10000 + gain_cents) / 100,
                            spins=5, lowest_cents=9000, table_cents=10000 + gain_cents, staked_cents=500)


def batch_of(columns):
    """columns[i][s]: (won, gain in cents) of combination i at seed s, or None for an error."""
    b = tally.BatchTally(len(columns))
    for s in range(len(columns[0])):
        b.add_seed({i: run(s, *col[s]) if col[s] is not None else run(s, False, 0, error="TableError: x")
                    for i, col in enumerate(columns)})
    return b


STARTS = [10000] * 8
SPANS = [(-2000, 1000)] * 8      # every gain of these tests' runs lies within them, in cents
TIGHT = [(-400, 100)] * 8       # the gains of the two outcomes the ranks below give a run


class PairedIntervals(unittest.TestCase):
    def ends(self, sums, look, by):
        return (bounds.end(sums, +1, look.side_alpha(), look.bets(by)),
                bounds.end(sums, -1, look.side_alpha(), look.bets(by)))

    def test_won_by_discordant_seeds(self):
        # row 1 against row 0 over 10 seeds: 1 won alone at 3 seeds, 0 alone at 1, both at 4, neither at 2
        top = [(1, 0)] * 4 + [(0, 0)] * 3 + [(1, 0)] + [(0, 0)] * 2
        row = [(1, 0)] * 4 + [(1, 0)] * 3 + [(0, 0)] + [(0, 0)] * 2
        b = batch_of([top, row])
        found = ranking.paired(b, 1, 0, "won", TWO_ROWS, SPANS)
        # each seed gives -1, 0 or 1: 3 of 1, 1 of -1, 6 of 0
        self.assertAlmostEqual(found.diff, 0.2)
        self.assertEqual((found.low, found.high),
                         self.ends(bounds.Counts([(1, 3), (-1, 1), (0, 6)], -1, 1), TWO_ROWS, "won"))
        # seen from the other side the difference and its ends change sign
        self.assertEqual(ranking.paired(b, 0, 1, "won", TWO_ROWS, SPANS),
                         ranking.Difference(-found.diff, -found.high, -found.low))

    def test_gain_by_the_mean_of_differences_within_the_rows_bounds(self):
        top = [(0, g) for g in (100, -300, 250, 40, 0, -90, 500)]
        row = [(0, g) for g in (50, -310, 100, 45, -20, -200, 480)]
        diffs = [r[1] - t[1] for t, r in zip(top, row)]
        spans = [(-1000, 600), (-500, 900)]
        found = ranking.paired(batch_of([top, row]), 1, 0, "gain", TWO_ROWS, spans)
        # row 1 less row 0 lies between -500 - 600 and 900 + 1000
        sums = bounds.Sums(len(diffs), sum(diffs), sum(d * d for d in diffs), -1100, 1900)
        self.assertAlmostEqual(found.diff, sum(diffs) / len(diffs))
        self.assertEqual((found.low, found.high), self.ends(sums, TWO_ROWS, "gain"))

    def test_only_the_seeds_both_finished_count(self):
        top = [(1, 10), None, (1, 10), (0, -50)]
        row = [(0, -50), (1, 10), None, (0, -50)]
        sums = batch_of([top, row]).pair(1, 0)
        self.assertEqual(sums._replace(diff_square_sum=None), tally.Paired(2, 0, 1, -60, None))
        self.assertEqual(batch_of([top, row]).pair(0, 1)._replace(diff_square_sum=None),
                         tally.Paired(2, 1, 0, 60, None))
        self.assertIsNone(ranking.paired(batch_of([[None], [(1, 0)]]), 1, 0, "won", TWO_ROWS, SPANS))

    def test_no_seed_that_differs_is_no_proof_of_equal_rows(self):
        same = [(1, 100)] * 300 + [(0, -400)] * 200
        for by in ranking.BY:
            with self.subTest(by=by):
                found = ranking.paired(batch_of([same, same]), 1, 0, by, TWO_ROWS, SPANS)
                self.assertEqual(found.diff, 0)
                self.assertLess(found.low, 0)
                self.assertGreater(found.high, 0)

    def test_the_correction_widens_with_the_rows_compared(self):
        self.assertAlmostEqual(ranking.Look(0.05, 2, 100).side_alpha(), 0.025)
        self.assertAlmostEqual(ranking.Look(0.05, 20, 100).side_alpha(), 0.05 / 190 / 2)
        top = [(1, 0)] * 60 + [(0, 0)] * 40
        row = [(1, 0)] * 45 + [(0, 0)] * 55
        b = batch_of([top, row])
        found = [ranking.paired(b, 1, 0, "won", ranking.sweep_look(rows, 100), SPANS) for rows in (2, 10, 100)]
        self.assertTrue(all(a.low > b.low and a.high < b.high for a, b in zip(found, found[1:])), found)


class Ranks(unittest.TestCase):
    def test_best_ties_and_order(self):
        clear = [(1, 100)] * 60 + [(0, -400)] * 40
        worse = [(1, 100)] * 30 + [(0, -400)] * 70
        close = [(1, 100)] * 59 + [(0, -400)] * 41
        cases = [  # columns (in the flags' order), by, order best first, best, tied
            ([worse, clear], "won", [1, 0], 1, []),
            ([clear, worse, close], "won", [0, 2, 1], None, [0, 2]),
            ([clear, clear], "won", [0, 1], None, [0, 1]),          # equal rows: the first listed on top, tied
            ([worse, clear], "gain", [1, 0], 1, []),
        ]
        for columns, by, order, best, tied in cases:
            with self.subTest(by=by, order=order):
                ranked = ranking.rank_rows(batch_of(columns), STARTS, by, spans=TIGHT)
                self.assertEqual(ranked.order, order)
                self.assertEqual((ranked.best, ranked.tied), (best, tied))
                self.assertEqual([ranked.ranks[i].position for i in order], list(range(1, len(order) + 1)))
                top = ranked.ranks[order[0]]
                self.assertEqual((top.diff, top.tied_with_top, top.is_top), (0.0, False, True))
                for i in order[1:]:
                    r = ranked.ranks[i]
                    self.assertLessEqual(r.diff, 0)
                    self.assertLessEqual(r.low, r.diff)
                    self.assertLessEqual(r.diff, r.high)
                    self.assertEqual(r.tied_with_top, i in tied)

    def test_gain_differences_are_money(self):
        a = [(0, 250)] * 5 + [(0, 150)] * 5
        b = [(0, 100)] * 10
        ranked = ranking.rank_rows(batch_of([b, a]), STARTS, "gain", spans=SPANS)
        self.assertEqual(ranked.order, [1, 0])
        self.assertEqual(ranked.ranks[0].diff, -1.0)       # 1.00 less per run, in money

    def test_rows_dropped_by_a_race_come_after_the_rest(self):
        strong = [(1, 100)] * 80 + [(0, -400)] * 20
        weak = [(1, 100)] * 85 + [(0, -400)] * 15          # better here, but dropped in round 1
        middle = [(1, 100)] * 50 + [(0, -400)] * 50
        ranked = ranking.rank_rows(batch_of([weak, strong, middle]), STARTS, "won", {0: 1, 2: 3}, spans=SPANS)
        self.assertEqual(ranked.order, [1, 2, 0])

    def test_the_race_drops_only_the_clearly_worse(self):
        top = [(1, 100)] * 140 + [(0, -400)] * 60
        near = [(1, 100)] * 136 + [(0, -400)] * 64
        far = [(0, -400)] * 140 + [(1, 100)] * 60
        b = batch_of([near, top, far])
        # the 200 seeds are the whole of a race of 200: the last round's look
        rule = ranking.race_drops("won", STARTS[:3], 200, SPANS)
        self.assertEqual(rule(b, [0, 1, 2]), [2])
        self.assertEqual(rule(b, [0, 1]), [])
        self.assertEqual(rule(b, [2]), [])


class RacedSweep(unittest.TestCase):
    """A raced sweep plays far fewer runs than the full one and names the same top row."""

    def setUp(self):
        self.dir = temporary_folder(self, "lab-race-")

    def test_raced_against_full(self):
        flags = ["--runs", 400, "--seed", 5, "--window", "2,4,6", "--goal", "5,20,60", "--max-loss", 40,
                 "--jobs", 8]
        full = lab_json(os.path.join(self.dir, "full.json"), "--json-runs", *flags)
        raced = lab_json(os.path.join(self.dir, "raced.json"), "--json-runs", "--race", *flags)
        played = [c["summary"]["race"]["runs"] for c in raced["combinations"]]
        self.assertLess(sum(played), 0.6 * 400 * 9)
        self.assertEqual(raced["combinations"][0]["settings"], full["combinations"][0]["settings"])
        self.assertEqual(raced["ranking"]["by"], "won")
        rounds = raced["rounds"]
        self.assertEqual([r["round"] for r in rounds], list(range(1, len(rounds) + 1)))
        self.assertEqual(rounds[0]["first_seed"], 5)
        self.assertEqual(rounds[-1]["last_seed"], 404)
        label_of = {c["combination"]: sweep.label(combination_json.settings_of(c["settings"]), raced["swept"])
                    for c in raced["combinations"]}
        index_of = {label: index for index, label in label_of.items()}
        self.assertIn("Bonferroni", raced["ranking"]["procedure"])
        self.assertIn("Waudby-Smith and Ramdas 2023", raced["ranking"]["procedure"])
        # the ties at the end are among the rows played to the end
        self.assertTrue(set(raced["ranking"]["tied"]) <= {label_of[c["combination"]] for c in raced["combinations"]
                                                           if c["summary"]["race"]["dropped_in_round"] is None})
        dropped_in = {}
        for r in rounds:
            for index in r["dropped"]:
                dropped_in[index] = r["round"]
        self.assertTrue(dropped_in)
        for c in raced["combinations"]:
            race = c["summary"]["race"]
            with self.subTest(combination=c["combination"]):
                self.assertEqual(race["dropped_in_round"], dropped_in.get(c["combination"]))
                self.assertEqual(race["runs"], c["summary"]["runs"])
                self.assertEqual(len(c["runs"]), race["runs"])
                if race["dropped_in_round"] is None:
                    self.assertEqual(race["runs"], 400)
                    self.assertIsNone(race["dropped_by"])
                else:
                    self.assertEqual(race["runs"], rounds[race["dropped_in_round"] - 1]["last_seed"] - 4)
                    # dropped in its round by a row still played then, never also tied
                    by = race["dropped_by"]
                    self.assertEqual(by["round"], race["dropped_in_round"])
                    self.assertLess(by["high"], 0)
                    self.assertLessEqual(by["low"], by["diff"])
                    self.assertNotEqual(by["against"], label_of[c["combination"]])
                    self.assertGreaterEqual(dropped_in.get(index_of[by["against"]], 99), by["round"])
                    self.assertFalse(c["summary"]["rank"]["tied_with_top"])
        # a row played to the end is the full sweep's row of the same settings
        by_settings = {json.dumps(c["settings"], sort_keys=True): c for c in full["combinations"]}
        kept = raced["combinations"][0]
        twin = by_settings[json.dumps(kept["settings"], sort_keys=True)]
        self.assertEqual(kept["runs"], twin["runs"])
        self.assertEqual(kept["summary"]["outcomes"], twin["summary"]["outcomes"])

    def test_ranked_by_gain(self):
        document = lab_json(os.path.join(self.dir, "gain.json"), "--runs", 200, "--goal", "5,60", "--rank", "gain",
                            "--jobs", 4)
        means = [c["summary"]["final_gain"]["mean"] for c in document["combinations"]]
        self.assertEqual(means, sorted(means, reverse=True))
        self.assertEqual(document["ranking"]["by"], "gain")
        self.assertEqual([c["summary"]["rank"]["position"] for c in document["combinations"]], [1, 2])
        rank = document["combinations"][1]["summary"]["rank"]
        self.assertEqual(rank["tied_with_top"], rank["low"] <= 0 <= rank["high"])
        self.assertEqual(document["ranking"]["best"] is None, rank["tied_with_top"])


if __name__ == "__main__":
    unittest.main()
