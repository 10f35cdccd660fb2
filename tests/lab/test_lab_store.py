"""The lab's shard plan and its store, as libraries: the seed ranges of the
shards of a batch, the settings a store is made with and checked against,
whole chunks only, and the stored parts a batch takes back."""
import json
import os
import random
import sqlite3
import subprocess
import sys
import textwrap
import unittest

from tests.support import lab_support  # noqa: F401  (puts the package on the path)
from tests.support.folders import temporary_folder

from quorvex_tools import cli, run_settings
from quorvex_tools.lab import shard, store, tally
from quorvex_tools.lab.run_result import RunResult


def made_up_run(rng, seed):
    return RunResult(seed, outcome=rng.choice(["Won", "Lost"]), final_balance=round(rng.uniform(40, 115), 2),
                     spins=rng.randint(1, 60), staked_cents=rng.randint(0, 5000), max_stake_cents=rng.randint(0, 900),
                     lowest_cents=rng.randint(4000, 10000), table_cents=10000)


def part_of(first, last, combinations=2, seed=0):
    """A BatchTally of made-up runs of seeds first..last of every combination."""
    rng = random.Random(seed * 7919 + first)
    part = tally.BatchTally(combinations)
    for s in range(first, last + 1):
        part.add_seed({index: made_up_run(rng, s) for index in range(combinations)})
    return part


def rows_part(first, last, rows, combinations=4):
    """A BatchTally of seeds first..last of the combinations `rows` alone,
    each run made up from its seed and combination only (as the lab's are)."""
    part = tally.BatchTally(combinations)
    for s in range(first, last + 1):
        part.add_seed({index: made_up_run(random.Random(s * 131 + index), s) for index in rows})
    return part


class ShardRanges(unittest.TestCase):
    def test_shards_cover_the_seeds_in_order_sizes_within_one(self):
        for first, runs, n in [(7, 10, 1), (7, 10, 3), (-5, 301, 3), (0, 8, 8), (100, 1000, 7), (1, 2, 2)]:
            with self.subTest(first=first, runs=runs, n=n):
                ranges = [shard.seed_range(first, runs, k, n) for k in range(1, n + 1)]
                seeds = [s for start, count in ranges for s in range(start, start + count)]
                self.assertEqual(seeds, list(range(first, first + runs)))
                sizes = [count for _, count in ranges]
                self.assertLessEqual(max(sizes) - min(sizes), 1)
                self.assertGreater(min(sizes), 0)
                self.assertEqual(sizes, sorted(sizes, reverse=True))  # the larger ones first

    def test_flag_text(self):
        good = [("1/1", 5, (1, 1)), ("3/3", 5, (3, 3)), (" 2 / 5 ", 5, (2, 5)), ("5/5", 5, (5, 5))]
        for text, runs, expected in good:
            with self.subTest(text=text):
                self.assertEqual(shard.parse(text, runs), expected)
        bad = ["3/2", "0/0", "1/0", "0/3", "x", "-1/2", "1/-2", "1/2/3", "1.0/2", "", "6/6", "1/6", "½/2"]
        for text in bad:
            with self.subTest(text=text):
                with self.assertRaises(cli.UsageError) as caught:
                    shard.parse(text, 5)
                self.assertTrue(str(caught.exception).startswith("--shard takes K/N"), caught.exception)
                self.assertIn("at most 5", str(caught.exception))


class Identity(unittest.TestCase):
    def test_seed_and_runs_do_not_count_every_result_setting_does(self):
        base = run_settings.RunSettings()
        same = store.identity([base], [])
        self.assertEqual(store.identity([run_settings.RunSettings(seed=99)], []), same)
        changed = {"type": "Sections", "prog": "Scaled Progression A", "window": 7, "base_unit": 2,
                   "balance": 200, "goal": 20, "max_loss": 40, "casino": "C", "table": "T", "currency": "USD",
                   "chips": (1, 5), "max_dozen": 500, "gate_miss": 0.1, "close_miss": 0.1, "light_polls": 1,
                   "max_spins": 500}
        self.assertEqual(set(changed) | {"seed"}, set(base.as_dict()), "a setting the store does not key")
        for field, value in changed.items():
            with self.subTest(field=field):
                other = run_settings.RunSettings(**{field: value})
                self.assertNotEqual(store.identity([other], []), same)
        two = [base, run_settings.RunSettings(window=3)]
        self.assertNotEqual(store.identity(two, ["window"]), store.identity(two[::-1], ["window"]))
        self.assertNotEqual(store.identity(two, ["window"]), store.identity(two, []))
        self.assertEqual(json.loads(same), json.loads(store.identity([base], [])))


