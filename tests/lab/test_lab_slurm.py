"""A lab study spread over a Slurm cluster: submit.sh's checks and what it
submits, and a sharded sweep on a one-node cluster of this machine whose
merged summary and JSON are those of one local batch of the same seeds."""
import contextlib
import glob
import json
import os
import re
import stat
import subprocess
import unittest

from tests.support import slurm_cluster
from tests.support.folders import temporary_folder
from tests.support.qv_support import MODULE_DIR, NO_FOREIGN_LEAK_REPORTS, PYTHON, SOURCE_DIR

SLURM_DIR = os.path.join(SOURCE_DIR, "quorvex_tools", "lab", "slurm")
SUBMIT = os.path.join(SLURM_DIR, "submit.sh")
BUILD_DIR = os.path.dirname(MODULE_DIR)
SANITIZED = os.environ.get("QV_SANITIZED") == "1"

# A small sweep: 4 progressions x 2 windows, 301 seeds (not a multiple of the
# shard count, so the shards differ in size).
FIRST_SEED, RUNS, SHARDS = 11, 301, 3
SWEEP = ["--runs", RUNS, "--seed", FIRST_SEED, "--prog", "all", "--window", "3,6"]
JOB_WAIT = 300
# A small race: 4 rows of which some are dropped early (goal 5 wins far more often than 20), 10 rounds.
RACE = ["--runs", 200, "--seed", 5, "--window", "3,6", "--goal", "5,20", "--race"]
RACE_SHARDS = 2


def command_env(extra=None):
    env = {k: v for k, v in os.environ.items() if k not in slurm_cluster.DROPPED_VARIABLES}
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    env.update(extra or {})
    return env


def played_here_env(extra):
    """The environment of what the tests play on this machine as their own
    children (the lab, and the jobs the stand-in sbatch leaves to them):
    under the sanitizer build it keeps its preload, which the sanitized
    modules need, without the leak reports of the shell that runs the
    jobs' scripts."""
    env = command_env(extra)
    if SANITIZED:
        env.update({k: os.environ[k] for k in slurm_cluster.DROPPED_VARIABLES[:5] if k in os.environ})
        env.update(NO_FOREIGN_LEAK_REPORTS)
    return env


def submit(*args, env=None):
    return subprocess.run([SUBMIT, *[str(a) for a in args]], capture_output=True, text=True,
                          env=env or command_env(), timeout=300)


def local_lab(*flags):
    """The lab as a person runs it from the repository's root, one batch on this machine."""
    path = os.pathsep.join(p for p in (SOURCE_DIR, os.environ.get("PYTHONPATH")) if p)
    env = played_here_env({"PYTHONPATH": path})  # played here, as the jobs are
    return subprocess.run([PYTHON, "-m", "quorvex_tools.lab", "--module-dir", MODULE_DIR, *[str(f) for f in flags]],
                          capture_output=True, text=True, env=env, cwd=SOURCE_DIR, timeout=600)


def summary_lines(text):
    """The summary of a batch or a merge, without the lines that differ by
    design: the time a batch took, and where a file or the store was."""
    return [line for line in text.splitlines()
            if not re.match(r"\d+ runs in [\d.]+ s with \d+ worker", line)
            and not line.startswith(("json: ", "store: "))]


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError as error:
        return "(%s)" % error


def seeds_of(document):
    """The seeds each combination of a shard's JSON played, from its mergeable part."""
    return [[seed for first, last in t["seeds"] for seed in range(first, last + 1)]
            for t in document["part"]["tallies"]]


