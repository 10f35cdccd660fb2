"""The lab as a command: bad input refused before anything runs, the
progress bar, and Ctrl-C."""
import os
import re
import signal
import subprocess
import time
import unittest

from tests.support import lab_support
from tests.support.folders import temporary_folder
from tests.support.lab_support import lab


class BadInput(unittest.TestCase):
    def setUp(self):
        self.dir = temporary_folder(self, "lab-bad-")

    def test_each_bad_value_is_one_line_and_exit_2(self):
        out = os.path.join(self.dir, "out.json")
        missing = os.path.join(self.dir, "no-such-folder", "x.json")
        cases = [  # flags, the flag the refusal names
            (["--type", "Columns"], "--type"),
            (["--type", "DC,Wheel"], "--type"),
            (["--prog", "Martingale"], "--prog"),
            (["--prog", "Fibonacci,,Scaled Progression A"], "--prog"),
            (["--window", "0"], "--window"),
            (["--window", "3,x"], "--window"),
            (["--base-unit", "0"], "--base-unit"),
            (["--base-unit", "inf"], "--base-unit"),
            (["--base-unit", "nan"], "--base-unit"),
            (["--base-unit", "1e-300"], "--base-unit"),  # rounds to 0 cents
            (["--chips", "1e-10"], "--chips"),
            (["--base-unit", "0.123"], "--base-unit"),
            (["--goal", "0"], "--goal"),
            (["--goal", "-5"], "--goal"),
            (["--max-loss", "0"], "--max-loss"),
            (["--max-loss", "150"], "--max-loss"),           # above the balance of 100
            (["--max-loss", "20,150"], "--max-loss"),        # one combination of a sweep
            (["--runs", "0"], "--runs"),
            (["--runs", "many"], "--runs"),
            (["--runs", "9" * 20], "--runs"),                   # more seeds than play.sh replays
            (["--runs", str(2 ** 64)], "--runs"),               # as many as there are, from the default seed 7 on
            (["--runs", str(2 ** 63 - 6)], "--runs"),
            (["--max-dozen", "0.5"], "--max-dozen"),            # below the first stake of 1
            (["--base-unit", "1,2", "--max-dozen", "1.5"], "--max-dozen"),  # one combination of a sweep
            (["--type", "Sections", "--base-unit", "150", "--balance", "20000", "--max-loss", "9000"],
             "--base-unit"),                                  # above the table's 100 on a number
            (["--jobs", str(4 * (os.cpu_count() or 1) + 1)], "--jobs"),  # beyond 4 workers per core
            (["--rank", "x"], "--rank"),
            (["--rank", ""], "--rank"),
            (["--race"], "--race"),                           # a race needs a sweep
            (["--race", "--window", "3,3"], "--window"),      # a value given twice is no second combination
            (["--goal", "1e307"], "--goal"),
            (["--seed", str(2 ** 63 - 3), "--runs", "5"], "--seed"),  # later seeds than play.sh replays
            (["--jobs", "0"], "--jobs"),
            (["--chips", "1,x"], "--chips"),
            (["--chips", "-1"], "--chips"),
            (["--base-unit", "0.3", "--chips", "1,5"], "--base-unit"),
            (["--seed", "1.5"], "--seed"),
            (["--json", missing], "--json"),
            (["--csv", self.dir], "--csv"),
            (["--report", missing], "--report"),
            # no file can be made here, nor this one written, whatever the permission bits say
            (["--csv", "/proc/lab-spins.csv"], "--csv"),
            (["--report", "/proc/version"], "--report"),
            (["--json", out, "--csv", out], "--csv"),
            (["--no-such-flag"], "--no-such-flag"),
            # a value or a flag given twice: refused, not merged, nor the last one taken
            (["--window", "3,3"], "--window"), (["--window", "3,5,3"], "--window"),
            (["--chips", "0.1,0.1"], "--chips"), (["--max-loss", "20,20.00"], "--max-loss"),
            (["--seed", "1", "--seed", "2"], "--seed"), (["--shard", "1/3", "--shard", "2/3"], "--shard"),
            (["--shard=1/3", "--shard", "1/3"], "--shard"), (["--prog", "all", "--prog", "Fibonacci"], "--prog"),
            (["--runs", "5", "--runs", "5"], "--runs"),
            # more rows than the paired sums keep in bounded memory (1 600)
            (["--window", ",".join(map(str, range(1, 101))), "--goal", ",".join(map(str, range(1, 17)))],
             "the sweep of --window, --goal"),
        ]
        for flags, flag in cases:
            with self.subTest(flags=flags):
                proc = lab(*(flags + ["--json", out] if "--json" not in flags else flags))
                self.assertEqual(proc.returncode, 2, proc.stdout + proc.stderr)
                self.assertEqual(proc.stdout, "")
                lines = proc.stderr.splitlines()
                self.assertEqual(len(lines), 1, proc.stderr)
                self.assertTrue(lines[0].startswith("lab: "), lines[0])
                self.assertIn(flag, lines[0])
                self.assertNotIn("Traceback", proc.stderr)
                self.assertEqual(os.listdir(self.dir), [])  # nothing written

    def test_a_switch_given_a_value_says_it_takes_none(self):
        for flags in (["--wide=3"], ["--race=1"], ["--json-runs=yes"], ["--progress=0"]):
            with self.subTest(flags=flags):
                proc = lab(*flags)
                self.assertEqual(proc.returncode, 2, proc.stderr)
                self.assertEqual(proc.stderr, "lab: %s takes no value (a switch), not '%s'\n"
                                 % tuple(flags[0].split("=")))


