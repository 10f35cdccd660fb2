"""valgrind over a smoke run of both modules (tests/valgrind_smoke.sh):
no invalid read or write, no use of freed or uninitialised memory."""
import os
import shutil
import subprocess
import unittest

from tests.support import qv_support

SCRIPT = os.path.join(qv_support.SOURCE_DIR, "tests", "valgrind_smoke.sh")


SANITIZED = os.environ.get("QV_SANITIZED") == "1"


class Valgrind(unittest.TestCase):
    @unittest.skipIf(SANITIZED, "valgrind does not run sanitized code")
    @unittest.skipIf(shutil.which("valgrind") is None, "valgrind is not installed")
    def test_smoke_run_is_clean(self):
        env = dict(os.environ)
        env["QV_PYTHON"] = qv_support.PYTHON
        env.pop("LD_PRELOAD", None)
        proc = subprocess.run([SCRIPT, qv_support.MODULE_DIR, "600"], capture_output=True, text=True, env=env,
                              timeout=900)
        self.assertEqual(proc.returncode, 0, proc.stdout[-3000:] + proc.stderr[-6000:])
        self.assertIn("600 fuzz cases: ok", proc.stdout)

    @unittest.skipUnless(SANITIZED, "the plain build's smoke run is the valgrind one")
    def test_smoke_run_under_the_sanitizers(self):
        env = dict(os.environ)
        env["QV_MODULE_DIR"] = qv_support.MODULE_DIR
        proc = subprocess.run([qv_support.PYTHON, os.path.join(qv_support.SOURCE_DIR, "tests", "fuzz", "smoke.py"),
                               "600"], capture_output=True, text=True, env=env, timeout=900)
        self.assertEqual(proc.returncode, 0, proc.stdout[-3000:] + proc.stderr[-6000:])
        self.assertIn("600 fuzz cases: ok", proc.stdout)


if __name__ == "__main__":
    unittest.main()
