"""The lab's JSON document both ways: what document.build writes reads
back through document.to_part as the same batch (settings in the flags'
order, runs, mergeable sums, models and ranking), in each of its shapes,
and a document that is not a part of a batch is refused."""
import dataclasses
import json
import os
import random
import unittest
import unittest.mock

from tests.support.folders import temporary_folder

from quorvex_tools import run_settings
from quorvex_tools.lab import document, parts, race_rounds, rows, tally
from quorvex_tools.lab.ranking_record import FAULT, UNSETTLED, BelowEdge, Race, Ranking
from quorvex_tools.lab.run_result import RunResult
from quorvex_tools.lab.summary_record import SizingModel

FIRST_SEED = 11
RUNS = 30


def random_run(rng, seed):
    if rng.random() < 0.05:
        return RunResult(seed, error="TableError: chip %d" % seed, max_stake_cents=rng.randint(0, 900))
    return RunResult(seed, outcome=rng.choice(["Won", "Lost", "Tied", "Table Limit"]),
                     final_balance=round(rng.uniform(0, 200), 2), spins=rng.randint(1, 90),
                     staked_cents=rng.randint(0, 9000), max_stake_cents=rng.randint(0, 900),
                     lowest_cents=rng.randint(0, 10000), table_cents=rng.randint(0, 20000),
                     parted=rng.choice([None, "design", "disagree"]), refused_windows=rng.randint(0, 1),
                     unclosed_bets=rng.randint(0, 1))


def batch(windows, seed=0):
    """(combinations, swept, runs per combination, BatchTally) of a sweep of `windows`."""
    rng = random.Random(seed)
    combinations = [dataclasses.replace(run_settings.DEFAULTS, window=w, seed=FIRST_SEED) for w in windows]
    runs = [[random_run(rng, s) for s in range(FIRST_SEED, FIRST_SEED + RUNS)] for _ in combinations]
    return combinations, ["window"] if len(windows) > 1 else [], runs, parts.tally_of(runs)


def models(count):
    return [SizingModel(chance=round(0.5 + i / 10, 4)) for i in range(count)]


def standing(combinations, swept, runs, found, by="won"):
    chances = models(len(combinations))
    out = rows.summarise_and_rank(combinations, swept, found, by, lambda i: chances[i])
    return dataclasses.replace(out, rows=[dataclasses.replace(row, runs=runs[row.index]) for row in out.rows])


def through_json(doc):
    return json.loads(json.dumps(doc, allow_nan=False))


class RoundTrip(unittest.TestCase):
    def assertSameBatch(self, part, combinations, swept, runs, found, ranking, with_runs=True):
        self.assertEqual(part.combinations, combinations)
        self.assertEqual(part.swept, swept)
        self.assertEqual(part.tally, found)
        self.assertEqual(part.models, models(len(combinations)))
        self.assertEqual(part.ranked_by, None if ranking is None else ranking.by)
        self.assertEqual(part.runs, runs if with_runs else None)

    def test_shapes(self):
        cases = [  # windows, ranked by, the part carried, the runs' lists kept
            ([6], "won", False, True),
            ([6], "won", True, True),
            ([3, 4, 5], "won", False, True),
            ([3, 4, 5], "gain", True, True),
            ([3, 4, 5], "won", True, False),          # a stored batch: the sums, no runs
        ]
        for windows, by, with_part, with_runs in cases:
            with self.subTest(windows=windows, by=by, part=with_part, runs=with_runs):
                combinations, swept, runs, found = batch(windows, seed=len(windows))
                ranked = standing(combinations, swept, runs, found, by)
                doc = document.build(ranked.rows, RUNS, swept, combinations, ranked.ranking,
                                     part=found if with_part else None, with_runs=with_runs)
                part = document.to_part(through_json(doc), "doc")
                self.assertSameBatch(part, combinations, swept, runs, found, ranked.ranking, with_runs)

    def test_the_keys_the_files_carry(self):
        combinations, swept, runs, found = batch([3, 4])
        ranked = standing(combinations, swept, runs, found)
        raced = [dataclasses.replace(row, race=Race(None, RUNS, None)) for row in ranked.rows]
        rounds = [race_rounds.Round(1, FIRST_SEED, FIRST_SEED + RUNS - 1, 2, ())]
        doc = document.build(raced, RUNS, swept, combinations, ranked.ranking, rounds, part=found)
        self.assertEqual(list(doc), ["swept", "combinations", "ranking", "rounds", "part"])
        self.assertEqual(doc["rounds"], [{"round": 1, "first_seed": FIRST_SEED, "last_seed": FIRST_SEED + RUNS - 1,
                                          "playing": 2, "dropped": []}])
        self.assertEqual([race_rounds.Round.from_json(r) for r in through_json(doc)["rounds"]], rounds)
        for row, entry in zip(raced, doc["combinations"]):
            with self.subTest(combination=row.index):
                self.assertEqual(list(entry), ["settings", "summary", "runs", "combination"])
                self.assertEqual(entry["combination"], row.index)
                self.assertEqual(entry["settings"], dict(row.settings.as_dict(), runs=RUNS))
                self.assertEqual(list(entry["summary"])[-2:], ["rank", "race"])
                self.assertEqual((entry["summary"]["rank"], entry["summary"]["race"]),
                                 (row.rank.to_json(), row.race.to_json()))
                self.assertEqual(entry["runs"][0], runs[row.index][0].to_json())
        one = batch([6])
        alone = standing(*one)
        self.assertIsNone(alone.ranking)
        single = document.build(alone.rows, RUNS, [], one[0])
        self.assertEqual(list(single), ["settings", "summary", "runs"])
        self.assertNotIn("rank", single["summary"])

    def test_written_and_read_from_a_file(self):
        combinations, swept, runs, found = batch([3, 4])
        ranked = standing(combinations, swept, runs, found)
        path = os.path.join(temporary_folder(self, "lab-document-"), "doc.json")
        document.write(path, document.build(ranked.rows, RUNS, swept, combinations, ranked.ranking))
        self.assertSameBatch(document.read(path), combinations, swept, runs, found, ranked.ranking)