class StoreFile(unittest.TestCase):
    def setUp(self):
        self.dir = temporary_folder(self, "quorvex-store-")
        self.path = os.path.join(self.dir, "study.db")
        self.combinations = [run_settings.RunSettings(), run_settings.RunSettings(window=3)]
        self.identity = store.identity(self.combinations, ["window"])

    def open(self):
        s = store.Store(self.path, self.identity, len(self.combinations))
        self.addCleanup(s.close)
        return s

    def test_check_refuses_what_cannot_be_a_store_of_these_settings(self):
        with open(os.path.join(self.dir, "text.db"), "w") as f:
            f.write("not a database\n")
        sqlite3.connect(os.path.join(self.dir, "other.db")).executescript("CREATE TABLE t (x); INSERT INTO t VALUES (1);")
        store.Store(os.path.join(self.dir, "study-of-others.db"),
                    store.identity([run_settings.RunSettings(goal=20)], []), 1).close()
        cases = [("", "can be written"), (self.dir, "can be written"),
                 (os.path.join(self.dir, "missing", "s.db"), "can be written"),
                 ("/proc/version", "a store the lab wrote"),
                 ("/proc/no-such-store.db", "can be written"),
                 (os.path.join(self.dir, "text.db"), "a store the lab wrote"),
                 (os.path.join(self.dir, "other.db"), "a store the lab wrote"),
                 (os.path.join(self.dir, "study-of-others.db"), "the same settings and sweep")]
        for path, says in cases:
            with self.subTest(path=path):
                before = sorted(os.listdir(self.dir))
                with self.assertRaises(cli.UsageError) as caught:
                    store.check(path, self.identity)
                self.assertTrue(str(caught.exception).startswith("--store takes "), caught.exception)
                self.assertIn(says, str(caught.exception))
                self.assertEqual(sorted(os.listdir(self.dir)), before, "the check left a file")
        self.assertIn("goal 20", str(self.refusal(os.path.join(self.dir, "study-of-others.db"))))

    def refusal(self, path):
        try:
            store.check(path, self.identity)
        except cli.UsageError as error:
            return error
        self.fail("no refusal")

    def test_check_makes_no_file_and_takes_its_own_store(self):
        self.assertEqual(store.check(self.path, self.identity), self.path)
        self.assertFalse(os.path.exists(self.path))
        self.open().add(7, 9, part_of(7, 9))
        self.assertEqual(store.check(self.path, self.identity), self.path)

    def test_an_empty_file_is_a_new_store(self):
        open(self.path, "w").close()  # as `touch study.db` leaves it
        self.assertEqual(store.check(self.path, self.identity), self.path)
        self.assertEqual(os.path.getsize(self.path), 0, "the check wrote into it")
        self.open().add(7, 9, part_of(7, 9))
        self.assertEqual(store.check(self.path, self.identity), self.path)
        found, covered = self.open().stored_within(7, 9)
        self.assertEqual(covered, [(7, 9)])
        other = store.identity([run_settings.RunSettings(goal=20)], [])
        with self.assertRaises(cli.UsageError):  # once written, it is a store of these settings only
            store.check(self.path, other)

    def test_stored_parts_inside_a_range_are_merged_none_twice(self):
        s = self.open()
        chunks = [(7, 9), (10, 19), (20, 20), (30, 39), (30, 34), (35, 45)]
        for first, last in chunks:
            s.add(first, last, part_of(first, last))
        cases = [  # asked range, the chunks taken, the seeds they cover, what is left to play
            ((7, 20), [(7, 9), (10, 19), (20, 20)], [(7, 20)], []),
            # (35, 45) overlaps (30, 39), taken first
            ((7, 50), [(7, 9), (10, 19), (20, 20), (30, 39)], [(7, 20), (30, 39)], [(21, 29), (40, 50)]),
            ((8, 29), [(10, 19), (20, 20)], [(10, 20)], [(8, 9), (21, 29)]),
            ((30, 34), [(30, 34)], [(30, 34)], []),
            ((1, 6), [], [], [(1, 6)]),
            ((31, 44), [], [], [(31, 44)]),
        ]
        for (first, last), taken, seeds, left in cases:
            with self.subTest(asked=(first, last)):
                found, covered = s.stored_within(first, last)
                self.assertEqual(covered, seeds)
                self.assertEqual(store.missing(first, last, covered), left)
                expected = tally.BatchTally(2)
                for low, high in taken:
                    expected.merge(part_of(low, high))
                self.assertEqual(found, expected)

    def test_stored_rows_serve_the_same_rows_or_fewer(self):
        s = store.Store(self.path, self.identity, 4)
        self.addCleanup(s.close)
        every, some, two = [0, 1, 2, 3], [0, 2, 3], [0, 2]
        for first, last, rows in [(1, 10, every), (11, 20, some), (21, 30, two), (31, 40, [1, 3])]:
            s.add(first, last, rows_part(first, last, rows), rows)
        cases = [  # rows asked, seeds asked, the seeds they cover
            (None, (1, 40), [(1, 10)]),           # every row: only the chunks of every row
            (every, (1, 40), [(1, 10)]),
            (some, (1, 40), [(1, 20)]),           # a chunk of every row serves three of them
            (two, (1, 40), [(1, 30)]),
            ([1], (1, 40), [(1, 10), (31, 40)]),
            ([1, 2], (1, 40), [(1, 10)]),
            (two, (5, 25), [(11, 20)]),           # chunks reaching outside the seeds are not taken
        ]
        for rows, (first, last), seeds in cases:
            with self.subTest(rows=rows, seeds=(first, last)):
                found, covered = s.stored_within(first, last, rows)
                self.assertEqual(covered, seeds)
                expected = tally.BatchTally(4)
                for low, high in seeds:
                    expected.merge(rows_part(low, high, every if rows is None else rows))
                self.assertEqual(found, expected, "not what playing those rows alone leaves")

    def test_a_store_of_the_older_layout_reads_as_every_row(self):
        connection = sqlite3.connect(self.path)
        connection.executescript("""
            CREATE TABLE study (format INTEGER NOT NULL, identity TEXT NOT NULL);
            CREATE TABLE chunks (first_seed INTEGER NOT NULL, last_seed INTEGER NOT NULL, part TEXT NOT NULL);""")
        connection.execute("INSERT INTO study VALUES (?, ?)", (store.FORMAT, self.identity))
        connection.execute("INSERT INTO chunks VALUES (7, 9, ?)", (json.dumps(part_of(7, 9).to_json()),))
        connection.commit()
        connection.close()
        self.assertEqual(store.check(self.path, self.identity), self.path)
        s = self.open()
        s.add(10, 12, rows_part(10, 12, [1], 2), [1])
        self.assertEqual(s.stored_within(7, 12), (part_of(7, 9), [(7, 9)]))
        found, covered = s.stored_within(7, 12, [1])
        self.assertEqual(covered, [(7, 12)])
        self.assertEqual(found.tallies[0].runs, 0)
        self.assertEqual(found.tallies[1].runs, 6)

    def test_a_killed_writer_leaves_whole_chunks(self):
        # a child process writes chunks as fast as it can and is killed at once
        script = textwrap.dedent("""
            from tests.lab.test_lab_store import part_of
            from quorvex_tools.lab import store
            s = store.Store(%r, %r, 2)
            print("open", flush=True)
            k = 0
            while True:
                s.add(k * 41, k * 41 + 40, part_of(k * 41, k * 41 + 40))
                k += 1
        """ % (self.path, self.identity))
        child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True)
        self.assertEqual(child.stdout.readline().strip(), "open")
        while True:
            count = sqlite3.connect(self.path).execute("SELECT count(*) FROM chunks").fetchone()[0]
            if count >= 3:
                break
        child.kill()
        child.wait()
        child.stdout.close()
        s = self.open()
        chunks = s.chunks()
        self.assertGreaterEqual(len(chunks), 3)
        last = chunks[-1][1]
        found, covered = s.stored_within(0, last)
        self.assertEqual(covered, [(0, last)])
        expected = tally.BatchTally(2)
        for low, high in chunks:
            expected.merge(part_of(low, high))
        self.assertEqual(found, expected)


