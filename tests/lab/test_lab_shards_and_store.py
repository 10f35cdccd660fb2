"""The lab for studies larger than one sitting: shards that merge into
exactly one batch, a store that a killed batch goes on from, workers started
by spawn as on Windows, and the refusals of these flags."""
import json
import os
import random
import re
import shlex
import signal
import sqlite3
import subprocess
import time
import unittest

from tests.support import lab_support
from tests.support.folders import temporary_folder
from tests.support.lab_support import lab, lab_command

from quorvex_tools.lab import batch

SWEEP = ["--window", "3,6", "--goal", "5,20"]


def summary_lines(text):
    """A summary without the lines that differ by design between sittings:
    the time a batch took, where a file went, what the store held before."""
    return [line for line in text.splitlines()
            if not re.match(r"\d+ runs in [\d.]+ s with \d+ worker", line)
            and not line.startswith(("json: ", "store: "))]


class TempDir(unittest.TestCase):
    def setUp(self):
        self.dir = temporary_folder(self, "lab-study-")

    def path(self, name):
        return os.path.join(self.dir, name)

    def ok(self, *flags, env=None):
        proc = lab(*flags) if env is None else subprocess.run(
            lab_command(*flags), capture_output=True, text=True, env=env, timeout=600)
        self.assertEqual(proc.returncode, 0, proc.stderr[-2000:])
        return proc

    def read_json(self, name):
        with open(self.path(name), encoding="utf-8") as f:
            return json.load(f)

    def merge(self, *names, out=None):
        flags = [self.path(n) for n in names] + (["--json", self.path(out)] if out else [])
        return subprocess.run(lab_support.tool_command("merge") + flags, capture_output=True, text=True,
                              env=lab_support.environment(), timeout=300)


class BadInput(TempDir):
    def test_refusals_write_nothing(self):
        other = self.path("other.db")
        self.ok("--runs", 5, "--goal", 20, "--store", other)
        with open(self.path("text.db"), "w") as f:
            f.write("text\n")
        out = self.path("out.json")
        cases = [  # flags, the flag the line names, what it says
            (["--shard", "3/2"], "--shard", "K/N"),
            (["--shard", "0/0"], "--shard", "K/N"),
            (["--shard", "1/0"], "--shard", "K/N"),
            (["--shard", "x"], "--shard", "K/N"),
            (["--shard", "-1/2"], "--shard", "K/N"),
            (["--shard", "1/11"], "--shard", "at most 10"),  # of the 10 runs below
            (["--store", self.path("missing/s.db")], "--store", "can be written"),
            (["--store", self.dir], "--store", "can be written"),
            (["--store", self.path("text.db")], "--store", "a store the lab wrote"),
            (["--store", other], "--store", "the same settings"),                # goal 10, not 20
            (["--store", other, "--goal", "20", "--window", "3,6"], "--store", "the same settings"),
            (["--store", self.path("s.db"), "--csv", self.path("s.csv")], "--csv", "--store"),
            (["--store", self.path("s.db"), "--store", self.path("t.db")], "--store", "given twice"),
        ]
        before = os.stat(other)
        for flags, flag, says in cases:
            with self.subTest(flags=flags):
                listing = sorted(os.listdir(self.dir))
                proc = lab("--runs", 10, "--json", out, *flags)
                self.assertEqual(proc.returncode, 2, proc.stderr)
                self.assertEqual(proc.stdout, "")
                self.assertEqual(len(proc.stderr.splitlines()), 1, proc.stderr)
                self.assertTrue(proc.stderr.startswith("lab: %s" % flag), proc.stderr)
                self.assertIn(says, proc.stderr)
                self.assertEqual(sorted(os.listdir(self.dir)), listing, "a refusal left a file")
                self.assertEqual(os.stat(other).st_mtime_ns, before.st_mtime_ns)

    def test_merge_refuses_parts_of_other_batches(self):
        self.ok("--runs", 12, "--shard", "1/2", "--json", self.path("a1.json"))
        self.ok("--runs", 12, "--shard", "2/2", "--json", self.path("a2.json"))
        self.ok("--runs", 12, "--shard", "2/2", "--goal", 20, "--json", self.path("goal.json"))
        self.ok("--runs", 12, "--shard", "2/2", "--window", "3,6", "--json", self.path("sweep.json"))
        self.ok("--runs", 12, "--seed", 10, "--json", self.path("later.json"))   # seeds 10..21 meet a1's 7..12
        cases = [(("a1.json", "a1.json"), "more than one part"), (("a1.json", "later.json"), "more than one part"),
                 (("a1.json", "goal.json"), "other settings"), (("a1.json", "sweep.json"), "sweeps")]
        for names, says in cases:
            with self.subTest(parts=names):
                proc = self.merge(*names, out="merged.json")
                self.assertEqual(proc.returncode, 2, proc.stderr)
                self.assertEqual(len(proc.stderr.splitlines()), 1, proc.stderr)
                self.assertTrue(proc.stderr.startswith("merge: PART.json takes parts of one batch: "), proc.stderr)
                self.assertIn(says, proc.stderr)
                self.assertFalse(os.path.exists(self.path("merged.json")))
        self.assertEqual(self.merge("a2.json", "a1.json").returncode, 0)


