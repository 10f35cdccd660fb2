"""A copy of the project's scripts and the folders they run, for the tests
that run ./play.sh or ./lab.sh as a user does (with stand-ins for the
set-up, cmake or the interpreter put beside them)."""
import os
import shutil

from tests.support.folders import temporary_folder
from tests.support.qv_support import SOURCE_DIR

FOLDERS = ("tools", "host", "quorvex_tools")


def project_copy(test, prefix, scripts=("play.sh", "lab.sh")):
    """(folder, root): a temporary folder for `test` (removed when it ends)
    and, in it, root "project" holding `scripts` and the folders they use."""
    folder = temporary_folder(test, prefix)
    root = os.path.join(folder, "project")
    os.makedirs(root)
    for script in scripts:
        shutil.copy(os.path.join(SOURCE_DIR, script), root)
    for name in FOLDERS:
        shutil.copytree(os.path.join(SOURCE_DIR, name), os.path.join(root, name),
                        ignore=shutil.ignore_patterns("__pycache__", "node_modules"))
    return folder, root
