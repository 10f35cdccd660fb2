"""Ctrl-C while a command is still importing its modules ends it in one
line with exit 130, as Ctrl-C does once the command runs; the hook that
does it is put in place by the command's start, not by an import. The
scripts (./play.sh, ./lab.sh) end so from their first line on, whether the
SIGINT reaches their process group (Ctrl-C at a terminal) or only the
script's own process."""
import itertools
import os
import signal
import subprocess
import time
import unittest

from tests.support import qv_support
from tests.support.project_copy import project_copy

# Runs a command as `python -m` does, with a KeyboardInterrupt raised at the
# import of one of the modules it imports after its start.
INTERRUPTED_COMMAND = """
import runpy, sys
class InterruptAt:
    def find_spec(self, name, path=None, target=None):
        if name == %r:
            raise KeyboardInterrupt
sys.meta_path.insert(0, InterruptAt())
sys.argv = [%r]
runpy.run_module(%r, run_name="__main__", alter_sys=True)
"""


class InterruptWhileStarting(unittest.TestCase):
    def run_code(self, code):
        return subprocess.run([qv_support.PYTHON, "-c", code], capture_output=True, text=True,
                              cwd=qv_support.SOURCE_DIR, timeout=60)

    def test_a_keyboard_interrupt_after_the_start_is_one_line_and_130(self):
        done = self.run_code("from quorvex_tools.command_start import started\nstarted('__main__')\n"
                             "raise KeyboardInterrupt")
        self.assertEqual(done.returncode, 130, done.stderr)
        self.assertEqual(done.stderr, "-c: interrupted while starting; nothing was played\n")

    def test_each_command_ends_in_one_line_when_interrupted_while_importing(self):
        cases = [  # the command, a module it imports, what it says was not done
            ("quorvex_tools.play", "quorvex_tools.live_run", "nothing was played"),
            ("quorvex_tools.size", "quorvex_tools.score_interval", "nothing was played"),
            ("quorvex_tools.serve_page", "http.server", "nothing was played"),
            ("quorvex_tools.merge", "quorvex_tools.cli", "nothing was merged"),   # a merge plays nothing at all
            ("quorvex_tools.lab", "quorvex_tools.cli", "nothing was played"),
        ]
        for command, imported, says in cases:
            with self.subTest(command):
                name = command.rpartition(".")[2]
                done = self.run_code(INTERRUPTED_COMMAND % (imported, name, command))
                self.assertEqual(done.returncode, 130, done.stderr)
                self.assertEqual(done.stderr, "%s: interrupted while starting; %s\n" % (name, says))

    def test_a_script_that_started_the_command_gives_the_name(self):
        done = subprocess.run([qv_support.PYTHON, "-c", INTERRUPTED_COMMAND % ("quorvex_tools.live_run", "play",
                                                                            "quorvex_tools.play")],
                              capture_output=True, text=True, cwd=qv_support.SOURCE_DIR, timeout=60,
                              env=dict(os.environ, QUORVEX_SCRIPT="play.sh"))
        self.assertEqual(done.returncode, 130, done.stderr)
        self.assertEqual(done.stderr, "play.sh: interrupted while starting; nothing was played\n")

    def test_every_module_that_runs_as_a_command_starts_as_one(self):
        # tools/python starts `-m quorvex_tools.NAME` with SIGINT blocked, which started() lets in
        package = os.path.join(qv_support.SOURCE_DIR, "quorvex_tools")
        runnable = []
        for folder, folders, files in os.walk(package):
            folders[:] = [f for f in folders if f not in ("node_modules", "__pycache__")]
            for name in files:
                if name.endswith(".py"):
                    with open(os.path.join(folder, name), encoding="utf-8") as f:
                        text = f.read()
                    if 'if __name__ == "__main__":' in text:
                        runnable.append(name)
                        with self.subTest(module=os.path.relpath(os.path.join(folder, name), package)):
                            self.assertRegex(text, r"(?m)^started\(__name__\)")
        self.assertIn("play.py", runnable)

    def test_an_import_of_the_package_leaves_the_interrupt_as_python_shows_it(self):
        done = self.run_code("import quorvex_tools, quorvex_tools.play\nraise KeyboardInterrupt")
        self.assertNotEqual(done.returncode, 130)
        self.assertIn("Traceback", done.stderr)
        self.assertIn("KeyboardInterrupt", done.stderr)

    def test_other_errors_keep_their_traceback(self):
        done = self.run_code("from quorvex_tools.command_start import started\nstarted('__main__')\n"
                             "raise ValueError('shown')")
        self.assertEqual(done.returncode, 1)
        self.assertIn("Traceback", done.stderr)
        self.assertIn("ValueError: shown", done.stderr)


# Stands in for the build's interpreter: notes each start ("check" for the
# flag check, "run" for the command) and, at the start that QV_TEST_HOLD
# names, waits for the file GO before it runs the interpreter, so that a
# SIGINT can be sent while that start is under way (bash keeps the signal
# mask it was started with, as the interpreter does; dash clears it).
INTERPRETER = """#!/bin/bash
case "$*" in *--check-only*) kind=check ;; *) kind=run ;; esac
echo "$kind" >> %(starts)s
if [ "$kind" = "$QV_TEST_HOLD" ]; then
  while [ ! -e %(go)s ]; do sleep 0.05; done
fi
exec %(python)s "$@"
"""

STARTING = "interrupted while starting; nothing was played"
# A long run at the table: a small base unit far from the goal and the loss floor.
LONG_RUN = ["--no-live-stats", "--base-unit", "0.1", "--balance", "1000", "--goal", "500", "--max-loss", "900"]


