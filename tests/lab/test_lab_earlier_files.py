"""Files the lab, the merge and the store wrote before the results became
typed records (tests/lab/earlier_files/, each made by the command its case
names) are read and written again byte for byte: the same flags give the
same JSON, the merge of earlier shards gives the earlier merge, and a
study read back from an earlier store writes the earlier JSON."""
import json
import os
import shutil
import sqlite3
import subprocess
import unittest

from tests.support import lab_support
from tests.support.folders import temporary_folder

from quorvex_tools.lab import parts
from quorvex_tools.lab.ranking_record import Race, Rank, Ranking
from quorvex_tools.lab.run_result import RunResult
from quorvex_tools.lab.summary_record import Summary

EARLIER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "earlier_files")

# (file, the lab's flags that wrote it at --jobs 4)
LAB_CASES = (
    ("single.json", ["--runs", "12"]),
    ("sweep.json", ["--runs", "12", "--goal", "10,20", "--prog", "Fibonacci,Scaled Progression A"]),
    ("race.json", ["--runs", "20", "--goal", "5,10,40", "--race"]),
    ("shard1.json", ["--runs", "12", "--goal", "5,10", "--shard", "1/2"]),
    ("shard2.json", ["--runs", "12", "--goal", "5,10", "--shard", "2/2"]),
    ("confirm.json", ["--runs", "12", "--goal", "5,10", "--confirm", "10"]),
    ("spin.json", ["--runs", "12", "--max-spins", "30", "--goal", "10,20", "--gate-miss", "0.1"]),
    ("gain.json", ["--runs", "12", "--rank", "gain", "--goal", "10,20"]),
    ("single_shard1.json", ["--runs", "10", "--shard", "1/2"]),
)

# (file, the parts it merges)
MERGE_CASES = (
    ("merged.json", ["shard1.json", "shard2.json"]),
    ("merged.json", ["shard2.json", "shard1.json"]),
    ("single_merged.json", ["single_shard1.json", "single_shard2.json"]),
)


# (where, key): the keys a file carries that earlier files did not: a
# sweep's rows below the wheel's edge, by label and why
ADDED = (("ranking", "below_edge"),)
# keys of the document itself that the lab's files carry and earlier ones
# did not: the table that played the runs (a merge of earlier files names none)
ADDED_AT_TOP = ("simulator",)
# (where, key): prose worded anew since: a sweep's answer, the lines at its top
REWORDED = (("ranking", "verdicts"),)


def as_earlier(test, document, before):
    """`document` without the keys added since the earlier document
    `before` (each there where its place is) and with its prose as there."""
    for place, key in ADDED:
        if place in document:
            test.assertIn(key, document[place])
            del document[place][key]
    for key in ADDED_AT_TOP:
        if key not in before:
            document.pop(key, None)
    for place, key in REWORDED:
        if place in document:
            test.assertTrue(document[place][key] and all(isinstance(line, str) for line in document[place][key]))
            document[place][key] = before[place][key]
    return document


def chunks(store):
    """The chunks a store holds, each as its row, in seed order."""
    with sqlite3.connect("file:%s?mode=ro" % store, uri=True) as connection:
        return connection.execute("SELECT first_seed, last_seed, part, rows FROM chunks ORDER BY first_seed").fetchall()


