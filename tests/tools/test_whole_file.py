"""A file written whole or not at all: what a failure leaves (the earlier
file as it was, no temporary), what it says, and what a write that works
keeps of the file it replaces."""
import os
import stat
import subprocess
import sys
import textwrap
import unittest

from tests.support import failing_disk, qv_support
from tests.support.folders import temporary_folder

from quorvex_tools import whole_file

EARLIER = b"the earlier file\n"

# In a child under a file size limit: writes `size` bytes to the path through
# whole_file in the mode given, and says what happened.
CHILD = textwrap.dedent("""\
    import sys
    from quorvex_tools import whole_file
    path, mode, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
    try:
        with whole_file.written(path, mode) as out:
            for _ in range(size // 100):
                out.write(b"x" * 100 if mode == "wb" else "x" * 99 + "\\n")
    except whole_file.WriteFailed as error:
        print(error)
        sys.exit(4)
""")


class Failures(unittest.TestCase):
    def setUp(self):
        self.dir = temporary_folder(self, "whole-file-")
        self.path = os.path.join(self.dir, "out.json")
        with open(self.path, "wb") as f:
            f.write(EARLIER)

    def assert_left_as_it_was(self, listing):
        with open(self.path, "rb") as f:
            self.assertEqual(f.read(), EARLIER)
        self.assertEqual(sorted(os.listdir(self.dir)), listing)
        self.assertEqual(failing_disk.stray_temporaries(self.dir), [])

    def test_a_write_past_the_size_limit(self):
        for mode in ("w", "wb"):
            with self.subTest(mode=mode):
                done = subprocess.run([qv_support.PYTHON, "-c", CHILD, self.path, mode, "20000"],
                                      capture_output=True, text=True, timeout=60, cwd=qv_support.SOURCE_DIR,
                                      preexec_fn=failing_disk.size_limit(5000))
                self.assertEqual(done.returncode, 4, done.stderr)
                self.assertEqual(done.stdout, "cannot write %s: the file would be larger than this process may "
                                              "write; the earlier file of that name is kept as it was\n" % self.path)
                self.assert_left_as_it_was(["out.json"])

    def test_a_full_disk(self):
        folder = failing_disk.small_tmpfs(self)
        path = os.path.join(folder, "out.csv")
        with open(path, "wb") as f:
            f.write(EARLIER)
        failing_disk.fill(folder)
        with self.assertRaises(whole_file.WriteFailed) as caught:
            with whole_file.written(path) as out:
                out.write("y" * 100_000)
        self.assertEqual(str(caught.exception), "cannot write %s: no space left on the device; the earlier file "
                                                "of that name is kept as it was" % path)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), EARLIER)
        self.assertEqual(sorted(os.listdir(folder)), [".filler", "out.csv"])

    def test_paths_that_cannot_be_written(self):
        os.mkdir(os.path.join(self.dir, "a-folder"))
        cases = [  # path, what the line says
            (os.path.join(self.dir, "gone", "out.json"), "its folder is gone"),
            (os.path.join(self.dir, "x" * 300), "the file name is too long for the file system"),
            (os.path.join(self.dir, "a-folder"), "it is a folder"),
        ]
        for path, says in cases:
            with self.subTest(says=says):
                with self.assertRaises(whole_file.WriteFailed) as caught:
                    whole_file.write_text(path, "text")
                self.assertEqual(str(caught.exception), "cannot write %s: %s" % (path, says))
                self.assertEqual(caught.exception.path, path)
                self.assert_left_as_it_was(["a-folder", "out.json"])

    def test_an_error_of_the_block_leaves_the_earlier_file(self):
        for error in (KeyboardInterrupt, ValueError, OSError):
            with self.subTest(error=error.__name__):
                with self.assertRaises(error):
                    with whole_file.written(self.path) as out:
                        out.write("half of it")
                        out.flush()
                        raise error("stopped")
                self.assert_left_as_it_was(["out.json"])

    def test_only_whole_modes(self):
        for mode in ("a", "r+", "x", "w+"):
            with self.subTest(mode=mode):
                with self.assertRaises(ValueError):
                    with whole_file.written(self.path, mode):
                        pass
                self.assert_left_as_it_was(["out.json"])


class Writes(unittest.TestCase):
    def setUp(self):
        self.dir = temporary_folder(self, "whole-file-")

    def test_the_new_file_replaces_the_earlier_one(self):
        path = os.path.join(self.dir, "out.txt")
        cases = [  # earlier mode or None (no file), the mode the new file has
            (None, 0o666 & ~current_umask()),
            (0o640, 0o640),
            (0o600, 0o600),
        ]
        for earlier, expected in cases:
            with self.subTest(earlier=earlier):
                if os.path.exists(path):
                    os.remove(path)
                if earlier is not None:
                    with open(path, "w") as f:
                        f.write("old\n")
                    os.chmod(path, earlier)
                whole_file.write_text(path, "new ✓\n")
                with open(path, encoding="utf-8") as f:
                    self.assertEqual(f.read(), "new ✓\n")
                self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), expected)
                self.assertEqual(os.listdir(self.dir), ["out.txt"])

    def test_a_link_is_written_through(self):
        target = os.path.join(self.dir, "target.json")
        link = os.path.join(self.dir, "link.json")
        with open(target, "w") as f:
            f.write("old\n")
        os.symlink(target, link)
        whole_file.write_text(link, "new\n")
        self.assertTrue(os.path.islink(link))
        with open(target) as f:
            self.assertEqual(f.read(), "new\n")
        self.assertEqual(sorted(os.listdir(self.dir)), ["link.json", "target.json"])

    def test_a_device_is_written_as_it_is(self):
        with whole_file.written(os.devnull) as out:
            out.write("nothing kept\n")
        self.assertTrue(stat.S_ISCHR(os.stat(os.devnull).st_mode))

    def test_a_pipe_named_through_its_descriptor(self):
        # `--csv /dev/stdout` into a pipe: /proc/self/fd/1 links to "pipe:[N]", no path a file is at
        read_end, write_end = os.pipe()
        self.addCleanup(os.close, read_end)
        try:
            whole_file.write_text("/proc/self/fd/%d" % write_end, "through the pipe\n")
        finally:
            os.close(write_end)
        with os.fdopen(os.dup(read_end)) as f:
            self.assertEqual(f.read(), "through the pipe\n")
        self.assertEqual(os.listdir(self.dir), [])

    def test_newlines_as_asked(self):
        path = os.path.join(self.dir, "out.csv")
        for newline, expected in ((None, os.linesep.encode()), ("", b"\n"), ("\r\n", b"\r\n")):
            with self.subTest(newline=newline):
                with whole_file.written(path, newline=newline) as out:
                    out.write("a\n")
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), b"a" + expected)


def current_umask():
    done = subprocess.run([sys.executable, "-c", "import os; print(os.umask(0))"], capture_output=True, text=True,
                          check=True)
    return int(done.stdout)


if __name__ == "__main__":
    unittest.main()