class SubmitRefusals(unittest.TestCase):
    """Every input is checked before anything is submitted: one line on
    stderr naming the flag, exit 2, nothing made in the study folder."""

    def setUp(self):
        self.dir = temporary_folder(self, "quorvex-submit-")
        self.study = os.path.join(self.dir, "study")
        os.mkdir(self.study)
        self.earlier = os.path.join(self.dir, "earlier")
        os.makedirs(os.path.join(self.earlier, "parts"))
        with open(os.path.join(self.earlier, "parts", "part-1.json"), "w") as f:
            f.write("{}\n")
        self.no_modules = os.path.join(self.dir, "empty-build")
        os.makedirs(os.path.join(self.no_modules, "python"))

    def test_refusals(self):
        good = ["--shards", "3", "--dir", self.study, "--build", BUILD_DIR, "--python", PYTHON]
        cases = [
            ([], "--shards"),
            (["--shards"], "--shards"),
            (["--shards", "0", "--dir", self.study], "--shards"),
            (["--shards", "x", "--dir", self.study], "--shards"),
            (["--shards", "-1", "--dir", self.study], "--shards"),
            (["--shards", "3"], "--dir"),
            (["--shards", "3", "--dir", os.path.join(self.dir, "missing")], "--dir"),
            (["--shards", "3", "--dir", self.earlier], "--dir"),
            (["--shards", "3", "--dir", self.study, "--build", self.dir], "--build"),
            (["--shards", "3", "--dir", self.study, "--build", self.no_modules], "--build"),
            (["--shards", "3", "--dir", self.study, "--build", self.no_modules.replace("empty", "no")], "--build"),
            (good[:-1] + [os.path.join(self.dir, "no-python")], "--python"),
            (good[:-1] + [self.dir], "--python"),
            (good + ["--cpus", "0"], "--cpus"),
            (good + ["--cpus", "two"], "--cpus"),
            (good + ["--partition", "a b"], "--partition"),
            (good + ["--unknown"], "'--unknown'"),
            (good + ["--", "--json", os.path.join(self.dir, "x.json")], "--json"),
            (good + ["--", "--shard", "1/3"], "--shard"),
            (good + ["--", "--jobs=4"], "--jobs"),
            (good + ["--", "--module-dir", MODULE_DIR], "--module-dir"),
        ]
        for args, flag in cases:
            with self.subTest(args=args):
                proc = submit(*args)
                self.assertEqual(proc.returncode, 2, proc.stderr)
                self.assertEqual(len(proc.stderr.splitlines()), 1, proc.stderr)
                self.assertTrue(proc.stderr.startswith("submit.sh: "), proc.stderr)
                self.assertIn(flag, proc.stderr)
                self.assertEqual(proc.stdout, "")
                self.assertEqual(os.listdir(self.study), [])

    def test_help_needs_nothing(self):
        proc = submit("--help")
        self.assertEqual(proc.returncode, 0, proc.stderr)
        for text in ("--shards N", "--dir FOLDER", "--build DIR", "--python PATH", "--cpus C", "Exit codes"):
            self.assertIn(text, proc.stdout)


class ClusterRaceCommand(unittest.TestCase):
    """The step command the jobs run, as a person would call it by hand."""

    def step(self, *args):
        return subprocess.run([PYTHON, "-m", "quorvex_tools.lab.cluster_race", *args], capture_output=True,
                              text=True, env=command_env(), cwd=SOURCE_DIR, timeout=300)

    def test_help_lists_the_exit_codes(self):
        proc = self.step("--help")
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertRegex(" ".join(proc.stdout.split()), r"Exit codes: 0 done; 2 bad usage .*; 3 .*; 4 .*; 130 ")

    def test_refusals_name_the_flag_given(self):
        folder = temporary_folder(self)
        start = ["start", "--dir", folder, "--python", PYTHON, "--module-dir", MODULE_DIR]
        cases = [
            (["--shards", "0"], "--shards"),
            (["--shards", "x"], "--shards"),
            (["--shards", "2", "--cpus", "0"], "--cpus"),  # not the lab's --jobs it becomes
            (["--shards", "2", "--cpus", "-3"], "--cpus"),
        ]
        for args, flag in cases:
            with self.subTest(args=args):
                proc = self.step(*start, *args, "--", "--goal", "5,10", "--race", "--runs", "20")
                self.assertEqual(proc.returncode, 2, proc.stderr)
                self.assertEqual(len(proc.stderr.splitlines()), 1, proc.stderr)
                self.assertRegex(proc.stderr, r"^[\w. ]+: (argument )?%s[: ]" % flag)
                self.assertEqual(os.listdir(folder), [])


