"""quorvex_tools.size as a person meets it: bad amounts refused in one line, what
it models said in its help, chips that don't fit named by the amount they
pass, a closed pipe ended quietly, a wheel that gives no pocket refused or
named, the same estimates at each run (the wheel seeded by default)."""
import os
import re
import signal
import subprocess
import time
import unittest

from tests.support.folders import temporary_folder
from tests.support.qv_support import MODULE_DIR, PYTHON, SOURCE_DIR, module_built, tool_command  # noqa: F401

SIZE = tool_command("size")


def size(*arguments):
    return subprocess.run(SIZE + ["--module-dir", MODULE_DIR, "--progress", "never", *arguments],
                          capture_output=True, text=True, timeout=600)


class SizeCommand(unittest.TestCase):
    def test_bad_amounts_are_refused_in_one_line(self):
        cases = [  # arguments, the name the line gives
            (["100", "10", "-3", "1"], "MAX_LOSS"), (["100", "nan", "30", "1"], "GOAL"),
            (["inf", "10", "30", "1"], "INITIAL_BALANCE"), (["0", "10", "30", "1"], "INITIAL_BALANCE"),
            (["100", "10", "30", "0"], "CHIP"), (["100", "10", "30", "1", "abc"], "CHIP"),
            (["100", "10", "30"], "CHIP"), (["100", "10", "30", "1", "--wheel", "/no/such.py"], "--wheel"),
            (["100", "10", "30", "1", "--progress", "sometimes"], "--progress"),
            (["100", "10", "150", "1"], "MAX_LOSS"), (["100", "0.001", "30", "1"], "GOAL"),
            (["1e30", "10", "30", "1"], "INITIAL_BALANCE"), (["100", "10", "30", "1", "2", "1.00"], "CHIP"),
            (["10000000000000"] * 3 + ["1"], "GOAL"), (["100", "10", "30", "1", "--win", "x"], "--win"),
            (["100", "10", "30", "1e-300"], "CHIP"), (["100", "1e-9", "30", "1"], "GOAL"),  # rounds to 0 cents
            (["100", "10", "30", "1", "--seed", "1", "--seed", "2"], "--seed"),  # a flag given twice
            (["100", "10", "30", "1", "--seed", "x"], "--seed"), (["100", "10", "30", "1", "--seed", "1.5"], "--seed"),
            (["100", "10", "30", "1", "--seed", str(2 ** 63)], "--seed"),
            (["100", "10", "30", "1", "--host", "/no/such/host"], "--host"),  # not "build first"
            (["100", "10", "30", "1", "--modules", "b"], "--modules"),  # --module-dir (given by size()) again
            (["100", "10", "30", "1", "--progress=never", "--progress", "never"], "--progress"),
        ]
        for arguments, name in cases:
            with self.subTest(arguments=arguments):
                done = size(*arguments)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                self.assertTrue(done.stderr.startswith("size: "), done.stderr)
                self.assertIn(name, done.stderr)
                self.assertEqual(done.stdout, "")

    def test_amounts_are_refused_in_the_words_of_play_and_the_lab(self):
        cases = [  # the sizing command's amounts, the same amounts as play's flags
            (["100", "10", "150", "1"], "MAX_LOSS", ["--max-loss", "150"], "--max-loss"),
            (["100", "0.001", "30", "1"], "GOAL", ["--goal", "0.001"], "--goal"),
            (["100", "10", "30", "0.005"], "CHIP", ["--base-unit", "0.005"], "--base-unit"),
            (["1e30", "10", "30", "1"], "INITIAL_BALANCE", ["--balance", "1e30"], "--balance"),
            # beyond what the sizing model (and a run) can follow
            (["10000000000000"] * 3 + ["1"], "GOAL", ["--balance", "10000000000000", "--goal", "10000000000000",
                                                      "--max-loss", "10000000000000"], "--goal"),
        ]
        for arguments, name, flags, flag in cases:
            with self.subTest(arguments=arguments):
                sized = size(*arguments)
                played = subprocess.run(tool_command("play") + ["--check-only", *flags], capture_output=True,
                                        text=True, timeout=60)
                self.assertEqual((sized.returncode, played.returncode), (2, 2), sized.stderr + played.stderr)
                sized_words = sized.stderr.split("size: %s takes " % name, 1)
                played_words = played.stderr.split("play: %s takes " % flag, 1)
                self.assertEqual(len(sized_words), 2, sized.stderr)
                self.assertEqual(len(played_words), 2, played.stderr)
                # the same refusal, up to the value as typed
                self.assertEqual(sized_words[1].split(", not ")[0], played_words[1].split(", not ")[0])

    def test_the_seed_is_refused_in_the_words_of_play(self):
        sized = size("100", "10", "30", "1", "--seed", "x")
        played = subprocess.run(tool_command("play") + ["--check-only", "--seed", "x"], capture_output=True,
                                text=True, timeout=60)
        self.assertEqual(sized.stderr.removeprefix("size: "), played.stderr.removeprefix("play: "))

    @unittest.skipUnless(module_built("_quorvex_sizing"), "the sizing modules are not built")
    def test_a_wheel_whose_spin_is_no_pocket(self):
        folder = temporary_folder(self, "size-wheel-")
        cases = [  # the wheel's code, the exit code, the line it ends with
            ("def spin_wheel():\n    return 99\n", 2,
             r"size: --wheel takes a module file whose spin_wheel\(\) gives pockets of the wheel, whole numbers "
             r"from 0 to 36 \(its first spin gave 99\), not '.*wheel-0\.py'"),
            ("def spin_wheel():\n    return True\n", 2, r"size: --wheel takes .* \(its first spin gave True\), not .*"),
            ("def spin_wheel():\n    return 5.0\n", 2, r"size: --wheel takes .* \(its first spin gave 5\.0\), not .*"),
            ("def spin_wheel():\n    return -1\n", 2, r"size: --wheel takes .* \(its first spin gave -1\), not .*"),
            # a later spin ends the estimate, naming the value and the spin
            ("import itertools\n_spins = itertools.count(1)\n"
             "def spin_wheel():\n    n = next(_spins)\n    return 37 if n == 300 else n % 37\n", 3,
             r"size: the wheel .*wheel-4\.py gave 37 at its spin 300, not one of the pockets of the wheel, whole "
             r"numbers from 0 to 36"),
        ]
        for number, (code, status, line) in enumerate(cases):
            with self.subTest(code=code):
                path = os.path.join(folder, "wheel-%d.py" % number)
                with open(path, "w") as f:
                    f.write(code)
                done = size("100", "10", "30", "1", "--wheel", path)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                self.assertRegex(done.stderr, r"\A%s\n\Z" % line)
                self.assertNotRegex(done.stdout, r"(?m)^ +1 ")  # no estimate: none of 0.00%

    @unittest.skipUnless(module_built("_quorvex_sizing"), "the sizing modules are not built")
    def test_the_same_estimates_at_each_run_and_the_seed_said(self):
        cases = [  # flags, the seed the header names
            ([], 7), (["--seed", "5"], 5), (["--seed", " -3 "], -3),
            (["--modules", MODULE_DIR], 7),  # --module-dir's old name
        ]
        for flags, seed in cases:
            with self.subTest(flags=flags):
                first, again = (subprocess.run(SIZE + ["--progress", "never", *flags, "100", "10", "30", "0.5", "1"],
                                               capture_output=True, text=True, timeout=600) for _ in range(2))
                self.assertEqual((first.returncode, again.returncode), (0, 0), first.stderr + again.stderr)
                self.assertEqual(first.stdout, again.stdout)
                self.assertRegex(first.stdout.splitlines()[0], r"\(wheel: .*Percentages\.py, seed %d\)$" % seed)
        self.assertNotEqual(size("100", "10", "30", "0.5", "1").stdout,
                            size("--seed", "8", "100", "10", "30", "0.5", "1").stdout.replace("seed 8", "seed 7"))

    def test_the_host_is_the_projects_own(self):
        # Rulvanta's stand-ins for loading the engine come from host/, never from the tests' fakes
        from quorvex_tools import module_paths, sizing
        cases = [(None, module_paths.HOST_DIR), ("", module_paths.HOST_DIR), ("/elsewhere", "/elsewhere")]
        for given, folder in cases:
            with self.subTest(given=given):
                self.assertEqual(sizing.host_dir(given), folder)

    def test_a_repeated_chip_is_refused_naming_it(self):
        for chips in (["1", "2", "1"], ["0.5", "0.50"], ["2", "2.00", "5"]):
            with self.subTest(chips=chips):
                done = size("100", "10", "30", *chips)
                self.assertEqual(done.returncode, 2)
                self.assertRegex(done.stderr, r"^size: CHIP takes each value once \([\d.]+ is given twice\)")

    def test_help_says_what_it_models(self):
        done = subprocess.run(SIZE + ["--help"], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0)
        text = " ".join(done.stdout.split())
        for words in ("first dozen on every spin with a Fibonacci stake", "not the live strategy",
                      "130 interrupted"):
            self.assertIn(words, text)

    @unittest.skipUnless(module_built("_quorvex_sizing"), "the sizing modules are not built")
    def test_a_chip_that_does_not_fit_names_the_amounts_it_passes(self):
        done = size("100", "10", "30", "20", "200", "1")
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = {line.split()[0]: line for line in done.stdout.splitlines() if line.strip()}
        self.assertIn("does not fit the amounts: larger than the goal (10); not simulated", lines["20"])
        self.assertIn("larger than the goal (10) and the balance (100) and the loss limit (30)", lines["200"])
        self.assertRegex(lines["1"], r"^ +1 +\d+\.\d\d% +\d+\.\d\d%  \[\d+\.\d\d%, \d+\.\d\d%\]$")
        # percentages are written one way: no space before the sign
        self.assertNotIn(" %", done.stdout)
        self.assertRegex(done.stdout, r"(?m)^Best chip by the exact chance: 1 \(\d+\.\d\d%\)$")
        self.assertIn("Model: the first dozen staked on every spin with a Fibonacci stake", done.stdout)
        self.assertIn("not the live strategy", done.stdout)

    @unittest.skipUnless(module_built("_quorvex_sizing"), "the sizing modules are not built")
    def test_a_closed_pipe_ends_quietly(self):
        # `head -n 0` reads nothing and ends before the command writes
        command = "%s --module-dir %s --progress never 100 10 30 1 2 | head -n 0" % (" ".join(SIZE), MODULE_DIR)
        done = subprocess.run(["bash", "-o", "pipefail", "-c", command], capture_output=True, text=True,
                              timeout=600)
        self.assertEqual(done.stderr, "")
        self.assertEqual(done.returncode, 0)

    def test_an_engine_that_cannot_be_loaded_or_fails(self):
        env = dict({k: v for k, v in os.environ.items() if k != "PYTHONPATH"}, PYTHONPATH=SOURCE_DIR)
        empty = temporary_folder(self)
        done = subprocess.run(SIZE + ["--module-dir", empty, "--host", empty, "100", "10", "30", "1"],
                              capture_output=True, text=True, env=env, timeout=60)
        self.assertEqual(done.returncode, 3, done.stderr)
        self.assertRegex(done.stderr, r"^size: cannot load the engine \(.*\); build first: tools/setup.sh build")
        self.assertEqual(len(done.stderr.splitlines()), 1)
        if not module_built("_quorvex_sizing"):
            return
        wheel = os.path.join(empty, "wheel.py")
        with open(wheel, "w") as f:
            f.write("def spin_wheel():\n    raise RuntimeError('the wheel is stuck')\n")
        for flags, whole in (([], False), (["--traceback"], True)):
            done = size("--wheel", wheel, *flags, "100", "10", "30", "1")
            self.assertEqual(done.returncode, 3, done.stderr)
            self.assertEqual(done.stderr.splitlines()[-1], "size: RuntimeError: the wheel is stuck")
            self.assertEqual("Traceback" in done.stderr, whole)

    @unittest.skipUnless(module_built("_quorvex_sizing"), "the sizing modules are not built")
    def test_ctrl_c_ends_at_once(self):
        cases = [  # amounts and chips, where the work is when Ctrl-C (or SIGTERM) comes, what the bar shows then
            (["1000", "100", "900", "0.1", "0.2", "0.5", "1", "2", "5"], "the estimates", signal.SIGINT,
             r"\] +[1-9]\d*%  chip "),
            (["1000", "100", "900", "0.1", "0.2", "0.5", "1", "2", "5"], "the estimates", signal.SIGTERM,
             r"\] +[1-9]\d*%  chip "),
            # a goal of 5 000 000 cents: the exact chance follows millions of balances for seconds
            (["100000", "50000", "50000", "0.01"], "the exact chance", signal.SIGINT, r"chip 0\.01: exact chance"),
        ]
        for arguments, during, end, shown in cases:
            with self.subTest(during=during, signal=end.name):
                started = time.monotonic()
                proc = subprocess.Popen(SIZE + ["--module-dir", MODULE_DIR, "--progress", "always", *arguments],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                        preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
                self.addCleanup(lambda: proc.poll() is None and proc.kill())
                seen = ""
                while not re.search(shown, seen):
                    chunk = proc.stderr.read(1)
                    self.assertTrue(chunk, "the command ended before its bar showed %r: %s" % (shown, seen[-2000:]))
                    seen += chunk
                working = time.monotonic() - started  # starting, under the machine's load of the moment
                self.assertIsNone(proc.poll(), "still working")
                sent = time.monotonic()
                proc.send_signal(end)
                out, err = proc.communicate(timeout=60)
                err = seen + err
                # at once: in less time than the start took, give or take a few seconds, not when the work ends
                self.assertLess(time.monotonic() - sent, 3 + working, "ends at once")
                self.assertEqual(proc.returncode, 130, err)
                self.assertTrue(err.endswith("size: interrupted\n"), err)
                self.assertNotIn("Traceback", err)
                self.assertIn("chip", out)  # what was done so far stays printed
                # the bar names the work from the start, the exact chance too
                self.assertIn("chip %s: exact chance" % arguments[3], err)

    @unittest.skipUnless(module_built("_quorvex_sizing"), "the sizing modules are not built")
    def test_an_exact_chance_given_up_says_which_limit(self):
        # 5 000 base units of goal, far below the goal's limit: what runs out is the walk's balances
        done = size("1000", "500", "900", "0.1")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertRegex(done.stdout, r"(?m)^0\.1: no exact chance \(more than 5000000 balances to follow "
                                      r"\(the limit of the exact walk\): the run's float amounts land off a grid "
                                      r"of base units of 0\.1")
        self.assertNotIn("the goal is too many", done.stdout)

if __name__ == "__main__":
    unittest.main()