class Records(unittest.TestCase):
    def test_a_ranking_reads_back_with_the_rows_below_the_edge(self):
        combinations, swept, runs, found = batch([3, 4, 5])
        ranked = standing(combinations, swept, runs, found)
        cases = [  # the rows below the wheel's edge
            (),
            (BelowEdge("window 3", UNSETTLED), BelowEdge("window 5", FAULT)),
        ]
        for below in cases:
            with self.subTest(below=below):
                ranking = dataclasses.replace(ranked.ranking, below_edge=below)
                written = through_json(ranking.to_json())
                self.assertEqual(written["below_edge"], [{"label": b.label, "why": b.why} for b in below])
                self.assertEqual(Ranking.from_json(written), ranking)
        # a ranking written before the rows below the edge were named reads them as not told
        earlier = ranked.ranking.to_json()
        del earlier["below_edge"]
        self.assertIsNone(Ranking.from_json(earlier).below_edge)


class Refused(unittest.TestCase):
    def test_documents_that_are_not_parts(self):
        combinations, swept, runs, found = batch([3, 4])
        ranked = standing(combinations, swept, runs, found)
        good = through_json(document.build(ranked.rows, RUNS, swept, combinations, ranked.ranking))

        def changed(change):
            doc = json.loads(json.dumps(good))
            change(doc)
            return doc

        def drop_runs(doc):
            for entry in doc["combinations"]:
                del entry["runs"]

        def short_part(doc):
            doc["part"] = tally.BatchTally(1).to_json()

        cases = [  # document, words of the refusal
            ([good], "is not a lab document"),
            (changed(drop_runs), "neither the runs nor the part"),
            (changed(lambda doc: doc["combinations"][1].update(combination=doc["combinations"][0]["combination"])),
             "numbers its combinations wrongly"),
            (changed(lambda doc: doc["combinations"][0].update(combination=2)), "numbers its combinations wrongly"),
            (changed(short_part), "holds 2 combinations and a part of 1"),
        ]
        for doc, words in cases:
            with self.subTest(words=words):
                with self.assertRaises(parts.Mismatch) as caught:
                    document.to_part(doc, "doc.json")
                self.assertIn(words, str(caught.exception))


