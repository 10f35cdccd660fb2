"""A short run of the interference fuzzer (tests/fuzz/fuzz_interference.py):
a fixed seed, cases spread over every operation it knows, no crash, hang,
sanitizer report, SystemError or result other than Python's."""
import os
import subprocess
import sys
import unittest

from tests.support import qv_support

FUZZER = os.path.join(qv_support.SOURCE_DIR, "tests", "fuzz", "fuzz_interference.py")
SANITIZED = os.environ.get("QV_SANITIZED") == "1"
BUILT = qv_support.module_built("Quorvex") and qv_support.module_built("Add_strategy_Quorvex")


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

    def test_a_flag_out_of_range_is_refused_in_one_line(self):
        proc = run_fuzzer("--cases", "0")
        self.assertEqual(proc.returncode, 2)
        self.assertEqual(proc.stderr.count("\n"), 1, proc.stderr)
        self.assertIn("--cases", proc.stderr)

    def test_the_cases_reach_every_operation_and_every_action(self):
        sys.path.insert(0, os.path.dirname(FUZZER))
        import fuzz_interference
        chosen = fuzz_interference.choose(23, 400)
        self.assertEqual({c["operation"] for c in chosen},
                         set(fuzz_interference.FILE_OPS) | set(fuzz_interference.SIZING_OPS))
        self.assertEqual({c["action"] for c in chosen}, set(fuzz_interference.ACTIONS))


if __name__ == "__main__":
    unittest.main()
