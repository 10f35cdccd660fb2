"""A short run of the interference fuzzer (tests/fuzz/fuzz_interference.py):
a fixed seed, cases spread over every operation it knows, no crash, hang,
sanitizer report, SystemError or result other than Python's."""
import importlib.machinery
import os
import subprocess
import sys
import unittest

from tests.support import qv_support
from tests.support.folders import temporary_folder

FUZZER = os.path.join(qv_support.SOURCE_DIR, "tests", "fuzz", "fuzz_interference.py")
SANITIZED = os.environ.get("QV_SANITIZED") == "1"
BUILT = qv_support.module_built("Quorvex") and qv_support.module_built("Add_strategy_Quorvex")


def load_fuzzer():
    if os.path.dirname(FUZZER) not in sys.path:
        sys.path.insert(0, os.path.dirname(FUZZER))
    import fuzz_interference
    return fuzz_interference


def run_fuzzer(*args):
    return subprocess.run([qv_support.PYTHON, FUZZER, "--module-dir", qv_support.MODULE_DIR, *args],
                          capture_output=True, text=True, timeout=900)


@unittest.skipUnless(BUILT, "the modules are not built")
class ShortInterferenceRun(unittest.TestCase):
    def test_fixed_seed_finds_nothing(self):
        cases = "150" if SANITIZED else "400"
        proc = run_fuzzer("--seed", "23", "--cases", cases, "--jobs", "4")
        self.assertEqual(proc.returncode, 0, proc.stdout[-6000:] + proc.stderr[-3000:])
        self.assertIn("%s cases run, 0 with a finding" % cases, proc.stdout)

    def test_a_bad_flag_value_is_refused_in_one_line_naming_the_flag(self):
        refusals = [
            (("--cases", "0"), "--cases"),
            (("--cases", "many"), "--cases"),
            (("--seed", "1.5"), "--seed"),
            (("--jobs", "0"), "--jobs"),
            (("--jobs", "257"), "--jobs"),
            (("--timeout", "nan"), "--timeout"),
            (("--timeout", "0.2"), "--timeout"),
            (("--timeout", "inf"), "--timeout"),
            (("--seed", "1", "--seed", "2"), "--seed"),
        ]
        for args, flag in refusals:
            with self.subTest(args=args):
                proc = subprocess.run([qv_support.PYTHON, FUZZER, *args], capture_output=True, text=True, timeout=120)
                self.assertEqual(proc.returncode, 2, proc.stderr)
                self.assertEqual(proc.stderr.count("\n"), 1, proc.stderr)
                self.assertTrue(proc.stderr.startswith("fuzz_interference: %s " % flag), proc.stderr)
                self.assertEqual(proc.stdout, "")

    def test_a_module_folder_without_the_three_modules_is_refused(self):
        folder = temporary_folder(self, "qv-interfere-")
        # Two of the three modules only: the sizing helper is missing.
        for name in ("Quorvex", "Add_strategy_Quorvex"):
            open(os.path.join(folder, name + importlib.machinery.EXTENSION_SUFFIXES[0]), "wb").close()
        for given in (folder, os.path.join(folder, "absent")):
            with self.subTest(given=given):
                proc = subprocess.run([qv_support.PYTHON, FUZZER, "--module-dir", given], capture_output=True,
                                      text=True, timeout=120)
                self.assertEqual(proc.returncode, 2, proc.stderr)
                self.assertEqual(proc.stderr.count("\n"), 1, proc.stderr)
                self.assertIn("--module-dir takes a folder holding the built modules", proc.stderr)

    def test_help_describes_every_flag_and_the_default_run(self):
        proc = subprocess.run([qv_support.PYTHON, FUZZER, "--help"], capture_output=True, text=True, timeout=120)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        fuzz_interference = load_fuzzer()
        total = sum(len(cases) for cases in fuzz_interference.all_cases().values())
        self.assertIn("%d cases" % total, proc.stdout)
        self.assertIn("build-sanitize/python", proc.stdout)
        for flag in ("--seed N", "--cases N", "--jobs K", "--timeout SECONDS", "--module-dir DIR", "--traceback"):
            with self.subTest(flag=flag):
                # The flag's line in the options list carries a text after it.
                line = next(line for line in proc.stdout.splitlines() if line.strip().startswith(flag))
                self.assertGreater(len(line.strip()), len(flag) + 10, line)

    def test_the_run_environment_follows_the_build(self):
        fuzz_interference = load_fuzzer()
        suffix = importlib.machinery.EXTENSION_SUFFIXES[0]
        cases = [
            # (a marker in the modules' bytes, the environment given, variables wanted)
            (b"", {}, {"PYTHONMALLOC": "debug"}),
            (b"", {"PYTHONMALLOC": "malloc"}, {}),
            (b"__asan_init", {}, {"LD_PRELOAD", "PYTHONMALLOC", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}),
            (b"__asan_init", {"LD_PRELOAD": "/x/libasan.so.8", "PYTHONMALLOC": "malloc", "ASAN_OPTIONS": "",
                              "LSAN_OPTIONS": "", "UBSAN_OPTIONS": ""}, {}),
        ]
        names = ("LD_PRELOAD", "PYTHONMALLOC", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")
        for marker, given, wanted in cases:
            with self.subTest(marker=marker, given=given):
                folder = temporary_folder(self, "qv-interfere-")
                for name in fuzz_interference.MODULES:
                    with open(os.path.join(folder, name + suffix), "wb") as f:
                        f.write(b"\x7fELF" + marker)
                kept = {name: os.environ.get(name) for name in names}
                try:
                    for name in names:
                        os.environ.pop(name, None)
                    os.environ.update(given)
                    got = fuzz_interference.run_environment(folder)
                finally:
                    for name, value in kept.items():
                        os.environ.pop(name, None)
                        if value is not None:
                            os.environ[name] = value
                if isinstance(wanted, dict):
                    self.assertEqual(got, wanted)
                else:
                    self.assertEqual(set(got), wanted)
                    for library in got["LD_PRELOAD"].split():
                        self.assertTrue(os.path.isfile(library), got)
                    self.assertIn("libasan", got["LD_PRELOAD"])
                    self.assertEqual(got["PYTHONMALLOC"], "malloc")

    def test_the_cases_reach_every_operation_and_every_action(self):
        fuzz_interference = load_fuzzer()
        chosen = fuzz_interference.choose(23, 400)
        self.assertEqual({c["operation"] for c in chosen},
                         set(fuzz_interference.FILE_OPS) | set(fuzz_interference.SIZING_OPS))
        self.assertEqual({c["action"] for c in chosen}, set(fuzz_interference.ACTIONS))


if __name__ == "__main__":
    unittest.main()