FAKE_SBATCH = """\
#!/usr/bin/env bash
# records its arguments, one call per line; answers as FAKE_ANSWERS lists, one line per call
printf '%s\\n' "$*" >>"$FAKE_LOG"
n=$(wc -l <"$FAKE_LOG")
answer=$(sed -n "${n}p" "$FAKE_ANSWERS")
case "$answer" in
  fail:*) echo "sbatch: error: ${answer#fail:}" >&2; exit 1 ;;
  *) echo "$answer" ;;
esac
"""
FAKE_SCANCEL = """\
#!/usr/bin/env bash
printf 'scancel %s\\n' "$*" >>"$FAKE_CANCELLED"
"""


class StandInSlurm(unittest.TestCase):
    """Stand-ins for sbatch and scancel on the PATH, which record their calls."""

    def setUp(self):
        self.dir = temporary_folder(self, "quorvex-submit-")
        self.study = os.path.join(self.dir, "study")
        os.mkdir(self.study)
        bin_dir = os.path.join(self.dir, "bin")
        os.mkdir(bin_dir)
        for name, text in (("sbatch", FAKE_SBATCH), ("scancel", FAKE_SCANCEL)):
            path = os.path.join(bin_dir, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        self.log = os.path.join(self.dir, "sbatch.log")
        self.cancelled = os.path.join(self.dir, "scancel.log")
        self.answers = os.path.join(self.dir, "answers")
        self.env = played_here_env({"PATH": bin_dir + os.pathsep + os.environ["PATH"], "FAKE_LOG": self.log,
                                "FAKE_CANCELLED": self.cancelled, "FAKE_ANSWERS": self.answers})

    def run_submit(self, answers, shards=4, *extra):
        with open(self.answers, "w") as f:
            f.write("\n".join(answers) + "\n")
        return submit("--shards", shards, "--dir", self.study, "--build", BUILD_DIR, "--python", PYTHON,
                      *extra, "--", *SWEEP, env=self.env)



class WhatIsSubmitted(StandInSlurm):
    """submit.sh against stand-ins for sbatch and scancel: the array and its
    dependent merge as Slurm is asked for them, and a failed submission
    leaving nothing behind."""

    def test_array_then_dependent_merge(self):
        cases = [("41", "42", 4, []), ("41;cluster-a", "42;cluster-a", 1, ["--cpus", "3", "--partition", "long"])]
        for array_answer, merge_answer, shards, extra in cases:
            with self.subTest(answers=(array_answer, merge_answer), shards=shards):
                for path in (self.log, self.cancelled):
                    if os.path.exists(path):
                        os.remove(path)
                proc = self.run_submit([array_answer, merge_answer], shards, *extra)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                calls = read(self.log).splitlines()
                self.assertEqual(len(calls), 2, calls)
                array_call, merge_call = calls
                self.assertIn("--parsable", array_call)
                self.assertIn("--array=0-%d " % (shards - 1), array_call)
                self.assertIn(os.path.join(SLURM_DIR, "shard.sbatch"), array_call)
                self.assertTrue(array_call.endswith(" ".join(str(f) for f in SWEEP)), array_call)
                self.assertIn("--dependency=afterok:41 ", merge_call)
                self.assertIn(os.path.join(SLURM_DIR, "merge.sbatch"), merge_call)
                self.assertTrue(merge_call.endswith("%s %d" % (self.study, shards)), merge_call)
                cpus = extra[1] if extra else "1"
                self.assertIn("--cpus-per-task=%s " % cpus, array_call)
                for call in calls:
                    self.assertIn("--chdir=%s " % self.study, call)
                    self.assertEqual("--partition=long" in call, bool(extra), call)
                self.assertRegex(proc.stdout, r"(?m)^shards: job 41,")
                self.assertRegex(proc.stdout, r"(?m)^merge:  job 42,")
                self.assertIn(os.path.join(self.study, "summary.txt"), proc.stdout)
                self.assertFalse(os.path.exists(self.cancelled))

    def test_failed_submission(self):
        cases = [(["fail:Batch job submission failed: Invalid partition"], "the shards", False),
                 (["41", "fail:Job dependency problem"], "the merge", True)]
        for answers, which, cancels in cases:
            with self.subTest(which=which):
                for path in (self.log, self.cancelled):
                    if os.path.exists(path):
                        os.remove(path)
                proc = self.run_submit(answers)
                self.assertEqual(proc.returncode, 3, proc.stderr)
                self.assertEqual(len(proc.stderr.splitlines()), 1, proc.stderr)
                self.assertIn("sbatch refused %s" % which, proc.stderr)
                self.assertIn(answers[-1][len("fail:"):], proc.stderr)
                self.assertEqual(proc.stdout, "")
                if cancels:
                    self.assertEqual(read(self.cancelled).splitlines(), ["scancel 41"])
                else:
                    self.assertFalse(os.path.exists(self.cancelled))

    def test_lab_flags_checked_before_submitting(self):
        proc = self.run_submit(["41", "42"], 3, "--", "--window", "0")
        self.assertEqual(proc.returncode, 2, proc.stderr)
        self.assertEqual(len(proc.stderr.splitlines()), 1, proc.stderr)
        self.assertIn("--window", proc.stderr)
        self.assertFalse(os.path.exists(self.log), "sbatch was called")


def local_race(folder):
    """The race of RACE played here against a store: (stdout, its JSON)."""
    path = os.path.join(folder, "local-race.json")
    proc = local_lab("--store", os.path.join(folder, "local-race.db"), "--json", path, *RACE)
    if proc.returncode != 0:
        raise AssertionError(proc.stderr)
    with open(path, encoding="utf-8") as f:
        return proc.stdout, json.load(f)


class RaceRoundsByHand(StandInSlurm):
    """A race as submit.sh and its round jobs submit it, against the
    stand-in sbatch, with each job's script run here by hand in the order
    Slurm would: every round an array and a decision after it, the rows of
    each round those the decisions left, and at the end the result of a
    local race."""

    def submit_race(self, shards=RACE_SHARDS, flags=RACE, answers=None):
        with open(self.answers, "w") as f:
            f.write("\n".join(answers or [str(201 + n) for n in range(40)]) + "\n")
        return submit("--shards", shards, "--dir", self.study, "--build", BUILD_DIR, "--python", PYTHON, "--", *flags,
                      env=self.env)

    def job(self, script, round_number, task=None):
        env = dict(self.env, **({"SLURM_ARRAY_TASK_ID": str(task)} if task is not None else {}))
        return subprocess.run(["bash", os.path.join(SLURM_DIR, script), PYTHON, SOURCE_DIR, self.study,
                               str(round_number)], capture_output=True, text=True, env=env, timeout=300)

    def test_rounds_submitted_and_played_give_the_local_race(self):
        proc = self.submit_race()
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertRegex(proc.stdout, r"(?m)^race: +10 rounds of 2 shards; round 1: job 201 \(shards\), job 202 ")
        rows_played = []
        for number in range(1, 11):
            calls = read(self.log).splitlines()
            self.assertEqual(len(calls), 2 * number, calls)
            array_call, decision_call = calls[-2:]
            self.assertIn("--array=0-%d " % (RACE_SHARDS - 1), array_call)
            self.assertTrue(array_call.endswith("race_shard.sbatch %s %s %s %d" % (PYTHON, SOURCE_DIR, self.study,
                                                                                     number)), array_call)
            self.assertIn("--dependency=afterok:%d " % (199 + 2 * number), decision_call)
            self.assertTrue(decision_call.endswith("race_round.sbatch %s %s %s %d" % (PYTHON, SOURCE_DIR, self.study,
                                                                                        number)), decision_call)
            for task in range(RACE_SHARDS):
                shard = self.job("race_shard.sbatch", number, task)
                self.assertEqual(shard.returncode, 0, shard.stderr)
            with open(os.path.join(self.study, "race", "round-%d" % number, "part-1.json"), encoding="utf-8") as f:
                rows_played.append(json.load(f)["rows"])
            decision = self.job("race_round.sbatch", number)
            self.assertEqual(decision.returncode, 0, decision.stderr)
        self.assertEqual(len(read(self.log).splitlines()), 20, "the last round submitted another")
        self.assertEqual([line.split() for line in read(os.path.join(self.study, "race", "jobs.txt")).splitlines()],
                         [[str(n), str(199 + 2 * n), str(200 + 2 * n)] for n in range(1, 11)])
        local_text, local_json = local_race(self.dir)
        with open(os.path.join(self.study, "all.json"), encoding="utf-8") as f:
            raced = json.load(f)
        self.assertEqual(raced, local_json)
        self.assertEqual(summary_lines(read(os.path.join(self.study, "summary.txt"))), summary_lines(local_text))
        # each round played the rows the decisions before it left
        left = list(range(4))
        for number, rows in enumerate(rows_played, start=1):
            self.assertEqual(rows, left)
            left = [i for i in left if i not in local_json["rounds"][number - 1]["dropped"]]
        self.assertLess(len(rows_played[-1]), 4, "no row was dropped: the race tests little")

    def test_refusals_and_failures(self):
        cases = [  # shards, lab flags, sbatch's answers, exit, words of the one line
            (21, RACE, None, 2, "--shards takes at most 20"),
            (2, RACE + ["--store", "x.db"], None, 2, "--store"),
            (2, ["--runs", 200, "--race"], None, 2, "--race takes a sweep"),
            (2, RACE, ["fail:Invalid partition"], 3, "sbatch refused round 1's shards: sbatch: error: Invalid"),
            (2, RACE, ["41", "fail:Job dependency problem"], 3, "round 1's shards were cancelled"),
        ]
        for shards, flags, answers, code, words in cases:
            with self.subTest(shards=shards, flags=flags, answers=answers):
                for path in (self.log, self.cancelled):
                    if os.path.exists(path):
                        os.remove(path)
                proc = self.submit_race(shards, flags, answers)
                self.assertEqual(proc.returncode, code, proc.stderr)
                self.assertEqual(len(proc.stderr.splitlines()), 1, proc.stderr)
                self.assertIn(words, proc.stderr)
                self.assertEqual(proc.stdout, "")
                self.assertFalse(os.path.exists(os.path.join(self.study, "race")), "a study not submitted was left")
                self.assertEqual(os.path.exists(self.cancelled), "cancelled" in words)

    def test_a_decision_refuses_parts_not_of_its_round(self):
        self.assertEqual(self.submit_race().returncode, 0)
        for task in range(RACE_SHARDS):
            self.assertEqual(self.job("race_shard.sbatch", 1, task).returncode, 0)
        part = os.path.join(self.study, "race", "round-1", "part-2.json")
        with open(part, encoding="utf-8") as f:
            good = json.load(f)
        cases = [  # what is changed in part 2, words of the refusal
            ("missing", "part-2.json: no such file"),
            ("rows", "part-2.json: rows [0, 1], not [0, 1, 2, 3] of this round"),
            ("seeds", "part-2.json: seeds [15, 25], not [15, 24] of this round"),
            ("round", "part-2.json: round 2, not 1 of this round"),
            ("tally", "part-2.json: holds other seeds than 15..24 of the rows it claims"),
            ("text", "part-2.json: not JSON the race wrote"),
        ]
        for change, words in cases:
            with self.subTest(change=change):
                changed = json.loads(json.dumps(good))
                if change == "rows":
                    changed["rows"] = [0, 1]
                elif change == "seeds":
                    changed["seeds"] = [15, 25]
                elif change == "round":
                    changed["round"] = 2
                elif change == "tally":
                    changed["part"] = json.loads(json.dumps(good["part"]))
                    changed["part"]["tallies"][3]["seeds"] = [[15, 23]]
                if change == "missing":
                    os.remove(part)
                else:
                    with open(part, "w", encoding="utf-8") as f:
                        f.write("{" if change == "text" else json.dumps(changed))
                decision = self.job("race_round.sbatch", 1)
                self.assertEqual(decision.returncode, 3, decision.stderr)
                self.assertEqual(len(decision.stderr.splitlines()), 1, decision.stderr)
                self.assertIn(words, decision.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.study, "race", "round-1.json")))
                self.assertEqual(len(read(self.log).splitlines()), 2, "a round was submitted after a refused part")


