"""The mergeable parts of the lab's summaries: a tally of runs gives the
same figures as the runs themselves, however it was split and merged, and
survives its JSON form."""
import dataclasses
import json
import math
import random
import statistics
import unittest

from tests.support import lab_support  # noqa: F401  (puts the package on the path)

from quorvex_tools import run_settings
from quorvex_tools.lab import bounds, run_bounds, seed_ranges, settlement, summary, tally
from quorvex_tools.lab.run_result import RunResult
from quorvex_tools.money import from_cents


def random_runs(seed, count, first_seed=5, errors=0.05):
    rng = random.Random(seed)
    runs = []
    for s in range(first_seed, first_seed + count):
        if rng.random() < errors:
            runs.append(RunResult(s, error="TableError: chip %d" % s, max_stake_cents=rng.randint(0, 900)))
            continue
        runs.append(RunResult(
            s, outcome=rng.choice(["Won", "Lost", "Tied", "Table Limit", "Spin Limit"]),
            final_balance=round(rng.uniform(0, 200), 2), spins=rng.randint(1, 90),
            staked_cents=rng.randint(0, 9000), max_stake_cents=rng.randint(0, 900),
            lowest_cents=rng.randint(0, 10000), table_cents=rng.choice([10000, rng.randint(0, 20000)]),
            parted=rng.choice([None, "design", "disagree"]),
            refused_windows=rng.randint(0, 1), unclosed_bets=rng.randint(0, 1),
            refused_chips=rng.choice([0, 0, rng.randint(1, 9)]),
            below_floor_cents=rng.choice([0, 0, 0, rng.randint(1, 800)]),
            mis_settled=rng.choice([0, 0, 0, rng.randint(1, 3)]), staked_spins=rng.randint(0, 40),
            kept_share=rng.randint(-2 << 32, 1 << 32), kept_share_squares=rng.randint(0, 4 << 64)))
    return runs


def run_settings_span(settings, gains):
    """The settings' bounds of a gain, widened to any gain beyond them (these runs are random)."""
    low, high = run_bounds.gain_span_cents(settings)
    return min([low] + gains), max([high] + gains)


def tally_of(runs):
    t = tally.Tally()
    for r in runs:
        t.add(r)
    return t


class SortedFigures(unittest.TestCase):
    """The figures a sorted list of the runs' values gives, to compare with."""

    def test_percentiles_of_a_histogram_are_those_of_the_sorted_list(self):
        cases = [[7], [3, 3, 3], [-5, 2, 2, 9, 100], list(range(-40, 61, 3)) * 2,
                 [random.Random(k).randint(-999, 999) for k in range(501)]]
        for values in cases:
            hist = {}
            for v in values:
                hist[str(v)] = hist.get(str(v), 0) + 1
            ordered = sorted(values)
            for shift in (0, -250):
                ranks = summary.Ranks(hist, shift)
                shifted = [v + shift for v in ordered]
                with self.subTest(values=values[:6], shift=shift):
                    self.assertEqual(len(ranks), len(values))
                    self.assertEqual([ranks[i] for i in range(len(values))], shifted)
                    for q in (0.0, 0.05, 0.25, 0.5, 0.95, 1.0):
                        self.assertEqual(summary.percentile(ranks, q), summary.percentile(shifted, q))
                    self.assertEqual(summary.spread(ranks), summary.spread(shifted))

    def test_the_summary_of_a_tally_is_that_of_its_runs(self):
        settings = run_settings.DEFAULTS
        start = round(settings.balance * 100)
        for seed, count in ((1, 1), (2, 40), (3, 600)):
            runs = random_runs(seed, count)
            s = summary.summarize(settings, tally_of(runs))
            ended = [r for r in runs if r.error is None]
            gains = sorted(round(r.final_balance * 100) - start for r in ended)
            with self.subTest(count=count):
                self.assertEqual(s.runs, count)
                self.assertEqual(s.ended, len(ended))
                low, high = s.final_gain.low, s.final_gain.high
                self.assertEqual(dataclasses.replace(s.final_gain, low=None, high=None), summary.spread(gains))
                # the mean's 95% interval, as from the list of gains within the settings' bounds
                span = run_settings_span(settings, gains)
                ends = bounds.interval(bounds.Sums(len(gains), sum(gains), sum(g * g for g in gains), *span), 0.05)
                self.assertEqual((low, high), (from_cents(math.floor(ends[0])), from_cents(math.ceil(ends[1]))))
                self.assertLessEqual(low, statistics.mean(gains) / 100)
                self.assertGreaterEqual(high, statistics.mean(gains) / 100)
                self.assertEqual(s.ledger.mis_settled, sum(bool(r.mis_settled) for r in runs))
                self.assertEqual(s.table.final_gain,
                                 summary.spread(sorted(r.table_cents - start for r in ended)) if ended else None)
                for name in ("Won", "Lost", "Tied", "Table Limit", "Spin Limit"):
                    self.assertEqual(s.outcomes[name].runs if name in s.outcomes else 0,
                                     sum(r.outcome == name for r in ended))
                spins = sorted(r.spins for r in ended)
                if spins:
                    self.assertEqual(s.spins, summary.Spins(mean=round(sum(spins) / len(spins), 2),
                                                            median=summary.percentile(spins, 0.5), longest=spins[-1]))
                self.assertEqual(s.largest_stake, from_cents(max(r.max_stake_cents for r in runs)))
                self.assertEqual(s.deepest_drawdown, from_cents(max([0] + [start - r.lowest_cents for r in ended])))
                errors = [r for r in runs if r.error]
                self.assertEqual(s.errors.first_seed, errors[0].seed if errors else None)
                self.assertEqual(s.parted.disagree, sum(r.parted == "disagree" for r in ended))
                self.assertEqual(s.parted.refused_chips,
                                 sum(bool(r.refused_chips) for r in ended if r.parted is not None))
                below = [r.below_floor_cents for r in ended if r.below_floor_cents]
                self.assertEqual(s.below_floor, summary.BelowFloor(runs=len(below), most=from_cents(max(below, default=0))))
                self.assertEqual(summary.Summary.from_json(s.to_json()), s)

    def test_table_outcomes_by_the_money_left(self):
        settings = run_settings.DEFAULTS          # balance 100, goal 10
        cases = [(11000, "Won"), (12500, "Won"), (10999, "Ahead"), (10001, "Ahead"),
                 (10000, "Tied"), (9999, "Lost"), (0, "Lost")]
        runs = [RunResult(i, outcome="Lost", final_balance=90, spins=3, lowest_cents=9000,
                                 table_cents=cents) for i, (cents, _) in enumerate(cases)]
        s = summary.summarize(settings, runs).table.outcomes
        for name in summary.TABLE_OUTCOMES:
            with self.subTest(name=name):
                self.assertEqual(s[name].runs, sum(expected == name for _, expected in cases))


