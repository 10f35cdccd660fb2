"""The lab's bounds for bounded values (lab/bounds.py) against known truth:
drawn from real engine runs and from the wheel's own shares, at 100 to
5 000 values, each interval misses the truth at most as often as it says
(its miss rate's 99% Clopper-Pearson upper limit at most 5%); no interval
of finite data has zero width; a mean is rejected exactly when it lies
outside the interval; and the law-of-the-game check of a whole study
(lab/faults.py) raises a false alarm in at most 1 in 1 000 studies of a
fair wheel, while it finds a wheel that favours the staked pockets."""
import json
import math
import os
import random
import unittest

from quorvex_tools import run_settings
from quorvex_tools.lab import bounds, faults, row_bounds, run_bounds, settlement, summary_record, tally
from quorvex_tools.table_rules import EDGE
from tests.support.binomial_limits import clopper_pearson_upper

REAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "real_runs.json")
# the settings the real runs were played with
REAL_SETTINGS = run_settings.RunSettings(window=4, goal=20)


def real_gains():
    with open(REAL) as f:
        return {prog: row["gain_cents"] for prog, row in json.load(f)["rows"].items()}


def sums_of(values, low, high):
    return bounds.Sums(len(values), sum(values), sum(v * v for v in values), low, high)


# The share a spin keeps of its stake on each layout the engine stakes: (its
# win share, the pockets that win) for a dozen, two dozens, a section of 13
SHAPES = {"dozen": (1 - 3, 12), "two dozens": (1 - 1.5, 24), "section": (1 - 36 / 13, 13)}


def spin_sums(rng, spins, shape, pockets=None):
    """bounds.Sums of `spins` spins' kept shares on one layout, as the tally
    holds them; the wheel gives the layout's pockets (or `pockets` of them) their chance."""
    share, covered = SHAPES[shape]
    wins = rng.binomialvariate(spins, (covered if pockets is None else pockets) / 37)
    won = settlement.kept_share(10000, round(10000 * (1 - share)))
    t = tally.Tally()
    t.staked_spins = spins
    t.kept_share_sum = wins * won + (spins - wins) * settlement.ONE
    t.kept_share_square_sum = wins * won * won + (spins - wins) * settlement.ONE ** 2
    return row_bounds.kept_sums(t)


def kept_figure(law, below):
    """A row's kept figure with its evidence, no stake left unsettled."""
    return summary_record.LossPerUnit(value=EDGE, low=0, high=0, edge=EDGE, law=law, below=below, verdict=None,
                                      explained_by=summary_record.Unsettled(0, 0))


class Coverage(unittest.TestCase):
    def misses(self, draw, truth, studies):
        missed = 0
        for _ in range(studies):
            low, high = bounds.interval(draw(), 0.05)
            missed += not low <= truth <= high
        return missed

    def test_the_mean_gain_of_real_runs(self):
        rng = random.Random(1)
        low, high = run_bounds.gain_span_cents(REAL_SETTINGS)
        for prog, gains in real_gains().items():
            truth = sum(gains) / len(gains)
            for n in (100, 1000, 5000):
                studies = 300 if n < 5000 else 100
                missed = self.misses(lambda: sums_of(rng.choices(gains, k=n), low, high), truth, studies)
                with self.subTest(prog=prog, n=n):
                    self.assertLessEqual(clopper_pearson_upper(missed, studies), 0.05, missed)

    def test_paired_differences_of_real_runs_and_of_won(self):
        rng = random.Random(2)
        gains = real_gains()
        c, b = gains["Scaled Progression C"], gains["Scaled Progression B"]
        differences = [x - y for x, y in zip(c, b)]
        low, high = run_bounds.gain_span_cents(REAL_SETTINGS)
        truth = sum(differences) / len(differences)
        for n in (100, 1000):
            missed = self.misses(lambda: sums_of(rng.choices(differences, k=n), low - high, high - low), truth, 300)
            with self.subTest(by="gain", n=n):
                self.assertLessEqual(clopper_pearson_upper(missed, 300), 0.05, missed)
        for only_row, only_top, n in ((0.05, 0.02, 100), (0.01, 0.0, 500), (0.2, 0.2, 2000)):
            def draw():
                levels = {1: 0, -1: 0, 0: 0}
                for _ in range(n):
                    u = rng.random()
                    levels[1 if u < only_row else -1 if u < only_row + only_top else 0] += 1
                return bounds.Counts(list(levels.items()), -1, 1)
            missed = self.misses(draw, only_row - only_top, 300)
            with self.subTest(by="won", n=n, only_row=only_row):
                self.assertLessEqual(clopper_pearson_upper(missed, 300), 0.05, missed)

    def test_the_share_the_wheel_keeps(self):
        rng = random.Random(3)
        for shape in SHAPES:
            for spins in (100, 5000):
                missed = self.misses(lambda: spin_sums(rng, spins, shape), 1 / 37, 300)
                with self.subTest(shape=shape, spins=spins):
                    self.assertLessEqual(clopper_pearson_upper(missed, 300), 0.05, missed)


