"""A short run of the call fuzzer (tests/fuzz/fuzz_calls.py) over both
modules: a fixed seed, a few thousand calls, no crash, hang, SystemError,
stray error or file touched outside its temporary folder."""
import os
import subprocess
import unittest

from tests.support import qv_support

FUZZER = os.path.join(qv_support.SOURCE_DIR, "tests", "fuzz", "fuzz_calls.py")
SANITIZED = os.environ.get("QV_SANITIZED") == "1"


def run_fuzzer(*args, timeout=900):
    env = dict(os.environ)
    env["QV_MODULE_DIR"] = qv_support.MODULE_DIR
    env["QV_SOURCE_DIR"] = qv_support.SOURCE_DIR
    return subprocess.run([qv_support.PYTHON, FUZZER, *args], capture_output=True, text=True, env=env,
                          timeout=timeout)


class ShortFuzzRun(unittest.TestCase):
    def test_fixed_seed_finds_no_defect(self):
        calls = "3000" if SANITIZED else "6000"
        proc = run_fuzzer("--seed", "20240607", "--calls", calls, "--jobs", "3")
        self.assertEqual(proc.returncode, 0, proc.stdout[-6000:] + proc.stderr[-3000:])
        self.assertIn("%s calls run" % calls, proc.stdout)
        self.assertIn(", 0 defects", proc.stdout)

    def test_a_crash_and_a_hang_are_reported_with_their_case(self):
        # The supervisor's own check: a worker that dies or stops answering
        # is named by seed and case, and the run goes on after it.
        proc = run_fuzzer("--seed", "5", "--calls", "40", "--crash-at", "10", "--hang-at", "30",
                          "--timeout", "1")
        self.assertEqual(proc.returncode, 1, proc.stdout + proc.stderr)
        self.assertIn("DEFECT 5:10 crash", proc.stdout)
        self.assertIn("DEFECT 5:30 hang", proc.stdout)
        self.assertIn("40 calls run", proc.stdout)

    def test_a_case_replays_on_its_own(self):
        proc = run_fuzzer("--replay", "20240607:17")
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        self.assertIn("case 20240607:17", proc.stderr)
        self.assertIn("no defect", proc.stdout)
        again = run_fuzzer("--replay", "20240607:17")
        strip = lambda text: [l for l in text.splitlines() if "0x" not in l and "qv-fuzz-" not in l]
        self.assertEqual(strip(proc.stderr), strip(again.stderr))


if __name__ == "__main__":
    unittest.main()
