"""The benchmark commands as a person meets them: a bad flag refused in one
line (exit 2), modules that can't be loaded said in one line (exit 3), a
closed pipe and Ctrl-C ending them without a traceback."""
import os
import re
import signal
import subprocess
import unittest

from tests.support.qv_support import MODULE_DIR, PYTHON, SOURCE_DIR, module_built


def bench_command(name, *flags):
    """The benchmark `name` (bench_lab.py, ...) run as a module from the
    source root, as `tools/python -m bench.bench_lab` runs it."""
    return [PYTHON, "-m", "bench." + name.removesuffix(".py"), *flags]


def bench(name, *flags, env=None):
    return subprocess.run(bench_command(name, *flags), capture_output=True, text=True, timeout=300, env=env,
                          cwd=SOURCE_DIR)


class Refusals(unittest.TestCase):
    def test_each_bad_flag_is_one_line_and_exit_2(self):
        cases = [  # benchmark, flags, the flag the line names
            ("bench_lab.py", ["--runs", "0"], "--runs"),
            ("bench_lab.py", ["--repeat", "x"], "--repeat"),
            ("bench_lab.py", ["--jobs", "0"], "--jobs"),
            ("bench_lab.py", ["--no-such-flag"], "--no-such-flag"),
            ("bench_lab.py", ["--memory-runs", "x"], "--memory-runs"),
            ("bench_lab.py", ["--memory-runs", "9"], "--memory-runs"),  # no small batch of 0 runs
            ("bench_lab.py", ["--wide-runs", "-1"], "--wide-runs"),
            ("bench_lab.py", ["--native-runs", "0"], "--native-runs"),
            ("bench_lab.py", ["--sweep-runs", "x"], "--sweep-runs"),
            ("bench_live_spin.py", ["--runs", "-1"], "--runs"),
            ("bench_live_spin.py", ["--seed", "x"], "--seed"),
            ("bench_live_spin.py", ["--type", "Columns"], "--type"),
            ("bench_live_spin.py", ["--prog", "Martingale"], "--prog"),
            ("bench_live_spin.py", ["--profile", "everything"], "--profile"),
            ("bench_sizing.py", ["--repeat", "0"], "--repeat"),
            ("bench_sizing.py", ["--amounts", "1", "100", "10", "x"], "--amounts"),
            ("bench_sizing.py", ["--amounts", "1", "1e307", "10", "50"], "--amounts"),  # no ZeroDivisionError
            ("bench_sizing.py", ["--amounts", "1", "2"], "--amounts"),
            ("bench_native_fidelity.py", ["--runs", "0"], "--runs"),
            ("bench_native_fidelity.py", ["--seed", "2e3"], "--seed"),
            ("bench_native_fidelity.py", ["--drawn", "-1"], "--drawn"),
        ]
        for name, flags, flag in cases:
            with self.subTest(bench=name, flags=flags):
                done = bench(name, "--module-dir", MODULE_DIR, *flags)
                self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
                self.assertEqual(done.stdout, "")
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                self.assertTrue(done.stderr.startswith(name + ": "), done.stderr)
                self.assertIn(flag, done.stderr)

    def test_help_lists_the_exit_codes(self):
        cases = [  # benchmark, the codes it can end with
            ("bench_lab.py", ["0", "1", "2", "3", "130"]),  # 1: the peer disagrees
            ("bench_live_spin.py", ["0", "1", "2", "3", "130"]),  # 1: a side ends a run otherwise
            ("bench_sizing.py", ["0", "2", "3", "130"]),
            ("bench_native_fidelity.py", ["0", "1", "2", "3", "130"]),
        ]
        for name, codes in cases:
            with self.subTest(bench=name):
                done = bench(name, "--help")
                self.assertEqual(done.returncode, 0, done.stderr)
                text = " ".join(done.stdout.split())
                self.assertRegex(text, r"(?i)exit codes:", done.stdout)
                listed = re.findall(r"(?:^|[ ,:])(\d+) (?=[A-Za-z])", text.split("xit codes:", 1)[1])
                self.assertEqual(listed, codes, done.stdout)

    def test_modules_that_cannot_be_loaded(self):
        missing = os.path.join(SOURCE_DIR, "no-such-build")
        # nor anywhere else on the path
        env = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
        for name in ("bench_lab.py", "bench_live_spin.py", "bench_sizing.py"):
            with self.subTest(bench=name):
                done = bench(name, "--module-dir", missing, "--repeat", "1", env=env)
                self.assertEqual(done.returncode, 3, done.stdout + done.stderr)
                self.assertEqual(done.stderr.count("\n"), 1, done.stderr)
                self.assertRegex(done.stderr, r"^%s: cannot load the engine from %s \(.*\); build first"
                                 % (name, missing))


@unittest.skipUnless(module_built("Quorvex"), "the Quorvex module is not built")
class WhileItRuns(unittest.TestCase):
    # bench_sizing prints as it goes, a timing at a time: the first line
    # comes long before the last.
    def start(self):
        proc = subprocess.Popen(bench_command("bench_sizing.py", "--module-dir", MODULE_DIR, "--repeat", "3"),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=SOURCE_DIR)
        self.addCleanup(proc.kill)
        self.assertTrue(proc.stdout.readline().startswith("Python "))
        return proc

    def test_a_closed_pipe_ends_quietly(self):
        proc = self.start()
        proc.stdout.close()  # `| head -1`
        err = proc.stderr.read()
        proc.stderr.close()
        self.assertEqual(proc.wait(timeout=300), 0, err)
        self.assertEqual(err, "")

    def test_ctrl_c(self):
        proc = self.start()
        proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 130, out + err)
        self.assertEqual(err, "bench_sizing.py: interrupted\n")


if __name__ == "__main__":
    unittest.main()