class MergeRefusals(TempDir):
    """A merge names the file at fault and what is wrong with it, and never
    takes parts that leave seeds unplayed or hold other seeds than they claim."""

    FLAGS = ["--runs", 30, "--seed", 7, "--window", "3,6"]

    def shard(self, k, n=3):
        name = "s%d.json" % k
        proc = self.ok(*self.FLAGS, "--shard", "%d/%d" % (k, n), "--json", self.path(name))
        return name, proc

    def test_refusals_name_the_file_and_the_fault(self):
        s1, _ = self.shard(1)
        s3, _ = self.shard(3)
        s2, _ = self.shard(2)
        with open(self.path("text.json"), "w") as f:
            f.write("seeds 7..36\n")
        with open(self.path("list.json"), "w") as f:
            f.write("[1, 2]\n")
        with open(self.path("empty.json"), "w") as f:
            f.write("{}\n")
        claimed = self.read_json(s2)
        claimed["seeds"] = [17, 27]       # it holds 17..26
        with open(self.path("claims.json"), "w") as f:
            json.dump(claimed, f)
        # shard 2 of 2 of 20 runs holds 17..26, as shard 2 of 3 of 30 does: it meets shard 1 of 3 with no gap
        self.ok("--runs", 20, "--seed", 7, "--window", "3,6", "--shard", "2/2", "--json", self.path("half.json"))
        broken = self.read_json(s2)
        broken["combinations"][0]["settings"]["window"] = "3"
        with open(self.path("broken.json"), "w") as f:
            json.dump(broken, f)
        cases = [  # parts, the start of the line after "merge: PART.json takes ", words it holds
            ((s1, s3), "parts of one batch: ", ["seeds 17..26 in no part (shard 2 of 3)"]),
            ((s1, s2), "parts of one batch: ", ["shard 3 of 3 in no part"]),
            ((s3,), "parts of one batch: ", ["shard 1, shard 2 of 3 in no part"]),
            ((s3, s1, s2, s1), "parts of one batch: ", ["%s overlaps %s" % (self.path(s1), self.path(s1))]),
            ((s1, "claims.json"), "parts of one batch: ",
             [self.path("claims.json"), "holds seeds 17..26, not the seeds 17..27 it claims"]),
            ((s1, "missing.json"), "JSON files the lab wrote: ", [self.path("missing.json") + ": no such file"]),
            ((s1, "text.json"), "JSON files the lab wrote: ", [self.path("text.json") + ": not JSON"]),
            (("empty.json",), "JSON files the lab wrote: ", [self.path("empty.json") + ": not a lab document"]),
            (("list.json", s1), "parts of one batch: ", [self.path("list.json") + " is not a lab document"]),
            ((s1, "."), "JSON files the lab wrote: ", [": a folder"]),
            ((s1, "half.json", s3), "parts of one batch: ",
             ["%s is shard 1 of 3 and %s shard 2 of 2: shards of different batches" % (self.path(s1),
                                                                                    self.path("half.json"))]),
            ((s1, "broken.json", s3), "JSON files the lab wrote: ",
             [self.path("broken.json") + ": not a lab document (", "\"window\" of '3'"]),
        ]
        for names, takes, words in cases:
            with self.subTest(parts=names):
                proc = self.merge(*names, out="merged.json")
                self.assertEqual(proc.returncode, 2, proc.stderr)
                self.assertEqual(len(proc.stderr.splitlines()), 1, proc.stderr)
                self.assertTrue(proc.stderr.startswith("merge: PART.json takes " + takes), proc.stderr)
                for word in words:
                    self.assertIn(word, proc.stderr)
                self.assertEqual(proc.stdout, "")
                self.assertFalse(os.path.exists(self.path("merged.json")))
        whole = self.merge(s3, s1, s2)
        self.assertEqual(whole.returncode, 0, whole.stderr)
        self.assertIn("each at seeds 7..36", whole.stdout)

    def test_an_output_that_is_one_of_the_parts(self):
        s1, _ = self.shard(1)
        s2, _ = self.shard(2)
        s3, _ = self.shard(3)
        os.symlink(self.path(s2), self.path("link.json"))
        with open(self.path(s1), "rb") as f:
            before = f.read()
        cases = [  # the parts, --json, the part it is
            ((s1, s2, s3), self.path(s1), self.path(s1)),
            ((s1, s2, s3), os.path.join(self.dir, ".", s1), self.path(s1)),
            (("link.json", s1, s3), self.path(s2), self.path("link.json")),   # the same file under another name
            ((s1, s2, s3), self.path("link.json"), self.path(s2)),
        ]
        for names, output, named in cases:
            with self.subTest(output=output, parts=names):
                proc = subprocess.run(lab_support.tool_command("merge") + [self.path(n) for n in names]
                                      + ["--json", output], capture_output=True, text=True,
                                      env=lab_support.environment(), timeout=300)
                self.assertEqual(proc.returncode, 2, proc.stderr)
                self.assertEqual(proc.stderr, "merge: --json takes a file that is none of the parts (%s is one), "
                                              "not %r\n" % (named, output))
                self.assertEqual(proc.stdout, "")
        with open(self.path(s1), "rb") as f:
            self.assertEqual(f.read(), before)
        merged = self.merge(s1, s2, s3, out="merged.json")
        self.assertEqual(merged.returncode, 0, merged.stderr)

    def test_a_fault_of_the_merge_and_an_interrupt(self):
        names = [self.path(self.shard(k)[0]) for k in (1, 2, 3)]
        out = self.path("merged.json")
        with open(out, "wb") as f:
            f.write(b"the earlier merge\n")
        # the merge run with one of its functions replaced by one that raises
        driver = ("import sys\nfrom quorvex_tools.lab import %s as module\n"
                  "def stopped(*args, **kwargs):\n    raise %s\n"
                  "module.%s = stopped\n"
                  "from quorvex_tools import merge\nsys.exit(merge.main(sys.argv[1:]))")
        summary, writer = ("rows", "summarise_and_rank"), ("merging", "write")
        cases = [  # where, what it raises, flags, exit code, the line, whether a traceback shows
            (summary, "TypeError('a fault in the summary')", [], 5,
             "merge: a fault of the merge: TypeError: a fault in the summary", False),
            (summary, "TypeError('a fault in the summary')", ["--traceback"], 5,
             "merge: a fault of the merge: TypeError: a fault in the summary", True),
            (summary, "KeyError('settings')", [], 5, "merge: a fault of the merge: KeyError: 'settings'", False),
            (summary, "KeyboardInterrupt", [], 130, "merge: interrupted: nothing was merged, %s not written" % out,
             False),
            (writer, "KeyboardInterrupt", [], 130, "merge: interrupted after the merge, %s not written" % out, False),
        ]
        for (module, function), raised, flags, code, line, shown in cases:
            with self.subTest(where=function, raised=raised, flags=flags):
                proc = subprocess.run([lab_support.tool_command("merge")[0], "-c", driver % (module, raised, function),
                                       *names,
                                       "--json", out, *flags], capture_output=True, text=True,
                                      env=lab_support.environment(), timeout=300, cwd=lab_support.SOURCE_DIR)
                self.assertEqual(proc.returncode, code, proc.stderr)
                self.assertEqual(proc.stderr.splitlines()[-1], line)
                self.assertEqual("Traceback (most recent call last)" in proc.stderr, shown, proc.stderr)
                if not shown:
                    self.assertEqual(len(proc.stderr.splitlines()), 1, proc.stderr)
                self.assertNotIn("PART.json", proc.stderr)
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), b"the earlier merge\n")
                self.assertEqual(sorted(os.listdir(self.dir)), sorted(["merged.json", "s1.json", "s2.json",
                                                                       "s3.json"]))

    def test_a_shard_says_which_it_is(self):
        for k, n, seeds in [(1, 3, "7..16"), (3, 3, "27..36"), (2, 4, "15..22")]:
            with self.subTest(shard=(k, n)):
                name, proc = self.shard(k, n)
                self.assertRegex(proc.stdout, r"(?m)^shard %d of %d: seeds %s of the batch; " % (k, n, seeds))
                document = self.read_json(name)
                self.assertEqual(document["shard"], [k, n])
                self.assertEqual(document["seeds"], [int(x) for x in seeds.split("..")])

    def test_a_closed_pipe_ends_quietly_and_the_file_is_written(self):
        names = [self.shard(k)[0] for k in (1, 2, 3)]
        self.assertEqual(self.merge(*names, out="expected.json").returncode, 0)
        command = " ".join(map(shlex.quote, lab_support.tool_command("merge") + [self.path(n) for n in names]
                               + ["--json", self.path("m.json")]))
        # head -n 0 leaves before the merge writes a line: every line meets a closed pipe
        for reader, lines in (("head -n 0", 0), ("head -n 1", 1)):
            with self.subTest(reader=reader):
                if os.path.exists(self.path("m.json")):
                    os.remove(self.path("m.json"))
                proc = subprocess.run("%s | %s; echo \"merge: ${PIPESTATUS[0]}\"" % (command, reader), shell=True,
                                      capture_output=True, text=True, env=lab_support.environment(), timeout=300,
                                      executable="/bin/bash")
                self.assertEqual(proc.stderr, "")
                self.assertEqual(proc.stdout.splitlines()[-1], "merge: 0")
                self.assertEqual(len(proc.stdout.splitlines()), lines + 1, proc.stdout)
                self.assertEqual(self.read_json("m.json"), self.read_json("expected.json"))


