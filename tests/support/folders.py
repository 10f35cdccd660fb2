"""A temporary folder for one test."""
import shutil
import tempfile


def temporary_folder(test, prefix="qv-test-"):
    """A new empty folder, removed with all it holds when `test` ends."""
    folder = tempfile.mkdtemp(prefix=prefix)
    test.addCleanup(shutil.rmtree, folder, True)
    return folder
