"""Each command heads every line with one name, the one the user typed
(the command's own, or the script's that started it), and says the same
thing when the modules it needs are not built yet."""
import os
import subprocess
import tempfile
import unittest

from tests.support.qv_support import NO_FOREIGN_LEAK_REPORTS, PYTHON, SOURCE_DIR, tool_command
from quorvex_tools import cli, module_paths

# command, its flags with an empty module folder put in for {empty}
NOT_BUILT = [
    (cli.PLAY, ["--module-dir", "{empty}", "--no-live-stats", "--data-dir", "{empty}/data"]),
    (cli.LAB, ["--module-dir", "{empty}", "--runs", "2"]),
    (cli.SIZE, ["--module-dir", "{empty}", "--host", "{empty}", "100", "10", "30", "1"]),
]


def run(command, flags, script=None, module_dir=None):
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", cli.SCRIPT_NAME_VARIABLE)}
    env["PYTHONPATH"] = SOURCE_DIR
    if script is not None:
        env[cli.SCRIPT_NAME_VARIABLE] = script
    if module_dir is not None:
        env[module_paths.MODULE_DIR_VARIABLE] = module_dir
    return subprocess.run(tool_command(command) + flags, capture_output=True, text=True, env=env, timeout=120)


class NotBuiltYet(unittest.TestCase):
    def test_one_hint_under_each_name(self):
        with tempfile.TemporaryDirectory() as empty:
            for command, flags in NOT_BUILT:
                for script, prefix in ((None, command), (command + ".sh", command + ".sh")):
                    with self.subTest(command=command, script=script):
                        done = run(command, [flag.format(empty=empty) for flag in flags], script)
                        self.assertEqual(done.returncode, cli.EXIT_RUN_ERROR, done.stderr)
                        lines = done.stderr.splitlines()
                        self.assertEqual(len(lines), 1, done.stderr)
                        self.assertTrue(lines[0].startswith(prefix + ": cannot load the engine ("), lines[0])
                        self.assertTrue(lines[0].endswith("; " + module_paths.NOT_BUILT_HINT), lines[0])

    def test_the_default_module_folder_is_read_when_it_is_used(self):
        # every command's --module-dir defaults to QV_MODULE_DIR as the command starts, not as the package is imported
        with tempfile.TemporaryDirectory() as empty:
            for command, flags in NOT_BUILT:
                flags = [flag.format(empty=empty) for flag in flags]
                at = flags.index("--module-dir")
                with self.subTest(command=command):
                    done = run(command, flags[:at] + flags[at + 2:], module_dir=empty)
                    self.assertEqual(done.returncode, cli.EXIT_RUN_ERROR, done.stderr)
                    self.assertIn(": cannot load the engine (", done.stderr)
            # the lab's runner, imported before the variable is set
            code = ("import os\nfrom quorvex_tools.lab import runner\nos.environ[%r] = %r\n"
                    "try:\n    runner.LabHost()\nexcept ImportError:\n    print('not loaded')\n"
                    % (module_paths.MODULE_DIR_VARIABLE, empty))
            env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", module_paths.MODULE_DIR_VARIABLE)}
            done = subprocess.run([PYTHON, "-c", code], capture_output=True, text=True, timeout=120,
                                  env=dict(env, PYTHONPATH=SOURCE_DIR))
            self.assertEqual(done.stdout, "not loaded\n", done.stderr)


class Refusals(unittest.TestCase):
    def test_every_command_names_itself_or_its_script(self):
        cases = [(cli.PLAY, ["--seed", "1", "--seed", "2"]), (cli.LAB, ["--window", "3,3"]),
                 (cli.SIZE, ["100", "10", "30", "1", "1"]), (cli.MERGE, ["--json", "a", "--json", "b", "x.json"]),
                 (cli.SERVE_PAGE, ["--port", "1", "--port", "2"])]
        for command, flags in cases:
            for script, prefix in ((None, command), ("./" + command + ".sh", "./" + command + ".sh")):
                with self.subTest(command=command, script=script):
                    done = run(command, flags, script)
                    self.assertEqual(done.returncode, cli.EXIT_USAGE, done.stderr)
                    self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                    self.assertTrue(done.stderr.startswith(prefix + ": "), done.stderr)
                    self.assertIn("twice", done.stderr)

    def test_the_project_interpreter_names_no_script(self):
        # tools/python shares the scripts' set-up file; the script's name is
        # theirs to give, so a command it runs keeps its own.
        env = {k: v for k, v in os.environ.items() if k != cli.SCRIPT_NAME_VARIABLE}
        env.update(NO_FOREIGN_LEAK_REPORTS)  # the script's own tools (sed) under the sanitizer build
        done = subprocess.run([os.path.join(SOURCE_DIR, "tools", "python"), "-m", "quorvex_tools.size",
                               "100", "10", "30", "1", "1"], capture_output=True, text=True, env=env, timeout=120)
        self.assertEqual(done.returncode, cli.EXIT_USAGE, done.stderr)
        self.assertTrue(done.stderr.startswith("size: CHIP takes each value once"), done.stderr)


if __name__ == "__main__":
    unittest.main()
