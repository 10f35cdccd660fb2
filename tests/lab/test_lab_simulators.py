"""The two tables a study plays at, the native one (the default) and the
Python stand-in (--simulator stand-in): every figure of the lab's JSON the
same both ways, chunk entries alike run for run, a store written by one
resumed by the other, and the flag's refusals."""
import dataclasses
import json
import os
import re
import shutil
import subprocess
import unittest

from tests.support import qv_support
from tests.support.folders import temporary_folder
from tests.support import lab_support
from tests.support.lab_support import lab, lab_command

from quorvex_tools import run_settings
from quorvex_tools.lab import batch, chunk_play


def native_plays():
    """Whether the lab's native module is built with its batch entry."""
    if not qv_support.module_built(chunk_play.NATIVE_MODULE):
        return False
    try:
        return hasattr(chunk_play.load_native(qv_support.MODULE_DIR), "play_chunk")
    except ImportError:
        return False


SWEEP = ["--type", "all", "--prog", "Fibonacci,Scaled Progression A", "--window", "2,6", "--goal", "5,20"]
TIMING = re.compile(r"\d+ runs in [\d.]+ s with \d+ worker\(s\), \d+ runs/s")


def without_key(document, key):
    document = dict(document)
    document.pop(key, None)
    return document


class Folder(unittest.TestCase):
    def setUp(self):
        self.dir = temporary_folder(self, "lab-simulators-")

    def path(self, name):
        return os.path.join(self.dir, name)

    def played(self, name, *flags):
        proc = lab(*flags, "--json", self.path(name))
        self.assertEqual(proc.returncode, 0, proc.stderr[-2000:])
        with open(self.path(name), encoding="utf-8") as f:
            return json.load(f), TIMING.sub("", proc.stdout.replace(self.path(name), "FILE"))


class Refusals(unittest.TestCase):
    def test_the_flag_refuses_in_one_line(self):
        cases = [
            # flags, environment, what the line says
            (["--simulator", "python"], {}, "--simulator takes native (the default"),
            (["--simulator", ""], {}, "--simulator takes native"),
            (["--simulator", "native"], {chunk_play.MAX_BETS_VARIABLE: "20,40,60,80,100,1000,2000"},
             "--simulator takes stand-in while RULVANTA_MAX_BETS is set"),
            (["--simulator", "stand-in", "--simulator", "native"], {}, "--simulator"),
        ]
        for flags, more, said in cases:
            with self.subTest(flags=flags, environment=more):
                proc = subprocess.run(lab_command("--runs", 5, *flags), capture_output=True, text=True,
                                      env=dict(lab_support.environment(), **more), timeout=300)
                self.assertEqual(proc.returncode, 2, proc.stderr)
                self.assertEqual(len(proc.stderr.strip().splitlines()), 1, proc.stderr)
                self.assertIn(said, proc.stderr)
                self.assertEqual(proc.stdout, "")

    def test_a_batch_refuses_a_table_it_does_not_know(self):
        with self.assertRaises(ValueError):
            batch.Batch([run_settings.DEFAULTS], 7, 3, simulator="python")


@unittest.skipUnless(qv_support.module_built("Quorvex"), "the Quorvex module is not built")
class WithoutTheNativeModule(Folder):
    def test_only_the_stand_in_plays_where_the_native_module_is_not_built(self):
        modules = self.path("modules")
        os.mkdir(modules)
        for name in os.listdir(qv_support.MODULE_DIR):
            if not name.startswith(chunk_play.NATIVE_MODULE):
                shutil.copy(os.path.join(qv_support.MODULE_DIR, name), modules)
        cases = [
            # flags, exit code, what stderr says (None: nothing)
            ([], 3, "lab: cannot load the lab's native table (_quorvex_lab)"),
            (["--simulator", "stand-in"], 0, None),
        ]
        for flags, code, said in cases:
            with self.subTest(flags=flags):
                # nothing else on the path holds the built modules
                env = dict(lab_support.environment(), PYTHONPATH=qv_support.SOURCE_DIR)
                proc = subprocess.run(lab_support.LAB + ["--module-dir", modules, "--runs", "30", "--window", "2,6",
                                                         *flags], capture_output=True, text=True, env=env, timeout=300)
                self.assertEqual(proc.returncode, code, proc.stderr[-2000:])
                if said is None:
                    self.assertIn("sweep of window: 2 combinations", proc.stdout)
                else:
                    self.assertEqual(len(proc.stderr.strip().splitlines()), 1, proc.stderr)
                    self.assertIn(said, proc.stderr)


