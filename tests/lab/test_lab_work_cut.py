"""How a batch's work is cut for its workers, and the paired sums of rows
played in different chunks: exact, whatever the cut."""
import array
import dataclasses
import itertools
import random
import unittest

from tests.support.qv_support import MODULE_DIR, module_built
from quorvex_tools import run_settings
from quorvex_tools.lab import batch, pair_sums, runner, tally


def naive_sums(count, seeds):
    """The flat list of paired sums, pair by pair and seed by seed."""
    sums = [0] * (tally.WIDTH * count * (count - 1) // 2)
    for active, ended, won, cents in seeds:
        ends = [(i, w, c) for i, e, w, c in zip(active, ended, won, cents) if e]
        for a, (i, won_i, b_i) in enumerate(ends):
            for j, won_j, b_j in ends[a + 1:]:
                at = tally.pair_slot(i, j, count)
                d = b_i - b_j
                sums[at] += 1
                sums[at + 1] += bool(won_i and not won_j)
                sums[at + 2] += bool(won_j and not won_i)
                sums[at + 3] += d
                sums[at + 4] += d * d
    return sums


def random_seeds(rng, count, seeds, errors, scale, changing):
    found, active = [], list(range(count))
    for _ in range(seeds):
        if changing and rng.random() < 0.2:
            active = sorted(rng.sample(range(count), rng.randint(1, count)))
        ended = [rng.random() >= errors for _ in active]
        won = [e and rng.random() < 0.45 for e in ended]
        found.append((active, ended, won, [rng.randint(-scale, scale) for _ in active]))
    return found


class PairSums(unittest.TestCase):
    def test_blocked_sums_equal_those_of_every_pair_of_every_seed(self):
        cases = [
            # name, rows, seeds, share of runs ended by an error, balances up to, rows played change
            ("every run ended", 40, 30, 0.0, 20_000, False),
            ("some runs ended by an error", 40, 30, 0.1, 20_000, False),
            ("most runs ended by an error", 12, 20, 0.7, 20_000, False),
            ("rows dropped and taken up", 50, 40, 0.05, 20_000, True),
            ("a hundred rows", 100, 6, 0.02, 20_000, False),
            ("balances far apart: a field fills", 9, 300, 0.0, 2 ** 29, False),
            ("balances too far apart for a field", 7, 10, 0.1, 2 ** 53, False),
            ("one row", 1, 5, 0.0, 100, False),
            ("one seed", 30, 1, 0.0, 100, False),
        ]
        rng = random.Random(22)
        for name, rows, seeds, errors, scale, changing in cases:
            with self.subTest(name):
                found = random_seeds(rng, rows, seeds, errors, scale, changing)
                part = tally.BatchTally(rows)
                for seed in found:
                    part.add_pairs(*seed)
                self.assertEqual(part.sums, naive_sums(rows, found))

    @unittest.skipUnless(module_built("_quorvex_lab"), "the lab's native module is not built")
    def test_sums_of_blocks_of_seeds_equal_those_of_every_pair_of_every_seed(self):
        cases = [
            # name, rows, blocks of seeds, share of runs ended by an error, balances up to, rows played change
            ("every run ended", 40, (30, 1, 65), 0.0, 20_000, False),
            ("some runs ended by an error", 40, (30, 64, 3), 0.1, 20_000, False),
            ("every run of a seed ended by an error", 6, (10,), 1.0, 100, False),
            ("rows dropped and taken up", 50, (40, 17, 9), 0.05, 20_000, True),
            ("balances far apart: the fields fill and are flushed", 9, (100, 100, 100), 0.0, 2 ** 29, False),
            ("balances too far apart for a field", 7, (10, 3), 0.1, 2 ** 53, False),
            ("one row", 1, (5,), 0.0, 100, False),
        ]
        rng = random.Random(31)
        for name, rows, blocks, errors, scale, changing in cases:
            with self.subTest(name):
                part, every = tally.BatchTally(rows), []
                for seeds in blocks:
                    active = sorted(rng.sample(range(rows), rng.randint(1, rows))) if changing else range(rows)
                    found = random_seeds(rng, len(active), seeds, errors, scale, False)
                    every += [(list(active), e, w, c) for _, e, w, c in found]
                    columns = [batch.SeedColumns(bytes(s[1][k] for s in found), bytes(s[2][k] for s in found),
                                                 array.array("q", (s[3][k] for s in found)))
                               for k in range(len(active))]
                    part.add_block(list(active), columns)
                self.assertIsNotNone(part._pending.module, "played in native code")
                self.assertEqual(part.sums, naive_sums(rows, every))

    @unittest.skipUnless(module_built("_quorvex_lab"), "the lab's native module is not built")
    def test_native_block_refuses_what_it_cannot_add(self):
        native = pair_sums.native()
        one = array.array("q", [5, 6])
        fields = bytearray(8 * tally.WIDTH * 3)    # three combinations
        cases = [
            # name, arguments, error
            ("fields of another count", (bytearray(8), 3, 10, [0, 1], [b"\1\1"] * 2, [b"\0\0"] * 2, [one] * 2),
             ValueError),
            ("rows not ascending", (fields, 3, 10, [1, 0], [b"\1\1"] * 2, [b"\0\0"] * 2, [one] * 2), ValueError),
            ("a row beyond the count", (fields, 3, 10, [0, 3], [b"\1\1"] * 2, [b"\0\0"] * 2, [one] * 2),
             ValueError),
            ("columns of other lengths", (fields, 3, 10, [0, 1], [b"\1\1", b"\1"], [b"\0\0"] * 2, [one] * 2),
             ValueError),
            ("fewer columns than rows", (fields, 3, 10, [0, 1], [b"\1\1"], [b"\0\0"] * 2, [one] * 2), ValueError),
            ("a negative headroom", (fields, 3, -1, [0, 1], [b"\1\1"] * 2, [b"\0\0"] * 2, [one] * 2), ValueError),
            ("balances that are no buffer", (fields, 3, 10, [0, 1], [b"\1\1"] * 2, [b"\0\0"] * 2, [[5, 6]] * 2),
             TypeError),
            ("read-only fields", (bytes(fields), 3, 10, [0, 1], [b"\1\1"] * 2, [b"\0\0"] * 2, [one] * 2),
             (TypeError, BufferError)),
            # 2**62 combinations have a number of pairs whose bytes wrap round to 0
            ("a count whose fields wrap round", (bytearray(), 2**62, 10, [0, 2**61], [b"\1\1"] * 2, [b"\0\0"] * 2,
                                                 [one] * 2), ValueError),
            ("fields not aligned as 8-byte fields",
             (memoryview(bytearray(len(fields) + 1))[1:], 3, 10, [0, 1], [b"\1\1"] * 2, [b"\0\0"] * 2, [one] * 2),
             ValueError),
        ]
        for name, arguments, error in cases:
            with self.subTest(name):
                with self.assertRaises(error):
                    native.add_pair_block(*arguments)
                self.assertEqual(fields, bytearray(len(fields)), "a refused block added nothing")
        self.assertIsNone(native.add_pair_block(fields, 3, 0, [0, 1], [b"\1\1"] * 2, [b"\0\0"] * 2, [one] * 2),
                          "a block needing more than the headroom")
        self.assertEqual(native.add_pair_block(fields, 3, 10, [0, 1], [b"\1\1"] * 2, [b"\0\0"] * 2,
                                               [one, array.array("q", [7, 6])]), 5)
        held = bytes(fields)

        class Emptying(int):
            """A sum whose addition empties the list it sits in."""
            def __add__(self, other):
                shrinking.clear()
                return int(self) + other

        shrinking = [Emptying(0)] + [0] * (tally.WIDTH * 3 - 1)
        refused = [
            # name, sums
            ("one sum too many", [0] * (tally.WIDTH * 3 + 1)),
            ("one sum too few", [0] * (tally.WIDTH * 3 - 1)),
            ("a tuple", (0,) * (tally.WIDTH * 3)),
            ("a list emptied by a sum's addition", shrinking),
        ]
        for name, sums in refused:
            with self.subTest(name):
                with self.assertRaises(ValueError):
                    native.flush_pair_sums(fields, sums)
                self.assertEqual(bytes(fields), held, "a refused flush moved nothing")
        fields[:] = held
        sums = [0] * (tally.WIDTH * 3)
        native.flush_pair_sums(fields, sums)
        self.assertEqual(sums[:tally.WIDTH], [2, 0, 0, -2, 4])
        self.assertEqual(fields, bytearray(len(fields)))

    def test_sums_added_after_a_read_and_merged_stay_exact(self):
        rng = random.Random(5)
        found = random_seeds(rng, 20, 30, 0.1, 5000, False)
        halves = tally.BatchTally(20), tally.BatchTally(20)
        for k, seed in enumerate(found):
            halves[k % 2].add_pairs(*seed)
            if k == 10:
                halves[0].pair(0, 1)   # a read in the middle flushes what is pending
        whole = tally.BatchTally(20).merge(halves[0]).merge(halves[1])
        self.assertEqual(whole.sums, naive_sums(20, found))
        self.assertEqual(tally.BatchTally.from_json(whole.to_json()), whole)


class Cut(unittest.TestCase):
    def test_every_worker_has_work_whatever_the_shape(self):
        cases = [
            # rows, seeds, workers
            (1000, 40, 8),     # few seeds of many rows
            (1000, 2000, 8),   # a wide sweep: blocks of many seeds
            (1000, 4, 15),     # a race's round of a wide sweep
            (2, 100_000, 8),   # many seeds of few rows
            (1, 1000, 1),
            (30, 6, 3),
            (7, 1, 4),         # fewer runs than the workers can share evenly
            (1, 3, 8),
        ]
        for (rows, seeds, jobs), (simulator, most) in itertools.product(cases, batch.MOST_CHUNK_RUNS.items()):
            with self.subTest(rows=rows, seeds=seeds, jobs=jobs, simulator=simulator):
                active = list(range(rows))
                chunks = list(batch.cut(100, 100 + seeds, active, jobs, most))
                played = [(r, s) for c in chunks for r in c.rows for s in range(c.start, c.stop)]
                self.assertEqual(len(played), rows * seeds)
                self.assertEqual(set(played), {(r, s) for r in active for s in range(100, 100 + seeds)})
                self.assertEqual([c.number for c in chunks], list(range(len(chunks))))
                self.assertGreaterEqual(len(chunks), min(jobs, rows * seeds))
                if rows * seeds >= 16 * jobs:
                    self.assertGreaterEqual(len(chunks), 8 * jobs)
                for c in chunks:
                    self.assertLessEqual(len(c.rows) * (c.stop - c.start), most)
                # seed block by seed block, each block covering every row once
                blocks = {}
                for c in chunks:
                    blocks.setdefault(c.block, []).append(c)
                self.assertEqual([c.block for c in chunks], sorted(c.block for c in chunks))
                for block in blocks.values():
                    self.assertEqual(sorted(r for c in block for r in c.rows), active)
                    self.assertEqual(len({(c.start, c.stop) for c in block}), 1)
                # where a chunk's runs allow, a seed block holds many seeds: the pairs' pass is paid per block
                budget = min(most, rows * seeds // (jobs * batch.CHUNKS_PER_WORKER))
                if budget >= batch.LEAST_BLOCK_SEEDS:
                    for number in sorted(blocks)[:-1]:
                        chunk = blocks[number][0]
                        self.assertGreaterEqual(chunk.stop - chunk.start, min(seeds, batch.LEAST_BLOCK_SEEDS))

    def test_a_span_of_rows_played_now(self):
        active = [3, 8, 9, 40]
        chunks = list(batch.cut(1, 51, active, 2))
        self.assertEqual(sorted({r for c in chunks for r in c.rows}), active)


@unittest.skipUnless(module_built("Quorvex"), "the Quorvex module is not built")
class SplitRows(unittest.TestCase):
    def test_rows_split_over_workers_give_the_tally_of_one_place(self):
        combinations = [dataclasses.replace(run_settings.DEFAULTS, prog=prog, window=window, seed=7)
                        for prog in ("Fibonacci", "Scaled Progression A") for window in range(1, 16)]
        chunks = list(batch.cut(7, 13, list(range(len(combinations))), 3))
        self.assertGreater(len({c.rows for c in chunks}), 1, "the rows are not split")
        host = runner.LabHost(MODULE_DIR)
        expected, seeds = tally.BatchTally(len(combinations)), []
        with host:
            for seed in range(7, 13):
                found = [host.play(st, seed) for st in combinations]
                expected.add_seed(dict(enumerate(found)))
                seeds.append((range(len(found)), [r.error is None for r in found], [r.outcome == "Won" for r in found],
                              [round(r.final_balance * 100) if r.error is None else 0 for r in found]))
        self.assertEqual(expected.sums, naive_sums(len(combinations), seeds))
        played = {}
        for jobs in (1, 3):
            work = batch.Batch(combinations, 7, 6, jobs=jobs, module_dir=MODULE_DIR)
            played[jobs] = work.run()
            with self.subTest(jobs=jobs):
                self.assertFalse(work.interrupted)
                self.assertEqual(played[jobs], expected)
                self.assertEqual(played[jobs].sums, expected.sums)
        self.assertTrue(any(expected.sums[k] for k in range(3, len(expected.sums), tally.WIDTH)))


if __name__ == "__main__":
    unittest.main()