def earlier(name):
    return os.path.join(EARLIER, name)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class EarlierFiles(unittest.TestCase):
    def setUp(self):
        self.folder = temporary_folder(self)

    def assertSameFile(self, path, name):
        """The file at `path` is the earlier one byte for byte, but for the
        keys added since (ADDED), which it must carry, and its prose reworded
        (REWORDED)."""
        before = json.loads(read_bytes(earlier(name)))
        with open(path, encoding="utf-8") as f:
            written = json.load(f)
        added = any(key in written for key in ADDED_AT_TOP)
        written = as_earlier(self, written, before)
        self.assertEqual(json.dumps(written, indent=1) + "\n", read_bytes(earlier(name)).decode(), name)
        if not any(place in before for place, _ in ADDED + REWORDED) and not added:
            self.assertEqual(read_bytes(path), read_bytes(earlier(name)), name)

    def test_every_record_reads_back_as_it_was_written(self):
        names = sorted({name for name, _ in LAB_CASES} | {name for name, _ in MERGE_CASES} | {"stored.json"})
        for name in names:
            with open(earlier(name), encoding="utf-8") as f:
                doc = json.load(f)
            entries = doc.get("combinations", [doc])
            for k, entry in enumerate(entries):
                with self.subTest(name, combination=k):
                    summary = dict(entry["summary"])
                    rank, race = summary.pop("rank", None), summary.pop("race", None)
                    self.assertEqual(Summary.from_json(summary).to_json(), summary)
                    self.assertEqual(json.dumps(Summary.from_json(summary).to_json(), indent=1),
                                     json.dumps(summary, indent=1))
                    if rank is not None:
                        self.assertEqual(Rank.from_json(rank).to_json(), rank)
                    if race is not None:
                        self.assertEqual(Race.from_json(race).to_json(), race)
            if "ranking" in doc:
                with self.subTest(name, ranking=True):
                    self.assertEqual(Ranking.from_json(doc["ranking"]).to_json(), doc["ranking"])

    def test_the_same_flags_write_the_same_json(self):
        for name, flags in LAB_CASES:
            with self.subTest(name):
                path = os.path.join(self.folder, name)
                proc = lab_support.lab("--jobs", "4", "--json", path, "--json-runs", *flags)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertSameFile(path, name)
                with open(path, encoding="utf-8") as f:
                    self.assertEqual(json.load(f)["simulator"], "native")

    def test_without_the_runs_the_json_holds_the_sums_they_make(self):
        for name, flags in LAB_CASES:
            with self.subTest(name):
                path = os.path.join(self.folder, name)
                proc = lab_support.lab("--jobs", "4", "--json", path, *flags)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                with open(path, encoding="utf-8") as f:
                    got = json.load(f)
                with open(earlier(name), encoding="utf-8") as f:
                    before = json.load(f)
                entries = before.get("combinations", [before])
                # the sums the runs make, and the seeds they were asked to play
                placed = sorted(entries, key=lambda entry: entry.get("combination", 0))
                sums = parts.tally_of([[RunResult.from_json(r) for r in entry["runs"]] for entry in placed])
                first, last = entries[0]["summary"]["first_seed"], entries[0]["summary"]["last_seed"]
                for entry in entries:
                    del entry["runs"]
                expected = dict(before) if "--race" in flags else dict(
                    before, part=sums.to_json(), seeds=before.get("seeds", [first, last]))
                if "shard" in before:
                    expected["shard"] = expected.pop("shard")
                self.assertEqual(as_earlier(self, got, expected), expected)
                self.assertLess(os.path.getsize(path), os.path.getsize(earlier(name)))

    def test_earlier_shards_merge_into_the_earlier_merge(self):
        for name, inputs in MERGE_CASES:
            with self.subTest(name=name, parts=inputs):
                path = os.path.join(self.folder, name)
                proc = subprocess.run(lab_support.tool_command("merge") + ["--json", path]
                                      + [earlier(p) for p in inputs],
                                      capture_output=True, text=True, env=lab_support.environment(), timeout=300)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertSameFile(path, name)

    def test_a_new_store_holds_what_the_earlier_store_holds(self):
        store = os.path.join(self.folder, "new.db")
        proc = lab_support.lab("--jobs", "4", "--runs", "12", "--goal", "5,10", "--store", store)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(chunks(store), chunks(earlier("st.db")))
        with sqlite3.connect(store) as new, sqlite3.connect(earlier("st.db")) as before:
            self.assertEqual(new.execute("SELECT format, identity FROM study").fetchall(),
                             before.execute("SELECT format, identity FROM study").fetchall())

    def test_an_earlier_store_gives_the_earlier_study_and_keeps_its_chunks(self):
        store = os.path.join(self.folder, "st.db")
        shutil.copyfile(earlier("st.db"), store)

        before = chunks(store)
        path = os.path.join(self.folder, "stored.json")
        proc = lab_support.lab("--jobs", "4", "--runs", "12", "--goal", "5,10", "--store", store, "--json", path)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn("24 runs from the store, 0 played now", proc.stdout)
        self.assertSameFile(path, "stored.json")
        self.assertEqual(chunks(store), before)


if __name__ == "__main__":
    unittest.main()
