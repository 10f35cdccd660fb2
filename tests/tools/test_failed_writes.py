"""Every file a command writes, on a disk that fails the write: the command
ends with one line naming the file and why, exit 4; the earlier file of
that name is left byte for byte, no temporary is left beside it, and a
store keeps the runs it had and goes on from them."""
import json
import os
import re
import shutil
import subprocess
import tempfile
import textwrap
import unittest

from tests.support import failing_disk, lab_support, qv_support
from tests.support.folders import temporary_folder
from tests.support.qv_support import MODULE_DIR

from quorvex_tools import cli

EARLIER = b'{"earlier": "a file of the same name, from before"}\n'
TOO_LARGE = "the file would be larger than this process may write"
NO_SPACE = "no space left on the device"
KEPT = "; the earlier file of that name is kept as it was"
LAB = ["--runs", 3, "--jobs", 1]
PLAY_FLAGS = ["--no-live-stats", "--quiet-table", "--quiet-engine"]

# command, the flag of the file, its name, the command's other flags
CASES = [
    ("lab", "--json", "study.json", LAB),
    ("lab", "--csv", "spins.csv", LAB),
    ("lab", "--report", "study.html", LAB),
    ("merge", "--json", "all.json", None),          # the parts come from the class's folder
    ("play", "--result", "result.json", PLAY_FLAGS),
    ("play", "--log", "spins.csv", PLAY_FLAGS),
]
# The files that a size limit reaches first (the lab's per-spin CSV is not:
# the runs' rows it is made from are kept in a larger file while they come,
# and play's run database is larger than its result file and its log).
FIRST_REACHED = {("lab", "--json"), ("lab", "--report"), ("merge", "--json")}


def command(name, flag, path, flags, parts, data_dir):
    if name == "merge":
        return lab_support.tool_command("merge") + parts + [flag, path]
    extra = ["--data-dir", data_dir] if name == "play" else []
    return (lab_support.tool_command(name) + ["--module-dir", MODULE_DIR] + extra + [str(f) for f in flags]
            + [flag, path])