@unittest.skipUnless(native_plays(), "the lab's native module is not built with its batch entry")
class BothWays(Folder):
    def test_a_sweep_is_the_same_study_at_either_table(self):
        cases = [
            # name, flags
            ("a sweep of both types", SWEEP + ["--runs", 60]),
            ("a raced sweep, confirmed", ["--window", "1,3,6", "--goal", "5,60", "--runs", 200, "--race",
                                           "--confirm", 50]),
            ("one combination, every table option", ["--gate-miss", "0.1", "--close-miss", "0.1",
                                                      "--light-polls", "2", "--max-spins", "40",
                                                      "--chips", "0.5,1,5", "--max-dozen", "8", "--runs", 80]),
        ]
        for name, flags in cases:
            with self.subTest(name):
                native, native_text = self.played("native.json", *flags, "--jobs", 2)
                stand_in, stand_in_text = self.played("stand-in.json", *flags, "--jobs", 3,
                                                      "--simulator", "stand-in")
                self.assertEqual((native["simulator"], stand_in["simulator"]), ("native", "stand-in"))
                self.assertEqual(without_key(native, "simulator"), without_key(stand_in, "simulator"))
                self.assertEqual(native_text, stand_in_text)

    def test_the_stand_in_plays_where_the_environment_sets_its_stakes(self):
        more = {chunk_play.MAX_BETS_VARIABLE: "1,40,60,80,100,1000,2000"}   # a number's stake at most 1
        flags = ["--type", "Sections", "--runs", 40, "--json", self.path("limited.json")]
        proc = subprocess.run(lab_command(*flags), capture_output=True, text=True,
                              env=dict(lab_support.environment(), **more), timeout=300)
        self.assertEqual(proc.returncode, 0, proc.stderr[-2000:])
        with open(self.path("limited.json"), encoding="utf-8") as f:
            limited = json.load(f)
        played, _ = self.played("plain.json", *flags[:-2])
        self.assertEqual(limited["simulator"], "stand-in")
        self.assertGreater(limited["summary"]["errors"]["runs"], 0, "the environment's stakes took effect")
        self.assertEqual(played["summary"]["errors"]["runs"], 0)

    def test_chunk_entries_alike_run_for_run(self):
        module_dir = qv_support.MODULE_DIR
        combinations = [dataclasses.replace(run_settings.DEFAULTS, type=kind, prog=prog, window=window)
                        for kind in ("DC", "Sections") for prog in run_settings.PROGRESSIONS for window in (1, 6)]
        combinations.append(dataclasses.replace(run_settings.DEFAULTS, gate_miss=0.2, close_miss=0.2,
                                                light_polls=1, max_spins=30))
        combinations.append(dataclasses.replace(run_settings.DEFAULTS, base_unit=0.5, chips=(0.5, 2),
                                                max_dozen=4))
        native = chunk_play.player(chunk_play.NATIVE, module_dir)
        stand_in = chunk_play.player(chunk_play.STAND_IN, module_dir)
        try:
            for with_runs in (False, True):
                with self.subTest(with_runs=with_runs):
                    found = native.entries(combinations, 40, 25, with_runs, False)
                    expected = stand_in.entries(combinations, 40, 25, with_runs, False)
                    self.assertEqual(len(found), len(combinations))
                    for settings, mine, theirs in zip(combinations, found, expected):
                        if with_runs:
                            mine = dict(mine, records=[{k: r[k] for k in chunk_play.RUN_FIELDS if k in r}
                                                       for r in mine["records"]])
                            theirs = dict(theirs, records=[{k: v for k, v in r.items() if k != "spin_rows"}
                                                           for r in theirs["records"]])
                        self.assertEqual({k: mine[k] for k in theirs}, theirs, settings)
        finally:
            stand_in.close()


