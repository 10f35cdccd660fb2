"""valgrind over a smoke run of both modules (tools/valgrind_smoke.sh):
no invalid read or write, no use of freed or uninitialised memory."""
import os
import shutil
import subprocess
import unittest

import qv_support

SCRIPT = os.path.join(qv_support.SOURCE_DIR, "tools", "valgrind_smoke.sh")


@unittest.skipIf(os.environ.get("QV_SANITIZED") == "1", "valgrind does not run sanitized code")
@unittest.skipIf(shutil.which("valgrind") is None, "valgrind is not installed")
class Valgrind(unittest.TestCase):
    def test_smoke_run_is_clean(self):
        env = dict(os.environ)
        env["QV_PYTHON"] = qv_support.PYTHON
        env.pop("LD_PRELOAD", None)
        proc = subprocess.run([SCRIPT, qv_support.MODULE_DIR, "600"], capture_output=True, text=True, env=env,
                              timeout=900)
        self.assertEqual(proc.returncode, 0, proc.stdout[-3000:] + proc.stderr[-6000:])
        self.assertIn("600 fuzz cases: ok", proc.stdout)


if __name__ == "__main__":
    unittest.main()
