"""The lab's Plan from the flags' values: each refusal names the flag at
fault (the first in the order the flags are checked), and an accepted plan
holds the seeds, files and shard it was given."""
import os
import unittest

from tests.support.folders import temporary_folder

from quorvex_tools import cli, run_settings
from quorvex_tools.lab import flags as lab_flags
from quorvex_tools.lab import batch
from quorvex_tools.lab import plan as plans

LAST_SEED = run_settings.SEED_RANGE[1]


def settings(*argv):
    """The settings flags' values as the lab's parser gives them."""
    return lab_flags.parser().parse_args([str(a) for a in argv])


class Refusals(unittest.TestCase):
    def setUp(self):
        self.dir = temporary_folder(self, "lab-plan-")

    def path(self, name):
        return os.path.join(self.dir, name)

    def placed(self, values):
        """`values` with the relative file names placed in the test's folder."""
        values = dict(values)
        if "files" in values:
            values["files"] = {f: p if os.path.isabs(p) else self.path(p) for f, p in values["files"].items()}
        if "store" in values:
            values["store"] = self.path(values["store"])
        return values

    def test_each_refusal_names_its_flag(self):
        sweep = ["--window", "3,4"]
        cases = [  # settings flags, the plan's other values, the flag refused, words of the refusal
            ([], dict(runs="0"), "--runs", "a whole number from 1"),
            ([], dict(runs="ten"), "--runs", "a whole number from 1"),
            ([], dict(jobs="0"), "--jobs", "worker processes per core"),
            ([], dict(jobs=str(batch.most_jobs() + 1)), "--jobs", "worker processes per core"),
            ([], dict(rank="best"), "--rank", "won or gain, not 'best'"),
            ([], dict(race=True), "--race", "a sweep"),
            (["--seed", LAST_SEED - 3], dict(runs="5"), "--seed", "for 5 runs"),
            (["--window", "3,,4"], {}, "--window", "none empty"),
            ([], dict(files={"--json": "x.json", "--csv": "x.json"}), "--csv", "no other output flag"),
            ([], dict(files={"--json": "/nonexistent-folder/x.json"}), "--json", "existing folder"),
            ([], dict(shard="3/2"), "--shard", "K/N"),
            ([], dict(shard="0/2"), "--shard", "K/N"),
            (sweep, dict(race=True, shard="1/2"), "--shard", "no value with --race"),
            (sweep, dict(race=True, store="s.db", files={"--csv": "r.csv"}), "--csv", "no file with --store"),
            ([], dict(store="s.db", files={"--report": "r.html"}), "--report", "no file with --store"),
            ([], dict(store="s.json", files={"--json": "s.json"}), "--store", "no output flag names"),
            ([], dict(json_runs=True), "--json-runs", "a --json FILE to write the runs into"),
            ([], dict(json_runs=True, files={"--csv": "r.csv"}), "--json-runs", "a --json FILE"),
            ([], dict(json_runs=True, store="s.db", files={"--json": "s.json"}), "--json-runs", "no --store"),
            ([], dict(confirm="100"), "--confirm", "a sweep"),
            (sweep, dict(confirm="0"), "--confirm", "a whole number from 1"),
            (sweep, dict(confirm="-5"), "--confirm", "a whole number from 1"),
            (sweep, dict(confirm="many"), "--confirm", "a whole number from 1"),
            (sweep, dict(confirm="10", shard="1/2"), "--confirm", "no value with --shard"),
            (sweep + ["--seed", LAST_SEED - 9], dict(runs="5", confirm="6"), "--confirm",
             "a whole number from 1 to 5: fresh seeds after the study's last"),
            (sweep + ["--seed", LAST_SEED - 4], dict(runs="5", confirm="1"), "--confirm",
             "the study's seeds reach the last seed"),
            # the first flag at fault in the order they are checked
            (["--window", "3,,4"], dict(runs="0"), "--runs", "a whole number"),
            (["--window", "3,,4"], dict(rank="x"), "--rank", "won or gain"),
            (["--window", "3,,4"], dict(race=True), "--window", "none empty"),
        ]
        for argv, values, flag, words in cases:
            values = self.placed(values)
            with self.subTest(argv=argv, values=values):
                with self.assertRaises(cli.UsageError) as caught:
                    plans.build(settings(*argv), **values)
                text = str(caught.exception)
                self.assertEqual(caught.exception.flag, flag)
                self.assertTrue(text.startswith(flag + " takes "), text)
                self.assertIn(words, text)
                self.assertNotIn("\n", text)

    def test_an_accepted_plan(self):
        json_path, store_path = self.path("part.json"), self.path("study.db")
        plan = plans.build(settings("--seed", 100, "--window", "3,4,5"), runs="90", jobs="2", rank=" GAIN",
                           shard="2/3", store=store_path, files={"--json": json_path, "--csv": None})
        self.assertEqual((plan.runs, plan.first, plan.jobs, plan.rank, plan.shard), (30, 130, 2, "gain", (2, 3)))
        self.assertEqual(plan.swept, ["window"])
        self.assertEqual([(c.window, c.seed) for c in plan.combinations], [(3, 130), (4, 130), (5, 130)])
        self.assertEqual(plan.files, {"--json": json_path})
        self.assertIsNone(plan.confirm)
        # the replay on fresh seeds goes with a race and with a store (it is played again, not kept)
        for values in (dict(race=True), dict(store=self.path("confirm.db"))):
            with self.subTest(values=values):
                confirming = plans.build(settings("--window", "3,4"), runs="90", confirm=" 40", **values)
                self.assertEqual(confirming.confirm, 40)
        self.assertTrue(plan.wants("--json"))
        self.assertFalse(plan.wants("--csv"))
        self.assertEqual(os.path.abspath(plan.store), os.path.abspath(store_path))
        raced = plans.build(settings("--window", "3,4"), runs="50", race=True, store=store_path)
        self.assertEqual((raced.race, raced.store), (True, os.path.abspath(store_path)))

    def test_what_the_json_carries(self):
        json_file = {"--json": self.path("study.json")}
        sweep = settings("--window", "3,4")
        cases = [  # the plan's values, whether the JSON carries the mergeable sums
            (dict(), True),                                 # no runs: the sums in their place
            (dict(json_runs=True), False),                  # the runs, which a merge sums again
            (dict(json_runs=True, shard="1/2"), True),      # a shard always carries both
            (dict(store=self.path("s.db")), True),
            (dict(race=True), False),                       # a race's rows played different seeds
        ]
        for values, part in cases:
            with self.subTest(values=values):
                plan = plans.build(sweep, runs="50", files=json_file, **values)
                self.assertEqual((plan.json_part, plan.json_runs), (part, bool(values.get("json_runs"))))

    def test_defaults(self):
        plan = plans.build(settings())
        self.assertEqual((plan.runs, plan.jobs, plan.rank, plan.race, plan.shard, plan.store, plan.files),
                         (plans.RUNS, batch.default_jobs(), "won", False, None, None, {}))
        self.assertEqual(plan.combinations, [run_settings.DEFAULTS])
        self.assertEqual(plan.first, run_settings.DEFAULTS.seed)

    def test_the_last_seed_play_takes(self):
        plan = plans.build(settings("--seed", LAST_SEED - 4), runs="5")
        self.assertEqual(plan.first + plan.runs - 1, LAST_SEED)


if __name__ == "__main__":
    unittest.main()