@unittest.skipUnless(native_plays(), "the lab's native module is not built with its batch entry")
class StoreAcrossTables(Folder):
    def test_a_store_of_the_stand_in_resumed_natively_is_one_study(self):
        store = self.path("study.db")
        flags = ["--window", "2,6", "--goal", "5,20"]
        proc = lab(*flags, "--runs", 60, "--store", store, "--simulator", "stand-in", "--jobs", 2)
        self.assertEqual(proc.returncode, 0, proc.stderr[-2000:])
        resumed, text = self.played("resumed.json", *flags, "--runs", 150, "--store", store)
        self.assertIn("store: %s: 240 runs from the store, 360 played now" % store, text)
        whole, _ = self.played("whole.json", *flags, "--runs", 150, "--store", self.path("fresh.db"),
                               "--simulator", "stand-in")
        self.assertEqual(resumed["simulator"], "native")
        self.assertEqual(without_key(resumed, "simulator"), without_key(whole, "simulator"))


    def test_shards_of_either_table_merge_into_one_study(self):
        flags = ["--window", "2,6", "--runs", 120]
        self.played("part-1.json", *flags, "--shard", "1/2", "--simulator", "stand-in")
        self.played("part-2.json", *flags, "--shard", "2/2")
        merged = subprocess.run(lab_support.tool_command("merge") + [self.path("part-1.json"), self.path("part-2.json"),
                                                                     "--json", self.path("merged.json")],
                                capture_output=True, text=True, env=lab_support.environment(), timeout=300)
        self.assertEqual(merged.returncode, 0, merged.stderr)
        with open(self.path("merged.json"), encoding="utf-8") as f:
            joined = json.load(f)
        whole, _ = self.played("whole.json", *flags)
        self.assertEqual(joined["simulator"], "native, stand-in")
        self.assertEqual(joined["combinations"], whole["combinations"])
        self.assertEqual(joined["ranking"], whole["ranking"])

class StoreOfOtherMaximums(Folder):
    def test_a_store_made_with_other_table_maximums_is_refused(self):
        limited = {chunk_play.MAX_BETS_VARIABLE: "1,40,60,80,100,1000,2000"}
        cases = [
            # name, environment of the first sitting, of the second, what the refusal names
            ("made with them, resumed without", limited, {}, "RULVANTA_MAX_BETS unset (this one was made with "
                                                             "RULVANTA_MAX_BETS=1,40,60,80,100,1000,2000"),
            ("made without, resumed with", {}, limited, "RULVANTA_MAX_BETS=1,40,60,80,100,1000,2000 (this one was "
                                                        "made with RULVANTA_MAX_BETS unset"),
        ]
        for k, (name, first, second, said) in enumerate(cases):
            with self.subTest(name):
                store = self.path("study-%d.db" % k)
                flags = ["--type", "Sections", "--runs", 20, "--store", store]
                made = subprocess.run(lab_command(*flags), capture_output=True, text=True, timeout=300,
                                      env=dict(lab_support.environment(), **first))
                self.assertEqual(made.returncode, 0, made.stderr[-2000:])
                resumed = subprocess.run(lab_command(*flags[:-3], 40, *flags[-2:]), capture_output=True, text=True,
                                         timeout=300, env=dict(lab_support.environment(), **second))
                self.assertEqual(resumed.returncode, 2, resumed.stderr)
                self.assertEqual(len(resumed.stderr.strip().splitlines()), 1, resumed.stderr)
                self.assertIn(said, resumed.stderr)
        again = subprocess.run(lab_command("--type", "Sections", "--runs", 40, "--store", self.path("study-0.db")),
                               capture_output=True, text=True, timeout=300,
                               env=dict(lab_support.environment(), **limited))
        self.assertEqual(again.returncode, 0, again.stderr[-2000:])
        self.assertIn("20 runs from the store, 20 played now", again.stdout)

if __name__ == "__main__":
    unittest.main()