class Shards(TempDir):
    """N shards merged, in any order, are the one batch of all the seeds:
    its summary and its JSON."""

    def test_shards_merge_into_one_batch(self):
        cases = [("single", ["--runs", 23, "--seed", 5, "--gate-miss", "0.1"], 3),
                 ("sweep", ["--runs", 17, "--seed", 40] + SWEEP, 4)]
        for name, flags, n in cases:
            with self.subTest(batch=name):
                whole = self.ok(*flags, "--json", self.path(name + ".json"), "--json-runs", "--jobs", 3)
                parts = []
                seeds = []
                for k in range(1, n + 1):
                    part = "%s-%d.json" % (name, k)
                    self.ok(*flags, "--shard", "%d/%d" % (k, n), "--json", self.path(part), "--json-runs", "--jobs", 2)
                    document = self.read_json(part)
                    entries = document.get("combinations", [document])
                    seeds.append([r["seed"] for r in entries[0]["runs"]])
                    self.assertIn("part", document)
                    parts.append(part)
                runs, first = flags[1], flags[3]
                self.assertEqual(sum(seeds, []), list(range(first, first + runs)))
                self.assertLessEqual(max(map(len, seeds)) - min(map(len, seeds)), 1)
                random.Random(n).shuffle(parts)
                merged = self.merge(*parts, out=name + "-merged.json")
                self.assertEqual(merged.returncode, 0, merged.stderr)
                self.assertEqual(summary_lines(merged.stdout), summary_lines(whole.stdout))
                self.assertEqual(self.read_json(name + "-merged.json"), self.read_json(name + ".json"))