@unittest.skipUnless(qv_support.module_built("Quorvex"), "the Quorvex module is not built")
class ScriptsInterruptedAtAnyMoment(unittest.TestCase):
    def setUp(self):
        self.dir, self.root = project_copy(self, "script-interrupted-")
        self.starts, self.go = os.path.join(self.dir, "starts"), os.path.join(self.dir, "go")
        interpreter = os.path.join(self.dir, "python3.12")
        with open(interpreter, "w") as f:
            f.write(INTERPRETER % {"starts": self.starts, "go": self.go, "python": qv_support.PYTHON})
        build = os.path.join(self.root, "build")
        os.makedirs(build)
        with open(os.path.join(build, "CMakeCache.txt"), "w") as f:
            f.write("Python_EXECUTABLE:FILEPATH=%s\n" % interpreter)
        os.symlink(os.path.abspath(qv_support.MODULE_DIR), os.path.join(build, "python"))
        # the build is current: the set-up (lab.sh) and cmake (play.sh) have nothing to do
        self.bin = os.path.join(self.dir, "bin")
        os.makedirs(self.bin)
        for path in (os.path.join(self.root, "tools", "setup.sh"), os.path.join(self.bin, "cmake"), interpreter):
            if path != interpreter:
                with open(path, "w") as f:
                    f.write("#!/bin/sh\nexit 0\n")
            os.chmod(path, 0o755)

    def started(self, kind):
        if not os.path.exists(self.starts):
            return False
        with open(self.starts) as f:
            return kind in f.read().split()

    def interrupt(self, script, flags, moment, to_group):
        """(exit status, stdout, stderr) of `script` sent SIGINT at `moment`:
        "at once" (as soon as it runs), "check" (the flag check is under
        way), "run" (the command's interpreter is starting), "table" (the
        run plays)."""
        for path in (self.starts, self.go):
            if os.path.exists(path):
                os.remove(path)
        env = {k: v for k, v in os.environ.items() if k not in ("QUORVEX_SCRIPT", "DISPLAY")}
        env.update(qv_support.NO_FOREIGN_LEAK_REPORTS, QV_TEST_HOLD=moment,
                   PATH=self.bin + os.pathsep + os.environ.get("PATH", ""))
        out_path = os.path.join(self.dir, "out.txt")
        with open(out_path, "w") as out:
            # a session of its own, with Ctrl-C's default disposition, as at a terminal
            proc = subprocess.Popen([os.path.join(self.root, script)] + flags, stdout=out, stderr=subprocess.PIPE,
                                    text=True, env=env, cwd=self.dir, start_new_session=True)
            self.addCleanup(lambda: proc.poll() is None and os.killpg(proc.pid, signal.SIGKILL))
            deadline = time.monotonic() + 120
            while moment != "at once" and not self.moment_came(moment, out_path):
                if proc.poll() is not None:
                    self.fail("the script ended before the moment %s: %s" % (moment, proc.stderr.read()))
                self.assertLess(time.monotonic(), deadline, "the moment never came: " + moment)
                time.sleep(0.02)
            (os.killpg if to_group else os.kill)(proc.pid, signal.SIGINT)
            open(self.go, "w").close()
            try:
                _, err = proc.communicate(timeout=60)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                _, err = proc.communicate()
                self.fail("SIGINT did not end the script: " + err[-2000:])
        with open(out_path) as f:
            return proc.returncode, f.read(), err

    def moment_came(self, moment, out_path):
        if moment == "table":
            with open(out_path) as f:
                return "table: spin " in f.read()
        return self.started(moment)

    def test_one_line_and_130_whenever_the_sigint_comes(self):
        cases = [  # script, its flags, the moment, the line it ends with
            ("play.sh", LONG_RUN, "check", "play.sh: " + STARTING),
            ("play.sh", LONG_RUN, "run", "play.sh: " + STARTING),
            ("play.sh", LONG_RUN, "table", "play.sh: interrupted; "),
            ("lab.sh", ["--runs", "50", "--jobs", "2"], "check", "lab.sh: " + STARTING),
            ("lab.sh", ["--runs", "50", "--jobs", "2"], "run", "lab.sh: " + STARTING),
            # the project's interpreter, as the docs run the commands
            ("tools/python", ["-m", "quorvex_tools.play"] + LONG_RUN, "run", "play: " + STARTING),
            ("tools/python", ["-m", "quorvex_tools.size", "1000", "100", "900", "0.1"], "run", "size: " + STARTING),
        ]
        for (script, flags, moment, line), to_group in itertools.product(cases, (True, False)):
            with self.subTest(script=script, moment=moment, to_group=to_group):
                code, out, err = self.interrupt(script, flags, moment, to_group)
                self.assertEqual(code, 130, out[-2000:] + err)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertTrue(err.startswith(line), err)
                if moment != "table":
                    self.assertEqual(out, "")

    def test_at_once_nothing_plays(self):
        # Before the script's first line runs, bash dies of the SIGINT (the
        # shell that started it says 130); from then on the trap speaks.
        for script, to_group in itertools.product(("play.sh", "lab.sh"), (True, False)):
            with self.subTest(script=script, to_group=to_group):
                code, out, err = self.interrupt(script, ["--runs", "50"] if script == "lab.sh" else LONG_RUN,
                                                "at once", to_group)
                self.assertIn((code, err), [(-signal.SIGINT, ""), (130, "%s: %s\n" % (script, STARTING))])
                self.assertFalse(self.started("run"), "the command was started")
                self.assertEqual(out, "")


if __name__ == "__main__":
    unittest.main()