class FailedWrites(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.shared = tempfile.mkdtemp(prefix="failed-writes-")
        cls.addClassCleanup(shutil.rmtree, cls.shared, True)
        cls.parts = [os.path.join(cls.shared, "part-%d.json" % k) for k in (1, 2)]
        for k, part in enumerate(cls.parts, 1):
            lab_support.lab_json(part, "--runs", 6, "--jobs", 1, "--shard", "%d/2" % k)

    def setUp(self):
        self.data = temporary_folder(self, "failed-writes-data-")

    def run_case(self, name, flag, path, flags, preexec_fn=None):
        return subprocess.run(command(name, flag, path, flags, self.parts, self.data), capture_output=True,
                              text=True, env=lab_support.environment(), timeout=300, preexec_fn=preexec_fn,
                              cwd=self.data)

    def assert_one_line(self, proc, name, path, reason):
        self.assertEqual(proc.returncode, cli.EXIT_WRITE_FAILED, proc.stderr)
        lines = proc.stderr.splitlines()
        self.assertEqual(len(lines), 1, proc.stderr)
        self.assertTrue(lines[0].startswith("%s: cannot write %s: %s%s" % (name, path, reason, KEPT)), lines[0])
        self.assertNotIn("Traceback", proc.stderr)

    def assert_earlier_kept(self, folder, path, listing):
        with open(path, "rb") as f:
            self.assertEqual(f.read(), EARLIER)
        self.assertEqual(failing_disk.stray_temporaries(folder), [])
        self.assertEqual(sorted(os.listdir(folder)), listing)

    def test_a_file_larger_than_the_limit(self):
        for name, flag, file_name, flags in CASES:
            if (name, flag) not in FIRST_REACHED:
                continue
            with self.subTest(command=name, flag=flag):
                folder = temporary_folder(self, "failed-writes-limit-")
                path = os.path.join(folder, file_name)
                whole = self.run_case(name, flag, path, flags)
                self.assertEqual(whole.returncode, 0, whole.stderr)
                size = os.path.getsize(path)
                with open(path, "wb") as f:
                    f.write(EARLIER)
                proc = self.run_case(name, flag, path, flags, failing_disk.size_limit(size // 2))
                self.assert_one_line(proc, name, path, TOO_LARGE)
                self.assert_earlier_kept(folder, path, [file_name])

    def test_a_full_disk(self):
        for name, flag, file_name, flags in CASES:
            with self.subTest(command=name, flag=flag):
                folder = failing_disk.small_tmpfs(self)
                path = os.path.join(folder, file_name)
                with open(path, "wb") as f:
                    f.write(EARLIER)
                failing_disk.fill(folder)
                proc = self.run_case(name, flag, path, flags)
                self.assert_one_line(proc, name, path, NO_SPACE)
                self.assert_earlier_kept(folder, path, sorted([".filler", file_name]))

    def test_the_runs_rows_past_the_size_limit(self):
        # The runs' rows wait in a temporary folder until the files are made of them. Their per-spin
        # lines are kept as JSON there, larger than the CSV made of them: a limit of the CSV's size
        # fails them first.
        csv_path = os.path.join(self.data, "spins.csv")
        whole = self.run_case("lab", "--csv", csv_path, LAB)
        self.assertEqual(whole.returncode, 0, whole.stderr)
        size = os.path.getsize(csv_path)
        os.remove(csv_path)
        proc = self.run_case("lab", "--csv", csv_path, LAB, failing_disk.size_limit(size))
        self.assertEqual(proc.returncode, cli.EXIT_WRITE_FAILED, proc.stderr)
        self.assertRegex(proc.stderr, r"^lab: cannot write \S+/quorvex-lab-\w+/spins-0\.jsonl: the runs kept for "
                                      r"the files: %s; not written: %s \(--csv\)\n$" % (TOO_LARGE, csv_path))
        self.assertEqual(os.listdir(self.data), [])
        folder = re.search(r"cannot write (\S+)/spins-0", proc.stderr).group(1)
        self.assertFalse(os.path.exists(folder), "the folder of the runs' rows was left")

    def test_play_keeps_its_result_when_the_log_fails(self):
        folder = failing_disk.small_tmpfs(self)
        log = os.path.join(folder, "spins.csv")
        failing_disk.fill(folder)
        result = os.path.join(self.data, "result.json")
        proc = self.run_case("play", "--log", log, PLAY_FLAGS + ["--result", result])
        self.assertEqual(proc.returncode, cli.EXIT_WRITE_FAILED, proc.stderr)
        self.assertIn("outcome: ", proc.stdout)   # the run played to its end before the log was written
        with open(result, encoding="utf-8") as f:
            written = json.load(f)
        self.assertEqual(written["exit"], cli.EXIT_WRITE_FAILED)
        self.assertEqual(written["error"], "cannot write %s: %s" % (log, NO_SPACE))
        self.assertIsNotNone(written["outcome"])
        self.assertEqual(os.listdir(folder), [".filler"])

    def test_play_on_a_full_data_folder(self):
        # the report goes to DATA_DIR/outbox, the plot to DATA_DIR/plots (each run a file of its own name),
        # the run database to DATA_DIR
        cases = [  # the folder on its own full disk, the file it misses, play's flags, the files left there
            ("outbox", r"report-[\d-]+\.eml: " + NO_SPACE, ["--no-live-stats"], []),
            ("plots", r"Quorvex-[\d-]+\.svg: " + NO_SPACE, ["--live-stats"], []),   # no display here: the plot alone
            # the run database, in the data folder itself: SQLite leaves its file as it found it, empty
            (".", r"rulvanta\.sqlite3: SQLite: database or disk is full", ["--no-live-stats"], ["rulvanta.sqlite3"]),
        ]
        for name, missed, flags, left in cases:
            with self.subTest(folder=name):
                data = temporary_folder(self, "failed-writes-data-")
                folder = data if name == "." else os.path.join(data, name)
                if folder != data:
                    os.mkdir(folder)
                failing_disk.small_tmpfs(self, folder=folder)
                failing_disk.fill(folder)
                result = os.path.join(self.data, "result-%s.json" % len(os.listdir(self.data)))
                proc = subprocess.run(lab_support.tool_command("play") + [
                    "--module-dir", MODULE_DIR, "--data-dir", data, "--quiet-table", "--quiet-engine",
                    "--result", result] + flags, capture_output=True, text=True,
                    env=dict(lab_support.environment(), LIVE_GRAPH_HEADLESS="1"), timeout=300, cwd=data)
                self.assertEqual(proc.returncode, cli.EXIT_WRITE_FAILED, proc.stderr)
                lines = proc.stderr.splitlines()
                self.assertEqual(len(lines), 1, proc.stderr)
                self.assertRegex(lines[0], r"^play: cannot write %s/%s$" % (folder, missed))
                with open(result, encoding="utf-8") as f:
                    self.assertEqual(json.load(f)["exit"], cli.EXIT_WRITE_FAILED)
                self.assertEqual(sorted(os.listdir(folder)), sorted([".filler"] + left))
                for name_left in left:
                    self.assertEqual(os.path.getsize(os.path.join(folder, name_left)), 0)


# The lab with its folder changed after the runs and before the files are written.
CHANGED_LAB = textwrap.dedent("""\
    import os, shutil, subprocess, sys
    from quorvex_tools.lab import study
    change, folder = sys.argv[1], sys.argv[2]
    written = study.write_files
    def changed_then_written(*args):
        if change == "gone":
            shutil.rmtree(folder)
        elif change == "read-only":
            subprocess.run(["mount", "-o", "remount,ro", folder], check=True)
        elif change == "not ours":
            os.chmod(folder, 0o500)
        return written(*args)
    study.write_files = changed_then_written
    from quorvex_tools.lab import __main__ as lab
    sys.exit(lab.main(sys.argv[3:]))
""")


class ChangedDuringTheRun(unittest.TestCase):
    """A folder that was fine when the flags were checked and is not by the time the files are written."""

    def test_each_change(self):
        cases = [  # the change, what the line says, whether the earlier file is there to keep
            ("gone", "its folder is gone", False),
            ("read-only", "the file system is read-only", True),
            ("not ours", "no permission to write there", True),
        ]
        for change, says, kept in cases:
            with self.subTest(change=change):
                if change == "read-only":
                    folder = failing_disk.small_tmpfs(self)
                else:
                    if change == "not ours" and os.geteuid() == 0:
                        self.skipTest("root writes in a folder of any permissions")
                    folder = temporary_folder(self, "changed-folder-")
                    self.addCleanup(os.chmod, folder, 0o700) if change == "not ours" else None
                path = os.path.join(folder, "study.json")
                with open(path, "wb") as f:
                    f.write(EARLIER)
                flags = lab_support.lab_command(*LAB, "--json", path)[len(lab_support.LAB):]
                proc = subprocess.run([lab_support.LAB[0], "-c", CHANGED_LAB, change, folder] + flags,
                                      capture_output=True, text=True, env=lab_support.environment(), timeout=300,
                                      cwd=qv_support.SOURCE_DIR)
                self.assertEqual(proc.returncode, cli.EXIT_WRITE_FAILED, proc.stderr)
                self.assertEqual(proc.stderr, "lab: cannot write %s: %s%s; not written: %s (--json)\n"
                                 % (path, says, KEPT if kept else "", path))
                if kept:
                    self.assert_earlier_kept(folder, path)
                else:
                    self.assertFalse(os.path.exists(folder))

    def assert_earlier_kept(self, folder, path):
        with open(path, "rb") as f:
            self.assertEqual(f.read(), EARLIER)
        self.assertEqual(os.listdir(folder), ["study.json"])


class StoreOnAFailingDisk(unittest.TestCase):
    """A store that cannot be written: the line names it, the chunks finished
    before are kept, and the same command goes on from them to the batch's
    own result."""

    RUNS = 400
    FLAGS = ["--runs", RUNS, "--jobs", 2, "--window", 4]

    def setUp(self):
        self.dir = temporary_folder(self, "failed-store-")

    def lab(self, store, json_path, preexec_fn=None):
        return subprocess.run(lab_support.lab_command(*self.FLAGS, "--store", store, "--json", json_path),
                              capture_output=True, text=True, env=lab_support.environment(), timeout=600,
                              preexec_fn=preexec_fn)

    def stored_runs(self, proc):
        line = [line for line in proc.stdout.splitlines() if line.startswith("store: ")]
        self.assertEqual(len(line), 1, proc.stdout)
        held, played = line[0].split(": ", 2)[2].split(", ")
        return int(held.split()[0]), int(played.split()[0])

    def assert_store_line(self, proc, store, json_path, reason):
        self.assertEqual(proc.returncode, cli.EXIT_WRITE_FAILED, proc.stderr)
        lines = proc.stderr.splitlines()
        self.assertEqual(len(lines), 1, proc.stderr)
        self.assertTrue(lines[0].startswith("lab: cannot write %s: SQLite: %s; the store keeps every chunk "
                                            "finished before, and the same command goes on from them"
                                            % (store, reason)), lines[0])
        self.assertTrue(lines[0].endswith("; not written: %s (--json)" % json_path), lines[0])
        self.assertFalse(os.path.exists(json_path))

    def test_a_store_past_the_size_limit_goes_on(self):
        whole = os.path.join(self.dir, "whole.json")
        self.assertEqual(self.lab(os.path.join(self.dir, "whole.db"), whole).returncode, 0)
        store, json_path = os.path.join(self.dir, "s.db"), os.path.join(self.dir, "s.json")
        # room for the store's tables and a few chunks, not for every one
        proc = self.lab(store, json_path, failing_disk.size_limit(40_000))
        self.assert_store_line(proc, store, json_path, "disk I/O error")
        again = self.lab(store, json_path)
        self.assertEqual(again.returncode, 0, again.stderr)
        held, played = self.stored_runs(again)
        self.assertGreater(held, 0, "the chunks finished before the failure were lost")
        self.assertEqual(held + played, self.RUNS)
        with open(whole, encoding="utf-8") as f, open(json_path, encoding="utf-8") as g:
            self.assertEqual(json.load(g), json.load(f))

    def test_a_new_store_on_a_full_disk_is_made_later(self):
        folder = failing_disk.small_tmpfs(self, "1m")   # room for the whole store once the filler is gone
        filler = failing_disk.fill(folder)
        store, json_path = os.path.join(folder, "s.db"), os.path.join(self.dir, "s.json")
        proc = self.lab(store, json_path)
        self.assert_store_line(proc, store, json_path, "database or disk is full")
        os.remove(filler)
        again = self.lab(store, json_path)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(self.stored_runs(again), (0, self.RUNS))


class Helps(unittest.TestCase):
    def test_every_command_that_writes_tells_the_codes(self):
        cases = [  # command, what its --help holds
            ("lab", [cli.WRITE_FAILED_HELP, cli.FAULT_HELP]),
            ("merge", [cli.WRITE_FAILED_HELP, cli.FAULT_HELP]),
            ("play", [cli.WRITE_FAILED_HELP]),
            ("serve_page", ["settings file or result file cannot be written", "play's exit code %d"
                            % cli.EXIT_WRITE_FAILED]),
        ]
        for name, holds in cases:
            with self.subTest(command=name):
                done = subprocess.run(lab_support.tool_command(name) + ["--help"], capture_output=True, text=True,
                                      env=lab_support.environment(), timeout=120)
                self.assertEqual(done.returncode, 0, done.stderr)
                text = " ".join(done.stdout.split())
                for words in holds:
                    self.assertIn(" ".join(words.split()), text)


class NamesTooLong(unittest.TestCase):
    """A file or folder name longer than the file system takes is refused
    before anything runs, saying so (it is in an existing folder that can
    be written)."""

    def test_each_output_flag(self):
        folder = temporary_folder(self, "long-names-")
        most = os.pathconf(folder, "PC_NAME_MAX")
        name = "x" * (most + 45)
        file_name = "a file name of at most %d bytes (this one has %d)" % (most, len(name))
        parts = [os.path.join(folder, "missing.json")]   # the output is refused before the parts are read
        cases = [("lab", "--json", LAB, file_name), ("lab", "--csv", LAB, file_name),
                 ("lab", "--report", LAB, file_name), ("lab", "--store", LAB, file_name),
                 ("merge", "--json", None, file_name), ("play", "--result", PLAY_FLAGS, file_name),
                 ("play", "--log", PLAY_FLAGS, file_name),
                 ("play", "--data-dir", PLAY_FLAGS, "folder names of at most %d bytes (one has %d)"
                  % (most, len(name)))]
        for command_name, flag, flags, says in cases:
            with self.subTest(command=command_name, flag=flag):
                path = os.path.join(folder, name)
                if flag == "--data-dir":
                    argv = lab_support.tool_command("play") + ["--module-dir", MODULE_DIR, flag,
                                                               os.path.join(path, "data")] + flags
                else:
                    argv = command(command_name, flag, path, flags, parts, folder)
                proc = subprocess.run(argv, capture_output=True, text=True, env=lab_support.environment(),
                                      timeout=120)
                self.assertEqual(proc.returncode, cli.EXIT_USAGE, proc.stderr)
                self.assertEqual(len(proc.stderr.splitlines()), 1, proc.stderr)
                self.assertTrue(proc.stderr.startswith("%s: %s takes %s, not " % (command_name, flag, says)),
                                proc.stderr)
                self.assertEqual(os.listdir(folder), [])


# A writer called in a child under a file size limit, with a fixture larger than it.
WRITER = textwrap.dedent("""\
    import sys
    from quorvex_tools import play, settings_file, spin_log, whole_file
    kind, path = sys.argv[1], sys.argv[2]
    try:
        if kind == "settings file":
            settings_file.write_settings_file(path, {"Quorvex_prog": "x" * 20000, "wait": "6", "Quorvex_type": "DC"})
        elif kind == "spin log":
            spin_log.write(path, [(7, spin, 12, "1.00", "0.00", "99.00", "99.00") for spin in range(2000)])
        elif kind == "result file":
            play.write_result(path, 0, error="x" * 20000)
    except whole_file.WriteFailed as error:
        print(error)
        sys.exit(4)
""")


class WritersUnderALimit(unittest.TestCase):
    """The writers whose command writes a larger file first (play's run
    database) or that a server calls (the page server's settings file)."""

    def test_each_writer(self):
        from quorvex_tools.engine_contract import settings_path
        for kind in ("settings file", "spin log", "result file"):
            with self.subTest(kind=kind):
                folder = temporary_folder(self, "writer-limit-")
                given = folder if kind == "settings file" else os.path.join(folder, "out")
                path = settings_path(folder) if kind == "settings file" else given
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(EARLIER)
                listing = sorted(os.listdir(os.path.dirname(path)))
                done = subprocess.run([qv_support.PYTHON, "-c", WRITER, kind, given], capture_output=True,
                                      text=True, timeout=60, cwd=qv_support.SOURCE_DIR,
                                      preexec_fn=failing_disk.size_limit(4096))
                self.assertEqual(done.returncode, 4, done.stderr)
                self.assertEqual(done.stdout, "cannot write %s: %s%s\n" % (path, TOO_LARGE, KEPT))
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), EARLIER)
                self.assertEqual(sorted(os.listdir(os.path.dirname(path))), listing)


if __name__ == "__main__":
    unittest.main()