class ClusterLifecycle(unittest.TestCase):
    """The one-node cluster comes up idle and every daemon it started is
    gone afterwards, also when the block fails."""

    @unittest.skipIf(SANITIZED, "the cluster runs the normal build's tests; its daemons are not sanitized code")
    def test_started_and_stopped_by_pid(self):
        class Failure(Exception):
            pass

        started = {}
        with self.assertRaises(Failure):
            with slurm_cluster.running() as cluster:
                self.assertTrue(cluster.node_idle())
                started = {name: proc.pid for name, proc in cluster.daemons}
                folder = cluster.folder
                raise Failure()
        self.assertEqual(sorted(started), ["munged", "slurmctld", "slurmd"])
        for name, pid in started.items():
            with self.subTest(daemon=name):
                self.assertFalse(os.path.exists("/proc/%d" % pid), "%s (pid %d) still runs" % (name, pid))
        self.assertFalse(os.path.exists(folder))


@unittest.skipIf(SANITIZED, "the cluster plays the normal build; the sanitized modules need a preload the jobs "
                            "do not carry")
class ShardedSweepOnCluster(unittest.TestCase):
    """submit.sh on a one-node cluster: the array's shards and the merge
    after them give exactly the summary and JSON of one local batch."""

    @classmethod
    def setUpClass(cls):
        cls.stack = contextlib.ExitStack()
        cls.cluster = cls.stack.enter_context(slurm_cluster.running())
        try:
            cls.study = os.path.join(cls.cluster.folder, "study")
            os.mkdir(cls.study)
            cls.submitted = submit("--shards", SHARDS, "--dir", cls.study, "--build", BUILD_DIR, "--python", PYTHON,
                                   "--cpus", 2, "--", *SWEEP, env=dict(cls.cluster.env, PYTHONDONTWRITEBYTECODE="1"))
            ids = re.findall(r"(?m)^(?:shards|merge): +job (\d+)", cls.submitted.stdout)
            cls.array_id, cls.merge_id = ids if len(ids) == 2 else (None, None)
            cls.merge_state = cls.cluster.wait_job(cls.merge_id, JOB_WAIT) if cls.merge_id else None
            cls.array_state = cls.cluster.job_state(cls.array_id) if cls.array_id else None
        except BaseException:
            cls.stack.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.stack.close()

    def logs(self):
        texts = ["%s:\n%s" % (os.path.basename(p), read(p))
                 for p in sorted(glob.glob(os.path.join(self.study, "logs", "*.out")))]
        return "\n".join(texts + ["slurmctld.log:\n" + self.cluster.log("slurmctld.log")])[-6000:]

    def test_submitted_and_ended_well(self):
        self.assertEqual(self.submitted.returncode, 0, self.submitted.stderr)
        self.assertIsNotNone(self.merge_id, self.submitted.stdout)
        self.assertEqual(self.array_state, "COMPLETED", self.logs())
        self.assertEqual(self.merge_state, "COMPLETED", self.logs())

    def test_each_task_wrote_its_own_seed_range(self):
        parts = []
        for k in range(1, SHARDS + 1):
            path = os.path.join(self.study, "parts", "part-%d.json" % k)
            self.assertTrue(os.path.isfile(path), self.logs())
            with open(path, encoding="utf-8") as f:
                parts.append(seeds_of(json.load(f)))
        for combination in range(len(parts[0])):
            ranges = [part[combination] for part in parts]
            self.assertTrue(all(ranges), "a shard played no runs")
            for earlier, later in zip(ranges, ranges[1:]):
                self.assertLess(earlier[-1], later[0], "shard ranges out of order or overlapping")
            self.assertEqual(sum(ranges, []), list(range(FIRST_SEED, FIRST_SEED + RUNS)))

    def test_merged_result_is_the_local_batch(self):
        self.assertEqual(self.merge_state, "COMPLETED", self.logs())
        local_json = os.path.join(self.cluster.folder, "local.json")
        local = local_lab("--json", local_json, *SWEEP)
        self.assertEqual(local.returncode, 0, local.stderr)
        merged_text = read(os.path.join(self.study, "summary.txt"))
        self.assertIn("8 combinations, each at seeds %d..%d" % (FIRST_SEED, FIRST_SEED + RUNS - 1), merged_text)
        self.assertEqual(summary_lines(merged_text), summary_lines(local.stdout))
        with open(os.path.join(self.study, "all.json"), encoding="utf-8") as f:
            merged = json.load(f)
        with open(local_json, encoding="utf-8") as f:
            expected = json.load(f)
        self.assertEqual(merged, expected)


