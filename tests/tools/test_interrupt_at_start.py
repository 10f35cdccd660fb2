"""Ctrl-C while a command is still importing its modules ends it in one
line with exit 130, as Ctrl-C does once the command runs; the hook that
does it is put in place by the command's start, not by an import."""
import os
import subprocess
import unittest

from tests.support import qv_support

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
        self.assertEqual(done.stderr, "-c: interrupted while starting; nothing was done\n")

    def test_each_command_ends_in_one_line_when_interrupted_while_importing(self):
        cases = [("quorvex_tools.play", "quorvex_tools.live_run"),
                 ("quorvex_tools.size", "quorvex_tools.score_interval"),
                 ("quorvex_tools.serve_page", "http.server"),
                 ("quorvex_tools.merge", "quorvex_tools.cli"),
                 ("quorvex_tools.lab", "quorvex_tools.cli")]
        for command, imported in cases:
            with self.subTest(command):
                name = command.rpartition(".")[2]
                done = self.run_code(INTERRUPTED_COMMAND % (imported, name, command))
                self.assertEqual(done.returncode, 130, done.stderr)
                self.assertEqual(done.stderr, "%s: interrupted while starting; nothing was done\n" % name)

    def test_a_script_that_started_the_command_gives_the_name(self):
        done = subprocess.run([qv_support.PYTHON, "-c", INTERRUPTED_COMMAND % ("quorvex_tools.live_run", "play",
                                                                            "quorvex_tools.play")],
                              capture_output=True, text=True, cwd=qv_support.SOURCE_DIR, timeout=60,
                              env=dict(os.environ, QUORVEX_SCRIPT="play.sh"))
        self.assertEqual(done.returncode, 130, done.stderr)
        self.assertEqual(done.stderr, "play.sh: interrupted while starting; nothing was done\n")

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


if __name__ == "__main__":
    unittest.main()
