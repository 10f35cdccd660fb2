"""Disks that fail a write, for the tests of the files the tools write: a
file size limit in a child process (its writes past the limit fail with
EFBIG), or a small tmpfs filled to the last page (ENOSPC) where the tests
run as root."""
import errno
import os
import resource
import signal
import subprocess

from tests.support import folders

TEMPORARY_PREFIX = ".partial-"   # the temporaries of quorvex_tools.whole_file


def size_limit(most_bytes):
    """A preexec_fn for subprocess: no file of the child grows past
    `most_bytes`, and SIGXFSZ is ignored, so that the write fails with EFBIG
    instead of ending the child."""
    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        _, hard = resource.getrlimit(resource.RLIMIT_FSIZE)
        resource.setrlimit(resource.RLIMIT_FSIZE, (most_bytes, hard))
    return limit


def small_tmpfs(test, size="64k", folder=None):
    """A tmpfs of `size` mounted on `folder` (an empty one; by default a new
    temporary folder), unmounted when `test` ends; skips the test (saying
    why) when it cannot be mounted."""
    if os.geteuid() != 0:
        test.skipTest("a tmpfs is mounted only by root")
    if folder is None:
        folder = folders.temporary_folder(test, "qv-full-disk-")
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s" % size, "tmpfs", folder],
                          capture_output=True, text=True, timeout=30)
    if done.returncode != 0:
        test.skipTest("no tmpfs could be mounted here: %s" % (done.stderr.strip() or "exit %d" % done.returncode))
    test.addCleanup(subprocess.run, ["umount", "-l", folder], capture_output=True, timeout=30)
    return folder


def fill(folder, name=".filler"):
    """Fills the file system of `folder` with one file until it has no
    room left; returns the file's path."""
    path = os.path.join(folder, name)
    chunk = b"\0" * 4096
    with open(path, "wb", buffering=0) as out:
        while True:
            try:
                out.write(chunk)
            except OSError as error:
                if error.errno != errno.ENOSPC:
                    raise
                break
    return path


def stray_temporaries(folder):
    """The temporaries of an unfinished write left in `folder`."""
    return sorted(name for name in os.listdir(folder) if name.startswith(TEMPORARY_PREFIX))