@unittest.skipIf(SANITIZED, "the cluster plays the normal build; the sanitized modules need a preload the jobs "
                            "do not carry")
class RacedSweepOnCluster(unittest.TestCase):
    """submit.sh --race on a one-node cluster: ten rounds, each an array and
    a decision job that submits the next, give the local race's result."""

    @classmethod
    def setUpClass(cls):
        cls.stack = contextlib.ExitStack()
        cls.cluster = cls.stack.enter_context(slurm_cluster.running())
        try:
            cls.study = os.path.join(cls.cluster.folder, "race-study")
            os.mkdir(cls.study)
            cls.submitted = submit("--shards", RACE_SHARDS, "--dir", cls.study, "--build", BUILD_DIR, "--python",
                                   PYTHON, "--", *RACE, env=dict(cls.cluster.env, PYTHONDONTWRITEBYTECODE="1"))
            cls.states = cls.wait_rounds(10) if cls.submitted.returncode == 0 else []
        except BaseException:
            cls.stack.close()
            raise

    @classmethod
    def wait_rounds(cls, count):
        """[(round, array's state, decision's state)] as each round ends, until one fails or the last is decided."""
        states, jobs = [], os.path.join(cls.study, "race", "jobs.txt")
        for number in range(1, count + 1):
            lines = read(jobs).splitlines() if os.path.exists(jobs) else []
            if len(lines) < number:
                break    # the decision before did not submit this round
            _, array, decision = lines[number - 1].split()
            ended = cls.cluster.wait_job(decision, JOB_WAIT)
            states.append((number, cls.cluster.job_state(array), ended))
            if ended != "COMPLETED":
                break
        return states

    @classmethod
    def tearDownClass(cls):
        cls.stack.close()

    def logs(self):
        texts = ["%s:\n%s" % (os.path.basename(p), read(p))
                 for p in sorted(glob.glob(os.path.join(self.study, "logs", "*.out")))]
        return "\n".join(texts + ["slurmctld.log:\n" + self.cluster.log("slurmctld.log")])[-6000:]

    def test_every_round_ended_well_and_the_result_is_the_local_race(self):
        self.assertEqual(self.submitted.returncode, 0, self.submitted.stderr)
        self.assertEqual(self.states, [(n, "COMPLETED", "COMPLETED") for n in range(1, 11)], self.logs())
        local_text, local_json = local_race(self.cluster.folder)
        with open(os.path.join(self.study, "all.json"), encoding="utf-8") as f:
            self.assertEqual(json.load(f), local_json)
        self.assertEqual(summary_lines(read(os.path.join(self.study, "summary.txt"))), summary_lines(local_text))
        self.assertTrue(any(r["dropped"] for r in local_json["rounds"]), "no row was dropped: the race tests little")


if __name__ == "__main__":
    unittest.main()
