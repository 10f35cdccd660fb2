"""The race by gain on rows of real engine differences (see
test_lab_race_error for how the rows are made): equal rows lose no row
beyond the stated 5%, the normal rule it replaces does, and a truly
better row is never dropped."""
import random
import unittest

from quorvex_tools.lab import ranking
from tests.lab.test_lab_race_error import (STARTS, GainRows, clopper_pearson_upper, gain_rows, normal_rule, play_race,
                                           real_differences, spans_of, stops_of, weighed)


class RaceByGain(unittest.TestCase):
    def setUp(self):
        self.differences = real_differences()
        self.shapes = {"weighed": weighed(self.differences),
                       "symmetric": [d * s for d in self.differences for s in (1, -1)]}

    def test_equal_rows_of_real_differences(self):
        for shape, rows, runs, seed in (("weighed", 2, 1000, 1), ("weighed", 20, 1000, 2), ("weighed", 20, 5000, 3),
                                        ("symmetric", 20, 1000, 4)):
            pool = self.shapes[shape]
            rng = random.Random(seed)
            studies = 150
            rule = ranking.race_drops("gain", STARTS[:rows], runs, spans_of(pool))
            some = sum(1 for _ in range(studies)
                       if play_race(rule, GainRows(gain_rows(rng, pool, rows, runs), runs, stops_of(runs)), runs))
            with self.subTest(shape=shape, rows=rows, runs=runs):
                print("equal rows of real differences (%s, %d rows, %d runs) by gain: some row dropped in %d of %d "
                      "studies" % (shape, rows, runs, some, studies))
                self.assertLessEqual(clopper_pearson_upper(some, studies), ranking.ALPHA)

    def test_the_old_rule_fails_the_shape_that_broke_it(self):
        # The simulation tells a rule that does not hold: the normal interval,
        # two rows of real differences centred to mean 0 by a shift (in units
        # of a cent over the 3 000 seeds, so that they stay whole), where a
        # sample that missed the rare large gains looks worse with confidence.
        n = len(self.differences)
        pool = [n * d - sum(self.differences) for d in self.differences]
        runs, studies = 1000, 400
        spans = spans_of(pool)
        for name, rule, least, most in (("normal", normal_rule("gain", STARTS[:2], runs), ranking.ALPHA, 1),
                                        ("bounded", ranking.race_drops("gain", STARTS[:2], runs, spans), 0, ranking.ALPHA)):
            rng = random.Random(6)
            some = sum(1 for _ in range(studies)
                       if play_race(rule, GainRows(gain_rows(rng, pool, 2, runs), runs, stops_of(runs)), runs))
            print("the %s rule, 2 equal rows of centred real differences: some row dropped in %d of %d studies"
                  % (name, some, studies))
            with self.subTest(rule=name):
                if name == "normal":
                    self.assertGreater(some / studies, least)
                else:
                    self.assertLessEqual(clopper_pearson_upper(some, studies), most)

    def test_a_truly_better_row_is_never_dropped(self):
        pool, runs = self.shapes["weighed"], 2000
        rng = random.Random(7)
        rule = ranking.race_drops("gain", STARTS[:20], runs, spans_of(pool, better=True))
        found = [play_race(rule, GainRows(gain_rows(rng, pool, 20, runs, better=19), runs, stops_of(runs)), runs)
                 for _ in range(100)]
        self.assertEqual(sum(1 for dropped in found if 19 in dropped), 0)


if __name__ == "__main__":
    unittest.main()
