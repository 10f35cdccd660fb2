"""The engine's screen facility against a real X display, and without one."""
import shutil
import unittest

from tests.support import qv_support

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
        with qv_support.virtual_display("1600x900x24") as display:
            proc = qv_support.run_python(CODE, env={"DISPLAY": display})
            self.assertEqual(proc.stdout.strip(), "(1600, 900)", proc.stderr)


if __name__ == "__main__":
    unittest.main()
