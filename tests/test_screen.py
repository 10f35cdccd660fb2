"""The engine's screen facility against a real X display, and without one."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import qv_support

CODE = "import Quorvex\ntry:\n    print(Quorvex.screen.size())\nexcept RuntimeError as e:\n    print('RuntimeError', e)\n"


class Screen(unittest.TestCase):
    def test_without_a_display(self):
        env = {"DISPLAY": ""}
        proc = qv_support.run_python(CODE, env=env)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertTrue(proc.stdout.startswith("RuntimeError no display could be opened"), proc.stdout)
        self.assertIn("DISPLAY", proc.stdout)

    @unittest.skipUnless(shutil.which("Xvfb"), "needs Xvfb")
    def test_size_of_a_virtual_screen(self):
        display = ":%d" % (90 + os.getpid() % 400)
        with tempfile.TemporaryFile() as log:
            env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
            server = subprocess.Popen(["Xvfb", display, "-screen", "0", "1600x900x24", "-nolisten", "tcp"],
                                      stdout=log, stderr=log, env=env)
            try:
                deadline = time.time() + 10
                while True:
                    proc = qv_support.run_python(CODE, env={"DISPLAY": display})
                    if proc.stdout.startswith("(") or time.time() > deadline:
                        break
                    time.sleep(0.2)
                self.assertEqual(proc.stdout.strip(), "(1600, 900)", proc.stderr)
            finally:
                server.terminate()
                server.wait()


if __name__ == "__main__":
    unittest.main()