def chunks_stored(path):
    try:
        with sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=1) as db:
            return db.execute("SELECT count(*) FROM chunks").fetchone()[0]
    except sqlite3.Error:
        return 0


class Store(TempDir):
    FLAGS = ["--runs", 3000, "--seed", 3, "--jobs", 2] + SWEEP[:2]

    def test_a_stopped_batch_goes_on_to_the_uninterrupted_result(self):
        fresh = self.ok(*self.FLAGS, "--store", self.path("fresh.db"), "--json", self.path("fresh.json"))
        plain = self.ok(*self.FLAGS, "--json", self.path("plain.json"))
        self.assertEqual(summary_lines(fresh.stdout), summary_lines(plain.stdout))
        for how in (signal.SIGKILL, signal.SIGINT):
            with self.subTest(stopped_by=how.name):
                db = self.path("study-%s.db" % how.name)
                proc = subprocess.Popen(lab_command(*self.FLAGS, "--store", db), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, env=lab_support.environment(),
                                        start_new_session=True)
                deadline = time.monotonic() + 120
                while chunks_stored(db) < 2 and proc.poll() is None and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertIsNone(proc.poll(), "the batch ended before it was stopped")
                os.killpg(proc.pid, how)
                proc.wait(timeout=60)
                stored = chunks_stored(db)
                self.assertGreaterEqual(stored, 2)
                again = self.ok(*self.FLAGS, "--store", db, "--json", self.path("again.json"))
                self.assertRegex(again.stdout, r"(?m)^store: .*\b[1-9]\d* runs from the store, [1-9]\d* played now")
                self.assertEqual(summary_lines(again.stdout), summary_lines(plain.stdout))
                self.assertEqual(self.read_json("again.json"), self.read_json("fresh.json"))
                # the plain batch's JSON is the same but for its list of runs
                resumed = self.read_json("again.json")
                for entry, expected in zip(resumed["combinations"], self.read_json("plain.json")["combinations"]):
                    self.assertNotIn("runs", entry)
                    self.assertEqual(entry["summary"], expected["summary"])

    RACE = ["--runs", 600, "--seed", 5, "--jobs", 2, "--prog", "all", "--race"] + SWEEP

    def test_a_stopped_race_goes_on_to_the_uninterrupted_race(self):
        plain = self.ok(*self.RACE, "--json", self.path("race-plain.json"))
        whole = self.ok(*self.RACE, "--store", self.path("race.db"), "--json", self.path("race.json"))
        self.assertEqual(summary_lines(whole.stdout), summary_lines(plain.stdout))
        expected = self.read_json("race.json")
        self.assertTrue(any(r["dropped"] for r in expected["rounds"][:-1]), "the race dropped no row: it tests little")
        for entry, played in zip(expected["combinations"], self.read_json("race-plain.json")["combinations"]):
            self.assertEqual(entry["summary"], played["summary"])
        with sqlite3.connect(self.path("race.db")) as db:
            # a chunk ends each round: the store as a kill right after round 2 leaves it
            ends = [r["last_seed"] for r in expected["rounds"]]
            between = db.execute("SELECT max(rowid) FROM chunks WHERE last_seed = ?", (ends[1],)).fetchone()[0]
        # killed while a round plays (the chunks of the rounds before stored), or with rounds 1 and 2 stored
        cases = [("killed", None), ("cut between rounds 2 and 3", between)]
        for how, kept in cases:
            with self.subTest(stopped=how):
                db = self.path("race-%s.db" % how.replace(" ", "-"))
                if kept is None:
                    proc = subprocess.Popen(lab_command(*self.RACE, "--store", db), stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL, env=lab_support.environment(),
                                            start_new_session=True)
                    deadline = time.monotonic() + 120
                    while chunks_stored(db) < 3 and proc.poll() is None and time.monotonic() < deadline:
                        time.sleep(0.02)
                    self.assertIsNone(proc.poll(), "the race ended before it was stopped")
                    os.killpg(proc.pid, signal.SIGKILL)
                    proc.wait(timeout=60)
                else:
                    subprocess.run(["cp", self.path("race.db"), db], check=True)
                    with sqlite3.connect(db) as connection:
                        connection.execute("DELETE FROM chunks WHERE rowid > ?", (kept,))
                again = self.ok(*self.RACE, "--store", db, "--json", self.path("again.json"))
                self.assertRegex(again.stdout, r"(?m)^store: .*\b[1-9]\d* runs from the store, [1-9]\d* played now")
                self.assertEqual(summary_lines(again.stdout), summary_lines(plain.stdout))
                self.assertEqual(self.read_json("again.json"), expected)
        # a finished race run again plays nothing and starts no worker
        done = self.ok(*self.RACE, "--store", self.path("race.db"))
        self.assertRegex(done.stdout, r"(?m)^0 runs in [\d.]+ s with 0 worker\(s\)")
        self.assertRegex(done.stdout, r"(?m)^store: .* runs from the store, 0 played now$")
        self.assertEqual(summary_lines(done.stdout), summary_lines(plain.stdout))

    def test_a_larger_runs_extends_a_finished_study(self):
        db = self.path("grow.db")
        self.ok("--runs", 40, "--store", db, *SWEEP)
        self.assertGreater(chunks_stored(db), 0)
        grown = self.ok("--runs", 70, "--store", db, *SWEEP)
        self.assertIn("store: %s: 160 runs from the store, 120 played now" % db, grown.stdout)
        plain = self.ok("--runs", 70, *SWEEP)
        self.assertEqual(summary_lines(grown.stdout), summary_lines(plain.stdout))
        same = self.ok("--runs", 70, "--store", db, "--jobs", 3, *SWEEP)
        self.assertIn("280 runs from the store, 0 played now", same.stdout)
        self.assertRegex(same.stdout, r"(?m)^0 runs in [\d.]+ s with 0 worker\(s\)")
        self.assertEqual(summary_lines(same.stdout), summary_lines(plain.stdout))


