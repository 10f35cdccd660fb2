"""The ranking's pairs compared in native code: the frontier
(pair_sums.frontier_scan) finds the very rows the ranking's own loop in
Python finds, and the race's comparisons on "Won" (pair_sums.won_beaters)
are beaten_by's, double for double, on sweeps of close rows, equal rows,
rows far apart, sums too large for doubles and rows with errors."""
import random
import unittest
from unittest import mock

from tests.support.qv_support import module_built

from quorvex_tools.lab import pair_sums, ranking, tally
from quorvex_tools.lab.run_result import RunResult


def made_batch(rng, rows, seeds, chances, gain_scale, errors=0.0, copies=0):
    """A BatchTally of `rows` rows (the last `copies` of them copies of row 0)."""
    found = tally.BatchTally(rows)
    for seed in range(seeds):
        runs = {}
        for i in range(rows - copies):
            if rng.random() < errors:
                runs[i] = RunResult(seed, error="TableError: x")
                continue
            won = rng.random() < chances[i]
            gain = rng.randint(0, gain_scale) if won else -rng.randint(0, 5 * gain_scale)
            runs[i] = RunResult(seed, outcome="Won" if won else "Lost", final_balance=(10000 + gain) / 100,
                                spins=5, lowest_cents=9000, table_cents=10000 + gain, staked_cents=500)
        for i in range(rows - copies, rows):
            runs[i] = runs[0]
        found.add_seed(runs)
    return found


@unittest.skipUnless(module_built("_quorvex_lab"), "the lab's native module is not built")
class NativeFrontier(unittest.TestCase):
    def test_the_same_rows_as_the_loop_in_python(self):
        rng = random.Random(8)
        cases = [
            # name, rows, seeds, chance of "Won" per row, gains up to (cents), share of errors, copies of row 0
            ("close rows", 30, 300, [0.5 + 0.005 * k for k in range(30)], 2000, 0.0, 0),
            ("rows far apart", 20, 200, [0.05 * k for k in range(20)], 3000, 0.0, 0),
            ("equal rows: every comparison a tie", 12, 150, [0.6] * 12, 1000, 0.0, 8),
            ("squares beyond 64 bits", 10, 200, [0.4 + 0.05 * k for k in range(10)], 10 ** 9, 0.0, 0),
            ("runs ended by errors", 15, 200, [0.3 + 0.04 * k for k in range(15)], 2000, 0.05, 0),
            ("one seed", 6, 1, [0.5] * 6, 100, 0.0, 0),
        ]
        for name, rows, seeds, chances, scale, errors, copies in cases:
            with self.subTest(name):
                batch = made_batch(rng, rows, seeds, chances, scale, errors, copies)
                starts = [10000] * rows
                candidates = list(range(rows))
                native = ranking.frontier(batch, starts, candidates)
                with mock.patch.object(pair_sums, "frontier_scan", lambda b, c, *rest: [0] * len(c)):
                    in_python = ranking.frontier(batch, starts, candidates)
                self.assertEqual(native, in_python)

    def test_native_code_settles_most_rows_and_leaves_what_it_cannot(self):
        rng = random.Random(3)
        cases = [
            # name, gains up to (cents), whether every row is settled natively
            ("ordinary gains", 2000, True),
            ("squares beyond 64 bits", 10 ** 9, False),
        ]
        for name, scale, settled in cases:
            with self.subTest(name):
                rows = 10
                batch = made_batch(rng, rows, 200, [0.4 + 0.05 * k for k in range(rows)], scale)
                z = ranking.sweep_look(rows).z()
                won = {i: ranking.metric(batch.tallies[i], 10000, "won") for i in range(rows)}
                gain = {i: ranking.metric(batch.tallies[i], 10000, "gain") for i in range(rows)}
                order = sorted(range(rows), key=lambda j: (-won[j], -gain[j]))
                found = pair_sums.frontier_scan(batch, list(range(rows)), order, won, gain, z, None)
                self.assertEqual(all(entry < 0 for entry in found), settled, found)
                self.assertTrue(any(entry == pair_sums.BEATEN for entry in found) or not settled, found)

    def test_the_race_comparisons_are_those_of_python(self):
        rng = random.Random(12)
        cases = [
            # name, rows, seeds, chance of "Won" per row, share of errors, copies of row 0, some row beaten
            ("close rows", 25, 300, [0.5 + 0.004 * k for k in range(25)], 0.0, 0, False),
            ("rows far apart", 15, 200, [0.06 * k for k in range(15)], 0.0, 0, True),
            ("equal rows", 10, 100, [0.5] * 10, 0.0, 6, False),
            ("runs ended by errors", 12, 200, [0.2 + 0.05 * k for k in range(12)], 0.1, 0, True),
        ]
        for name, rows, seeds, chances, errors, copies, beaten in cases:
            with self.subTest(name):
                batch = made_batch(rng, rows, seeds, chances, 2000, errors, copies)
                others = [[j for j in range(rows) if rng.random() < 0.8] for _ in range(rows)]
                zs = [ranking.z_for(0.95, rng.randint(1, 500)) for _ in range(rows)]
                found = ranking.beaten_by_each(batch, list(range(rows)), others, "won", zs)
                expected = [ranking.beaten_by(batch, i, others[i], "won", zs[i]) for i in range(rows)]
                self.assertEqual(found, expected)
                if beaten:
                    self.assertTrue(any(f is not None for f in found))
                self.assertNotIn(False, pair_sums.won_beaters(batch, list(range(rows)), others, zs))

    def test_refusals(self):
        native = pair_sums.native()
        sums = [0] * (tally.WIDTH * 3)
        cases = [
            # name, arguments
            ("sums of another count", ([0] * 5, 3, [0, 1], [0, 1], [0.1, 0.2], [0.0, 0.0], 2.0, None)),
            ("a candidate beyond the count", (sums, 3, [0, 3], [0, 3], [0.1, 0.2], [0.0, 0.0], 2.0, None)),
            ("an order of rows that are no candidates", (sums, 3, [0, 1], [2], [0.1, 0.2], [0.0, 0.0], 2.0, None)),
            ("figures of fewer rows", (sums, 3, [0, 1], [0, 1], [0.1], [0.0, 0.0], 2.0, None)),
        ]
        for name, arguments in cases:
            with self.subTest(name):
                with self.assertRaises(ValueError):
                    native.frontier_scan(*arguments)
        for name, arguments in [("sums of another count", ([0] * 5, 3, [0], [[1]], [2.0])),
                                ("a row beyond the count", (sums, 3, [3], [[1]], [2.0])),
                                ("others beyond the count", (sums, 3, [0], [[5]], [2.0])),
                                ("fewer lists of others than rows", (sums, 3, [0, 1], [[1]], [2.0, 2.0]))]:
            with self.subTest(name):
                with self.assertRaises(ValueError):
                    native.won_beaters(*arguments)


if __name__ == "__main__":
    unittest.main()
