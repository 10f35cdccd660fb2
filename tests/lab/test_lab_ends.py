"""However the lab ends, it ends at once and leaves nothing behind: Ctrl-C
before any run finished, SIGKILL, SIGTERM or a caller's timeout while its
workers play, Ctrl-C while its files are written."""
import os
import signal
import subprocess
import tempfile
import time
import unittest
import uuid

from tests.support import lab_support
from tests.support.qv_support import module_built

# runs of about a minute each (no spin limit ends them): none finishes in a test
LONG_RUNS = ["--window", 60, "--max-spins", 10 ** 9]   # a trigger that hardly ever comes: runs of minutes


def marked_environment():
    """The lab's environment with a mark its processes inherit, and the mark."""
    mark = uuid.uuid4().hex
    return dict(lab_support.environment(), QV_LAB_TEST_MARK=mark), mark


def marked_processes(mark):
    """The pids of the live processes whose environment holds the mark."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % name, "rb") as f:
                environ = f.read()
            with open("/proc/%s/stat" % name) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if ("QV_LAB_TEST_MARK=%s" % mark).encode() in environ.split(b"\0") and state != "Z":
            found.append(int(name))
    return found


def gone_within(mark, seconds):
    """The marked processes still there after `seconds` (polled)."""
    deadline = time.monotonic() + seconds
    while True:
        left = marked_processes(mark)
        if not left or time.monotonic() > deadline:
            return left
        time.sleep(0.1)


def wait_for(proc, text):
    seen = ""
    while text not in seen:
        chunk = proc.stderr.read(1)
        if not chunk:
            raise AssertionError("the lab ended before it showed %r: %s" % (text, seen[-2000:]))
        seen += chunk
    return seen


@unittest.skipUnless(module_built("Quorvex"), "the Quorvex module is not built")
class NoWorkerOutlivesTheLab(unittest.TestCase):
    def start(self, env):
        proc = subprocess.Popen(lab_support.lab_command("--runs", 40, "--prog", "all", "--jobs", 3, "--progress",
                                                        *LONG_RUNS),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env,
                                start_new_session=True)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        wait_for(proc, "0/160 runs")
        return proc

    def test_killed_or_timed_out_the_workers_end_and_the_output_closes(self):
        for way in ("SIGKILL", "SIGTERM"):
            with self.subTest(way=way):
                env, mark = marked_environment()
                proc = self.start(env)
                self.assertGreaterEqual(len(marked_processes(mark)), 4)   # the lab, 3 workers, the model
                proc.send_signal(getattr(signal, way))
                # a reader of the lab's output sees its end: no worker holds it open
                proc.communicate(timeout=30)
                self.assertEqual(gone_within(mark, 10), [])
        with self.subTest(way="a caller's timeout"):
            env, mark = marked_environment()
            started = time.monotonic()
            with self.assertRaises(subprocess.TimeoutExpired):
                subprocess.run(lab_support.lab_command("--runs", 40, "--prog", "all", "--jobs", 3, *LONG_RUNS),
                               capture_output=True, text=True, env=env, timeout=3)
            self.assertLess(time.monotonic() - started, 60)
            self.assertEqual(gone_within(mark, 10), [])


@unittest.skipUnless(module_built("Quorvex"), "the Quorvex module is not built")
class Interrupted(unittest.TestCase):
    def interrupt_on(self, flags, text, env=None):
        proc = subprocess.Popen(lab_support.lab_command(*flags, "--progress"), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, env=env or lab_support.environment(),
                                start_new_session=True)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        seen = wait_for(proc, text)
        started = time.monotonic()
        proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(timeout=60)
        return proc.returncode, out, seen + err, time.monotonic() - started

    def test_ctrl_c_before_any_run_of_a_sweep_finished(self):
        for jobs in (1, 3):
            with self.subTest(jobs=jobs):
                code, out, err, _ = self.interrupt_on(["--runs", 40, "--prog", "all", "--window", "60,61",
                                                       "--max-spins", 10 ** 9, "--jobs", jobs], "0/320 runs")
                self.assertEqual(code, 130, err[-2000:])
                self.assertTrue(err.endswith("lab: interrupted: no run finished\n"), err[-2000:])
                self.assertNotIn("Traceback", err)
                self.assertEqual(out, "")

    def test_ctrl_c_while_the_files_are_written(self):
        with tempfile.TemporaryDirectory() as folder:
            json_path, csv_path = os.path.join(folder, "runs.json"), os.path.join(folder, "spins.csv")
            with open(json_path, "wb") as f:
                f.write(b"an earlier study\n")
            code, out, err, seconds = self.interrupt_on(
                ["--runs", 60_000, "--json", json_path, "--json-runs", "--csv", csv_path],
                "writing %s, %s" % (json_path, csv_path))
            self.assertEqual(code, 130, err[-2000:])
            self.assertIn("lab: interrupted while writing the files: %s (--json), %s (--csv) not written"
                          % (json_path, csv_path), err)
            self.assertNotIn("Traceback", err)
            # no half-written file, no temporary, and the earlier file as it was
            self.assertEqual(sorted(os.listdir(folder)), ["runs.json"])
            with open(json_path, "rb") as f:
                self.assertEqual(f.read(), b"an earlier study\n")
            # it ends at once (the files take many seconds to write); a margin for a busy machine
            self.assertLess(seconds, 2.0)


class Faulted(unittest.TestCase):
    """A fault of the lab itself is its own exit code and one line, not
    the user's error nor an engine that cannot be loaded."""

    DRIVER = ("import sys\nfrom quorvex_tools.lab import text_summary\n"
              "def broken(*args, **kwargs):\n    raise TypeError('a fault in the text')\n"
              "text_summary.single = broken\n"
              "from quorvex_tools.lab import __main__ as lab\nsys.exit(lab.main(sys.argv[1:]))")

    def test_a_fault_of_the_lab(self):
        for flags, shown in (([], False), (["--traceback"], True)):
            with self.subTest(flags=flags):
                proc = subprocess.run([lab_support.LAB[0], "-c", self.DRIVER]
                                      + lab_support.lab_command("--runs", 3, "--jobs", 1, *flags)[len(lab_support.LAB):],
                                      capture_output=True, text=True, env=lab_support.environment(), timeout=300,
                                      cwd=lab_support.SOURCE_DIR)
                self.assertEqual(proc.returncode, 5, proc.stderr)
                self.assertEqual(proc.stderr.splitlines()[-1], "lab: a fault of the lab: TypeError: a fault in the text")
                self.assertEqual("Traceback (most recent call last)" in proc.stderr, shown, proc.stderr)


if __name__ == "__main__":
    unittest.main()