class Shape(unittest.TestCase):
    def test_no_interval_of_finite_data_has_zero_width(self):
        cases = [  # the values, their bounds
            (bounds.Sums(1000, 0, 0, -7000, 7000), 0),
            (bounds.Counts([(0, 1000)], -1, 1), 0),
            (bounds.Sums(10, 50, 250, 5, 60), 5),          # every value at the low bound
            (bounds.Counts([(1, 300)], -1, 1), 1),         # every value at the high bound
        ]
        for sums, mean in cases:
            with self.subTest(sums=sums.__class__.__name__, mean=mean):
                low, high = bounds.interval(sums, 0.05)
                self.assertLessEqual(low, mean)
                self.assertGreaterEqual(high, mean)
                self.assertGreater(high - low, 0)
        # and it narrows as the values grow many
        widths = [bounds.interval(bounds.Sums(n, 0, 0, -100, 100), 0.05) for n in (100, 1000, 10000)]
        self.assertTrue(all(a[1] - a[0] > b[1] - b[0] for a, b in zip(widths, widths[1:])), widths)

    def test_a_mean_is_rejected_exactly_outside_the_interval(self):
        rng = random.Random(4)
        for _ in range(40):
            n = rng.choice((30, 300, 3000))
            values = [rng.choice((-50, 0, 0, 0, 10, 400)) for _ in range(n)]
            for sums in (sums_of(values, -100, 500),
                         bounds.Counts([(v, values.count(v)) for v in set(values)], -100, 500)):
                bets = bounds.grid(0.025, n, bounds.EXACT_MOST_BET if isinstance(sums, bounds.Counts) else
                                   bounds.MOST_BET)
                low, high = bounds.end(sums, +1, 0.025, bets), bounds.end(sums, -1, 0.025, bets)
                self.assertLessEqual(low, sums.estimate())
                self.assertGreaterEqual(high, sums.estimate())
                points = [low - 1e-6 * 600, high + 1e-6 * 600] + [rng.uniform(low, high) for _ in range(5)]
                for m in [m for m in points if sums.low <= m <= sums.high]:     # the means the values can have
                    with self.subTest(n=n, kind=type(sums).__name__, m=m):
                        outside = m < low or m > high
                        rejected = bounds.rejects(sums, m, +1, 0.025, bets) or bounds.rejects(sums, m, -1, 0.025, bets)
                        self.assertEqual(rejected, outside)

    def test_the_grid_of_bets(self):
        for alpha, n in ((0.025, 100), (1e-8, 2000), (0.025, 10 ** 6)):
            bets = [bet for bet, _ in bounds.grid(alpha, n)]
            with self.subTest(alpha=alpha, n=n):
                self.assertEqual(bets[0], bounds.MOST_BET)
                self.assertEqual(bets, sorted(bets, reverse=True))
                # down to below the bet a mean just rejected at n values calls for
                self.assertLess(bets[-1], math.sqrt(2 * math.log(1 / alpha) / n))
        self.assertLess(len(bounds.grid(0.025, 100)), len(bounds.grid(0.025, 10 ** 6)))


class LawOfTheGame(unittest.TestCase):
    """Studies of 20 rows, each of 30 to 3 000 spins on one of the engine's
    layouts, a fair wheel: the check flags some row (a FAULT, exit 1) in at
    most 1 in 1 000 studies. 4 700 studies: with none flagged the 99% upper
    limit of the rate is just under 1 in 1 000."""

    def test_false_alarms_at_most_one_in_a_thousand_studies(self):
        rng = random.Random(5)
        studies, flagged = 4700, 0
        for _ in range(studies):
            rows = []
            for k in range(20):
                sums = spin_sums(rng, rng.choice((30, 300, 3000)), list(SHAPES)[k % 3])
                law, below = row_bounds.evidence(sums)
                rows.append(kept_figure(law, below))
            flagged += any(faults.verdict(lpu, len(rows)) == summary_record.FAULT for lpu in rows)
        print("law of the game, 20 fair rows: a fault said in %d of %d studies" % (flagged, studies))
        self.assertLessEqual(clopper_pearson_upper(flagged, studies), faults.LAW_ALPHA)

    def test_a_wheel_that_favours_the_staked_pockets_is_found(self):
        rng = random.Random(6)
        found = 0
        for _ in range(100):
            found += faults.verdict(kept_figure(*row_bounds.evidence(spin_sums(rng, 30000, "dozen", pockets=13))),
                                    20) == summary_record.FAULT
        self.assertGreaterEqual(found, 95)


if __name__ == "__main__":
    unittest.main()
