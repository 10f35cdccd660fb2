"""A temporary folder for one test, or for one test class."""
import os
import shutil
import stat
import tempfile


def temporary_folder(test, prefix="qv-test-"):
    """A new empty folder, removed with all it holds when `test` ends: a
    test case (self, in a test or setUp), or a test class (cls, in
    setUpClass), whose folder goes when its last test has run. Each call
    gives a folder of its own."""
    folder = tempfile.mkdtemp(prefix=prefix)
    if isinstance(test, type):
        test.addClassCleanup(remove, folder)
    else:
        test.addCleanup(remove, folder)
    return folder


def remove(folder):
    """Removes `folder` and all it holds, also what a test left read-only."""
    def writable_again(function, path, _):
        parent = os.path.dirname(path)
        for place in (parent, path):
            try:
                os.chmod(place, os.stat(place).st_mode | stat.S_IRWXU)
            except OSError:
                pass
        try:
            function(path)
        except OSError:
            pass

    shutil.rmtree(folder, onexc=writable_again)
