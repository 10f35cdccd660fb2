"""The single look of a sweep played to the end: "every other row
is worse with 95% confidence" said of equal rows (real engine differences
by gain, set chances by "Won") at most 5% of the time."""
import random
import unittest

from quorvex_tools.lab import ranking
from tests.lab.test_lab_race_error import (STARTS, GainRows, WonRows, clopper_pearson_upper, gain_rows,
                                           real_differences, spans_of, weighed, won_rows)


class SingleLook(unittest.TestCase):
    """A sweep played to the end says "every other row is worse with 95%
    confidence" only when each other row's interval against the top one
    lies below 0: among equal rows that claim is an error."""

    def claims_best(self, rows, by, spans):
        return ranking.rank_rows(rows, STARTS[:len(rows.tallies)], by, spans=spans).best is not None

    def test_equal_rows_are_said_to_have_a_best_at_most_five_percent_of_the_time(self):
        pool = weighed(real_differences())
        for rows, runs, seed in ((2, 500, 8), (2, 1000, 9), (20, 1000, 10), (100, 500, 12)):
            rng = random.Random(seed)
            studies = 100 if rows == 100 else 300
            wrong = sum(self.claims_best(GainRows(gain_rows(rng, pool, rows, runs), runs, [runs]).at(runs), "gain",
                                         spans_of(pool)) for _ in range(studies))
            with self.subTest(rows=rows, runs=runs):
                print("single look, %d equal rows of real differences at %d runs: a best named in %d of %d sweeps"
                      % (rows, runs, wrong, studies))
                self.assertLessEqual(clopper_pearson_upper(wrong, studies), ranking.ALPHA)
        rng = random.Random(11)
        wrong = sum(self.claims_best(WonRows(won_rows(rng, [0.5] * 5, 100)).at(100), "won", None) for _ in range(300))
        self.assertLessEqual(clopper_pearson_upper(wrong, 300), ranking.ALPHA)


if __name__ == "__main__":
    unittest.main()
