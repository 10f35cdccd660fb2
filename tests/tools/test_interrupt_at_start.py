"""Ctrl-C while a command is still importing its modules ends it in one
line with exit 130, as Ctrl-C does once the command runs."""
import subprocess
import unittest

from tests.support import qv_support


class InterruptWhileStarting(unittest.TestCase):
    def run_code(self, code):
        return subprocess.run([qv_support.PYTHON, "-c", code], capture_output=True, text=True,
                              cwd=qv_support.SOURCE_DIR, timeout=60)

    def test_a_keyboard_interrupt_at_import_is_one_line_and_130(self):
        done = self.run_code("import quorvex_tools\nraise KeyboardInterrupt")
        self.assertEqual(done.returncode, 130, done.stderr)
        self.assertEqual(done.stderr, "-c: interrupted while starting; nothing was played\n")

    def test_other_errors_keep_their_traceback(self):
        done = self.run_code("import quorvex_tools\nraise ValueError('shown')")
        self.assertEqual(done.returncode, 1)
        self.assertIn("Traceback", done.stderr)
        self.assertIn("ValueError: shown", done.stderr)


if __name__ == "__main__":
    unittest.main()
