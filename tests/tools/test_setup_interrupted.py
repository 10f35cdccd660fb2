"""Ctrl-C while ./play.sh or ./lab.sh is still setting up (installing,
configuring, building) ends the script at once with one line and exit 130,
and leaves none of the set-up's temporary files behind; so does a SIGINT
sent to the script's own process, which the script hands on to the set-up."""
import glob
import itertools
import os
import shutil
import signal
import subprocess
import time
import unittest

from tests.support.qv_support import NO_FOREIGN_LEAK_REPORTS
from tests.support.project_copy import project_copy

# the script, whether a build is in place (play.sh then only runs `cmake --build`)
CASES = [("play.sh", False), ("play.sh", True), ("lab.sh", False), ("lab.sh", True)]

# Stands in for the set-up and for cmake: says it started, then works on
# until the Ctrl-C ends it.
SLOW_STEP = "#!/bin/sh\ntouch %s\nexec sleep 120\n"


class InterruptedWhileSettingUp(unittest.TestCase):
    def setUp(self):
        self.dir, self.root = project_copy(self, "setup-interrupted-")
        self.started = os.path.join(self.dir, "step-started")
        self.bin = os.path.join(self.dir, "bin")
        self.tmp = os.path.join(self.dir, "tmp")
        os.makedirs(self.bin)
        os.makedirs(self.tmp)
        for path in (os.path.join(self.root, "tools", "setup.sh"), os.path.join(self.bin, "cmake")):
            with open(path, "w") as f:
                f.write(SLOW_STEP % self.started)
            os.chmod(path, 0o755)

    def interrupt(self, script, built, to_group):
        if built:
            build = os.path.join(self.root, "build")
            os.makedirs(build)
            with open(os.path.join(build, "CMakeCache.txt"), "w") as f:
                f.write("Python_EXECUTABLE:FILEPATH=/nowhere/python3.12\n")
        env = {k: v for k, v in os.environ.items() if k != "QUORVEX_SCRIPT"}
        env.update(NO_FOREIGN_LEAK_REPORTS, PATH=self.bin + os.pathsep + os.environ.get("PATH", ""), TMPDIR=self.tmp)
        # a session of its own, with Ctrl-C's default disposition, as at a terminal
        proc = subprocess.Popen([os.path.join(self.root, script), "--runs" if script == "lab.sh" else "--seed", "3"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env,
                                start_new_session=True)
        self.addCleanup(lambda: proc.poll() is None and os.killpg(proc.pid, signal.SIGKILL))
        deadline = time.monotonic() + 120
        while not os.path.exists(self.started):
            self.assertIsNone(proc.poll(), proc.stderr.read() if proc.poll() is not None else "")
            self.assertLess(time.monotonic(), deadline, "the set-up step never started")
            time.sleep(0.05)
        if to_group:
            os.killpg(proc.pid, signal.SIGINT)  # what Ctrl-C at a terminal does: the whole group
        else:
            os.kill(proc.pid, signal.SIGINT)
        out, err = proc.communicate(timeout=30)
        return proc.returncode, out, err

    def test_one_line_exit_130_and_no_temporary_files(self):
        for (script, built), to_group in itertools.product(CASES, (True, False)):
            with self.subTest(script=script, built=built, to_group=to_group):
                self.setUp_again()
                code, out, err = self.interrupt(script, built, to_group)
                self.assertEqual(code, 130, err)
                self.assertEqual(err.splitlines()[-1], "%s: interrupted while setting up" % script, err)
                self.assertNotIn("Traceback", err)
                self.assertEqual(glob.glob(os.path.join(self.tmp, "*")), [], "a set-up file was left")

    def setUp_again(self):
        for path in (self.started, os.path.join(self.root, "build")):
            if os.path.isdir(path):
                shutil.rmtree(path)
            elif os.path.exists(path):
                os.remove(path)


if __name__ == "__main__":
    unittest.main()