class FakeBatch:
    """A chunk's batch of made-up runs; `made` records every one made."""
    made = []

    def __init__(self, first, runs, rows):
        self.first, self.runs, self.rows = first, runs, rows
        self.jobs, self.interrupted = 2, False
        FakeBatch.made.append((first, first + runs - 1, tuple(rows)))

    def run(self):
        return rows_part(self.first, self.first + self.runs - 1, self.rows)


def drop_the_worst_by_balance(batch, active):
    """A race rule for the test: the row of the lowest balance sum goes, while two or more are left."""
    if len(active) < 3:
        return []
    return [min(active, key=lambda i: (batch.tallies[i].balance_sum, i))]


class StoredRace(unittest.TestCase):
    """A batch against a store, round by round: each round's rows follow
    from the stored rounds before it, so a store cut at any chunk goes on to
    the same tally, rounds and drops, and a finished one plays nothing."""

    def setUp(self):
        self.dir = temporary_folder(self, "quorvex-store-")

    def play(self, path, race=drop_the_worst_by_balance):
        FakeBatch.made = []
        with store.Store(path, "race", 4) as s:
            work = store.StoredBatch(s, FakeBatch, 4, 101, 200, lambda rows: 7, race=race)
            work.run()
        return work

    def test_cut_anywhere_it_goes_on_to_the_same_race(self):
        whole = self.play(os.path.join(self.dir, "whole.db"))
        self.assertEqual(len(whole.rounds), 10)
        self.assertEqual(sorted(whole.dropped.values()), [1, 2])     # until two rows are left
        self.assertEqual(whole.total, 4 * 200 - 180 - 160)   # the rows dropped after rounds 1 and 2 of 20 seeds
        self.assertEqual(whole.from_store, 0)
        played = list(FakeBatch.made)
        with store.Store(os.path.join(self.dir, "whole.db"), "race", 4) as s:
            # only round 1 played every row: the full sweep takes that alone
            self.assertEqual(s.stored_within(101, 300), (rows_part(101, 120, range(4)), [(101, 120)]))
        self.assertTrue(all(len(rows) == 4 for first, last, rows in played if last <= 120))
        self.assertTrue(all(len(rows) == 2 for first, last, rows in played if first > 140))
        for kept in (0, 1, 3, 4, len(played) - 1, len(played)):   # 3 chunks make round 1: 4 starts round 2
            with self.subTest(chunks_kept=kept):
                path = os.path.join(self.dir, "cut-%d.db" % kept)
                subprocess.run(["cp", os.path.join(self.dir, "whole.db"), path], check=True)
                with sqlite3.connect(path) as db:
                    db.execute("DELETE FROM chunks WHERE rowid > ?", (kept,))
                again = self.play(path)
                self.assertEqual(FakeBatch.made, played[kept:])
                self.assertEqual((again.tally, again.dropped, again.rounds, again.total),
                                 (whole.tally, whole.dropped, whole.rounds, whole.total))
                self.assertEqual(again.from_store + again.played, whole.played)
                self.assertEqual(again.workers, 0 if kept == len(played) else 2)

    def test_unraced_is_one_round_of_every_row(self):
        work = self.play(os.path.join(self.dir, "plain.db"), race=None)
        self.assertEqual((work.rounds, work.dropped, work.total), ([], {}, 800))
        self.assertEqual(work.tally, rows_part(101, 300, range(4)))
        self.assertEqual(FakeBatch.made[0], (101, 107, (0, 1, 2, 3)))


if __name__ == "__main__":
    unittest.main()