def spun(seed, shares, stake=100, refused=0, unclosed=0, start=10000):
    """A run of spins that each staked `stake` cents and were paid back so
    that the table kept `share` of it (one share per spin)."""
    kept = [settlement.kept_share(stake, round(stake * (1 - f))) for f in shares]
    table = start - sum(round(stake * f) for f in shares)
    return RunResult(seed, outcome="Lost", final_balance=table / 100, spins=len(shares), lowest_cents=0,
                     staked_cents=stake * len(shares), table_cents=table, refused_windows=refused,
                     unclosed_bets=unclosed, staked_spins=len(shares), kept_share=sum(kept),
                     kept_share_squares=sum(k * k for k in kept))


# 37 spins on a dozen: 25 lost, 12 won: the table keeps exactly 1/37 of what was staked
FAIR = [1] * 25 + [-2] * 12


class LossPerUnit(unittest.TestCase):
    def test_the_ratio_and_the_interval_of_the_spins_shares(self):
        runs = [spun(i, FAIR[i % 37:] + FAIR[:i % 37]) for i in range(60)]
        s = summary.loss_per_unit(tally_of(runs), 10000, run_settings.DEFAULTS)
        self.assertAlmostEqual(s.value, sum(10000 - r.table_cents for r in runs) / sum(r.staked_cents for r in runs))
        shares = [f for i in range(60) for f in FAIR[i % 37:] + FAIR[:i % 37]]
        low, high = bounds.interval(bounds.Sums(len(shares), sum(shares), sum(f * f for f in shares), -2, 1), 0.05)
        self.assertAlmostEqual(s.low, low, places=9)
        self.assertAlmostEqual(s.high, high, places=9)
        self.assertLess(s.low, 1 / 37)
        self.assertGreater(s.high, 1 / 37)

    def test_verdicts(self):
        many = 300
        cases = [  # runs, verdict as the only row of a study
            ([spun(i, FAIR) for i in range(many)], "fits"),
            ([spun(i, [1] * 30 + [-2] * 7) for i in range(many)], "fault"),             # keeps 43% of every stake
            ([spun(i, [1] * 30 + [-2] * 7, refused=i == 3) for i in range(many)], "explained"),
            ([spun(i, [1] * 30 + [-2] * 7, unclosed=i == 9) for i in range(many)], "explained"),
            ([spun(i, [1] * 20 + [-2] * 17) for i in range(many)], "fault"),            # pays back more than it took
            ([spun(i, [1] * 30 + [-2] * 7) for i in range(3)], "fits"),                 # too few spins to tell
        ]
        for runs, verdict in cases:
            with self.subTest(verdict=verdict, runs=len(runs)):
                lpu = summary.loss_per_unit(tally_of(runs), 10000, run_settings.DEFAULTS)
                self.assertEqual(lpu.verdict, verdict)
        self.assertIsNone(summary.loss_per_unit(tally_of([spun(1, [])]), 10000, run_settings.DEFAULTS))

    def test_a_part_without_spin_sums_gets_the_widest_interval(self):
        runs = [spun(i, FAIR) for i in range(20)]
        for r in runs:
            r.staked_spins = r.kept_share = r.kept_share_squares = 0
        lpu = summary.loss_per_unit(tally_of(runs), 10000, run_settings.DEFAULTS)
        self.assertEqual((lpu.low, lpu.high, lpu.verdict), (-2.0, 1.0, "fits"))


