"""The page a run is started from: Rulvanta's sample page copied into a
folder beside a copy of the built installer, which is imported there, as
Rulvanta does at each start."""
import os
import shutil
import subprocess
import sys

from .. import module_paths

SAMPLE_PAGE_DIR = os.path.join(module_paths.HOST_DIR, "page")
PAGE_FILES = ("index.html", "scripts.js")


def installer_library(module_dir):
    """The built installer in `module_dir`, or None."""
    for name in sorted(os.listdir(module_dir)):
        if name.startswith("Add_strategy_Quorvex.") and name.endswith((".so", ".pyd")):
            return os.path.join(module_dir, name)
    return None


def install_page(page_dir, library):
    """The sample page in `page_dir` (copied there when the folder holds no
    page yet) with the strategy installed by importing the installer beside
    it. Returns the lines the installer printed; raises RuntimeError when the
    install did not complete."""
    os.makedirs(page_dir, exist_ok=True)
    if not os.path.exists(os.path.join(page_dir, "index.html")):
        for name in PAGE_FILES:
            shutil.copyfile(os.path.join(SAMPLE_PAGE_DIR, name), os.path.join(page_dir, name))
    shutil.copyfile(library, os.path.join(page_dir, os.path.basename(library)))
    env = dict(os.environ, PYTHONPATH=page_dir)
    done = subprocess.run([sys.executable, "-c", "import Add_strategy_Quorvex"], cwd=page_dir, env=env,
                          capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        lines = done.stderr.strip().splitlines() or ["exit code %d" % done.returncode]
        raise RuntimeError("the installer failed: " + lines[-1])
    printed = done.stdout.splitlines()
    # A page installed at an earlier start is reported and left alone; any
    # other line means an insertion did not happen.
    problems = [line for line in printed if "is already installed in" not in line]
    if problems:
        raise RuntimeError("the install is incomplete: " + problems[0])
    return printed