class CheckedShape(unittest.TestCase):
    """A value of a document that the lab never writes is the file's fault,
    named with the file and the value (parts.Unreadable); whatever fails
    once the checks have passed is a fault of the reader, and stays the
    error it is."""

    @classmethod
    def setUpClass(cls):
        combinations, swept, runs, found = batch([3, 4])
        ranked = standing(combinations, swept, runs, found)
        cls.good = through_json(document.build(ranked.rows, RUNS, swept, combinations, ranked.ranking, part=found))

    def changed(self, change):
        doc = json.loads(json.dumps(self.good))
        change(doc)
        return doc

    def test_values_the_lab_never_writes(self):
        first = lambda doc: doc["combinations"][0]          # noqa: E731
        tally_0 = lambda doc: doc["part"]["tallies"][0]      # noqa: E731
        cases = [  # the change, words of the refusal
            (lambda doc: doc.update(combinations={}), '"combinations" is not a list'),
            (lambda doc: doc.update(combinations=[]), '"combinations" is empty'),
            (lambda doc: doc["combinations"].__setitem__(0, []), "combination 0 is not an object"),
            (lambda doc: doc.update(swept=[1]), '"swept" is not a list of setting names'),
            (lambda doc: doc.update(ranking=[]), '"ranking" is not an object'),
            (lambda doc: first(doc).pop("settings"), 'combination 0 has no "settings"'),
            (lambda doc: first(doc)["settings"].update(colour="red"), 'has the unknown key "colour"'),
            (lambda doc: first(doc)["settings"].update(window="6"), "has a \"window\" of '6'"),
            (lambda doc: first(doc)["settings"].update(chips=[1, "2"]), '"chips" of [1, \'2\']'),
            (lambda doc: first(doc)["settings"].update(base_unit=True), '"base_unit" of True'),
            (lambda doc: first(doc).pop("summary"), '"summary" of combination 0 is not an object'),
            (lambda doc: first(doc)["summary"].pop("model"), 'has no "model"'),
            (lambda doc: first(doc)["summary"].update(model=0.5), '"model" of 0.5'),
            (lambda doc: first(doc).update(runs={}), '"runs" of combination 0 is not a list'),
            (lambda doc: first(doc)["runs"][2].pop("seed"), 'run 2 of combination 0 has no "seed"'),
            (lambda doc: first(doc)["runs"][0].update(spins="many"), "\"spins\" of 'many'"),
            (lambda doc: first(doc)["runs"][0].update(staked=None), '"staked" of None'),
            (lambda doc: first(doc)["runs"][0].update(refused_chips=0.5), '"refused_chips" of 0.5'),
            (lambda doc: doc.update(part=[]), '"part" is not an object'),
            (lambda doc: doc["part"].pop("tallies"), '"tallies" of "part" is not a list'),
            (lambda doc: tally_0(doc).update(runs="30"), "\"runs\" of '30'"),
            (lambda doc: tally_0(doc).pop("lowest"), 'has no "lowest"'),
            (lambda doc: tally_0(doc)["outcomes"].update(Won=1.5), "holds a count that is not a whole number"),
            (lambda doc: tally_0(doc).update(first_error=[1]), '"first_error" of [1]'),
            (lambda doc: tally_0(doc).update(seeds=[[11]]), "is not a list of [first, last] seeds"),
            (lambda doc: doc["part"].update(pairs=[[0, 1, 2]]), "not %d whole numbers" % (2 + tally.WIDTH)),
        ]
        for change, words in cases:
            with self.subTest(words=words):
                with self.assertRaises(parts.Unreadable) as caught:
                    document.to_part(self.changed(change), "doc.json")
                self.assertTrue(str(caught.exception).startswith("doc.json: not a lab document ("), caught.exception)
                self.assertIn(words, str(caught.exception))

    def test_older_files_without_the_later_keys(self):
        def older(doc):
            for entry in doc["combinations"]:
                for run in entry["runs"]:
                    del run["refused_chips"], run["below_floor"]
                del entry["settings"]["max_spins"]
            for t in doc["part"]["tallies"]:
                for name in tally.Tally.LATER_INTS:
                    del t[name]
        part = document.to_part(self.changed(older), "doc.json")
        self.assertEqual(part.combinations[0].max_spins, run_settings.DEFAULTS.max_spins)

    def test_a_fault_of_the_reader_is_no_fault_of_the_file(self):
        def broken(entry):
            raise TypeError("a fault of the reader")
        with unittest.mock.patch.object(RunResult, "from_json", broken):
            with self.assertRaises(TypeError):
                document.to_part(self.changed(lambda doc: None), "doc.json")


if __name__ == "__main__":
    unittest.main()