class Merging(unittest.TestCase):
    def test_any_split_and_order_gives_the_same_tally(self):
        runs = random_runs(11, 400)
        whole = tally_of(runs)
        rng = random.Random(3)
        for parts in (2, 3, 7, 400):
            shuffled = runs[:]
            rng.shuffle(shuffled)
            pieces = [tally_of(shuffled[k::parts]) for k in range(parts)]
            merged = tally.Tally()
            for piece in reversed(pieces):
                merged.merge(tally.Tally.from_json(json.loads(json.dumps(piece.to_json()))))
            with self.subTest(parts=parts):
                self.assertEqual(merged, whole)
                self.assertEqual(merged.seeds, [[5, 404]])
        self.assertEqual(tally.Tally(), tally.Tally.from_json(tally.Tally().to_json()))
        # a tally written before the refused chips and the floor were counted reads them as 0
        older = whole.to_json()
        for name in tally.Tally.LATER_INTS:
            del older[name]
        self.assertEqual(tally.Tally.from_json(older).below_floor, 0)
        self.assertGreater(whole.below_floor, 0)
        self.assertNotEqual(tally_of(runs[:10]), tally_of(runs[:11]))

    def test_json_keys_are_strings_and_values_plain(self):
        def plain(value):
            if isinstance(value, dict):
                return all(isinstance(k, str) and plain(v) for k, v in value.items())
            if isinstance(value, list):
                return all(plain(v) for v in value)
            return value is None or isinstance(value, (int, str))
        batch = tally.BatchTally(3)
        for seed in range(20):
            batch.add_seed({i: r for i, r in enumerate(random_runs(seed, 3, first_seed=seed))})
        self.assertTrue(plain(batch.to_json()))
        self.assertEqual(json.loads(json.dumps(batch.to_json())), batch.to_json())

    def test_seed_ranges(self):
        cases = [  # ranges added in turn, the set they make
            ([(1, 3), (4, 6)], [[1, 6]]),
            ([(10, 12), (1, 2), (5, 5)], [[1, 2], [5, 5], [10, 12]]),
            ([(10, 12), (1, 2), (3, 9)], [[1, 12]]),
            ([(5, 9), (1, 20)], [[1, 20]]),
        ]
        for added, expected in cases:
            ranges = []
            for first, last in added:
                seed_ranges.add(ranges, first, last)
            with self.subTest(added=added):
                self.assertEqual(ranges, expected)
        overlaps = [([[1, 5]], [[6, 9]], False), ([[1, 5]], [[5, 9]], True),
                    ([[1, 2], [8, 9]], [[3, 7]], False), ([[1, 2], [8, 9]], [[3, 8]], True), ([], [[1, 1]], False)]
        for a, b, expected in overlaps:
            with self.subTest(a=a, b=b):
                self.assertEqual(seed_ranges.overlap(a, b), expected)
                self.assertEqual(seed_ranges.overlap(b, a), expected)


class Pairs(unittest.TestCase):
    def test_paired_sums_and_their_merge(self):
        rows = [random_runs(k, 120, errors=0.1) for k in range(4)]
        whole = tally.BatchTally(4)
        halves = [tally.BatchTally(4), tally.BatchTally(4)]
        for s in range(120):
            seed_runs = {i: rows[i][s] for i in range(4)}
            whole.add_seed(seed_runs)
            halves[s % 2].add_seed(seed_runs)
        self.assertEqual(tally.BatchTally.from_json(halves[1].to_json()).merge(halves[0]), whole)
        for i in range(4):
            for j in range(4):
                if i == j:
                    continue
                both = [(a, b) for a, b in zip(rows[i], rows[j]) if a.error is None and b.error is None]
                diffs = [round(a.final_balance * 100) - round(b.final_balance * 100) for a, b in both]
                with self.subTest(i=i, j=j):
                    self.assertEqual(whole.pair(i, j), (
                        len(both), sum(a.outcome == "Won" and b.outcome != "Won" for a, b in both),
                        sum(b.outcome == "Won" and a.outcome != "Won" for a, b in both),
                        sum(diffs), sum(d * d for d in diffs)))
        self.assertEqual(tally.BatchTally(2).pair(0, 1), (0, 0, 0, 0, 0))
        with self.assertRaises(ValueError):
            whole.merge(tally.BatchTally(3))


if __name__ == "__main__":
    unittest.main()