class Spawn(TempDir):
    """Where fork is missing (Windows) the workers start by spawn: the same
    results, forced here by QUORVEX_LAB_START."""

    def test_start_method_override(self):
        for value, method in (("spawn", "spawn"), ("fork", "fork"), (None, "fork")):
            with self.subTest(value=value):
                saved = os.environ.pop(batch.START_VARIABLE, None)
                try:
                    if value is not None:
                        os.environ[batch.START_VARIABLE] = value
                    self.assertEqual(batch.pool_context().get_start_method(), method)
                finally:
                    os.environ.pop(batch.START_VARIABLE, None)
                    if saved is not None:
                        os.environ[batch.START_VARIABLE] = saved
        os.environ[batch.START_VARIABLE] = "thread"
        try:
            with self.assertRaises(ValueError):
                batch.pool_context()
        finally:
            del os.environ[batch.START_VARIABLE]

    def test_spawned_workers_give_the_forked_results(self):
        flags = ["--runs", 60, "--seed", 11, "--jobs", 3, "--gate-miss", "0.05"] + SWEEP
        results = {}
        for method in ("fork", "spawn"):
            env = dict(lab_support.environment(), **{batch.START_VARIABLE: method})
            proc = self.ok(*flags, "--json", self.path(method + ".json"), env=env)
            results[method] = (summary_lines(proc.stdout), self.read_json(method + ".json"))
        self.assertEqual(results["spawn"], results["fork"])


if __name__ == "__main__":
    unittest.main()