class Progress(unittest.TestCase):
    def test_the_bar_when_asked(self):
        proc = lab("--runs", 400, "--jobs", 2, "--progress")
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertRegex(proc.stderr, r"\[#+\.*\] \d+/400 runs +\d+ runs/s +\d+:\d\d left +[\d.]+ [m\u00b5]?s per run")
        self.assertIn("400/400 runs", proc.stderr)
        # from the first moment, before any run has finished
        self.assertTrue(proc.stderr.lstrip("\r\n").startswith("[" + "." * 28 + "] 0/400 runs"), proc.stderr[:200])

    def test_no_bar_on_a_pipe(self):
        proc = lab("--runs", 50, "--jobs", 2)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(proc.stderr, "")


class ProgressFromTheStart(unittest.TestCase):
    """The bar shows 0 of N before any run has finished, and Ctrl-C ends a
    batch whose runs are long, or whose sizing model takes long, without
    waiting for them."""

    def start_and_interrupt(self, flags, seen_text):
        proc = subprocess.Popen(lab_support.lab_command(*flags), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True, env=lab_support.environment())
        try:
            seen = ""
            while seen_text not in seen:
                chunk = proc.stderr.read(1)
                self.assertTrue(chunk, "the lab ended before it showed %r: %s" % (seen_text, seen))
                seen += chunk
            started = time.monotonic()
            proc.send_signal(signal.SIGINT)
            out, err = proc.communicate(timeout=60)
            return proc.returncode, out, seen + err, time.monotonic() - started
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()

    def test_long_runs_and_a_long_model(self):
        cases = [  # flags, what the bar shows first
            # runs of about a minute each (no spin limit to end them): nothing finishes before Ctrl-C
            (["--runs", 20, "--window", 30, "--max-spins", 10 ** 9, "--jobs", 2, "--progress"], "0/20 runs"),
            (["--runs", 20, "--window", 30, "--max-spins", 10 ** 9, "--jobs", 1, "--progress"], "0/20 runs"),
            # amounts whose exact chance takes the sizing model many seconds
            (["--runs", 1_000_000, "--balance", 10_000_000, "--goal", 10_000_000,
              "--max-loss", 1, "--progress"], "runs/s"),
        ]
        for flags, first in cases:
            with self.subTest(flags=flags):
                code, out, err, seconds = self.start_and_interrupt(flags, first)
                self.assertEqual(code, 130, err[-2000:])
                if first == "runs/s":
                    self.assertRegex(err, r"lab: interrupted: \d+ of %d runs finished" % flags[1])
                else:
                    self.assertIn("lab: interrupted: no run finished", err)
                self.assertNotIn("Traceback", err)
                # the work in hand is not awaited (it takes far longer than this)
                self.assertLess(seconds, 10)


class Interrupt(unittest.TestCase):
    """Ctrl-C: the workers stop at once, the finished runs are summed up, exit 130."""

    def interrupt(self, jobs):
        proc = subprocess.Popen(lab_support.lab_command("--runs", 1_000_000, "--jobs", jobs, "--progress"),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                env=lab_support.environment())
        try:
            # wait for the bar, so that some runs have finished
            seen = ""
            while "runs/s" not in seen:
                chunk = proc.stderr.read(1)
                self.assertTrue(chunk, "the lab ended before it showed progress")
                seen += chunk
            proc.send_signal(signal.SIGINT)
            out, err = proc.communicate(timeout=60)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        return proc.returncode, out, seen + err

    def test_ctrl_c(self):
        for jobs in (1, 4):
            with self.subTest(jobs=jobs):
                started = time.monotonic()
                code, out, err = self.interrupt(jobs)
                self.assertEqual(code, 130, out + err)
                done = re.search(r"lab: interrupted: (\d+) of 1000000 runs finished", err)
                self.assertTrue(done, err[-2000:])
                finished = int(done.group(1))
                self.assertGreater(finished, 0)
                self.assertLess(finished, 1_000_000)
                self.assertIn("%d runs of DC, Fibonacci" % finished, out)
                self.assertRegex(out, r"(?m)^Won +\d+ ")
                self.assertNotIn("Traceback", err)
                self.assertLess(time.monotonic() - started, 120)


if __name__ == "__main__":
    unittest.main()
