"""Importing the package's modules, each as a library, changes nothing
global: the exception hook and the import path stay as they were, and no
module but the package's own and the standard library's is loaded (no host
stand-in, no built module)."""
import json
import os
import subprocess
import unittest

from tests.support import qv_support

PACKAGE_DIR = os.path.join(qv_support.SOURCE_DIR, "quorvex_tools")

# Imports every module it is given in a fresh interpreter and prints what
# changed of the global state an import could change.
IMPORT_ALL = """
import json, sys
hook, path, before = sys.excepthook, list(sys.path), set(sys.modules)
import importlib
for name in %r:
    importlib.import_module(name)
added = sorted(set(sys.modules) - before)
print(json.dumps({
    "hook_replaced": sys.excepthook is not hook,
    "path_changed": sys.path != path,
    # __mp_main__: multiprocessing's own name for __main__, made by its import
    "foreign": [name for name in added if name.partition(".")[0] not in sys.stdlib_module_names
                and name not in ("quorvex_tools", "__mp_main__") and not name.startswith("quorvex_tools.")],
    "package": [name for name in added if name.startswith("quorvex_tools.")],
}))
"""


def package_modules():
    """Every module of the package, by its dotted name."""
    names = []
    for folder, _, files in os.walk(PACKAGE_DIR):
        parts = os.path.relpath(folder, qv_support.SOURCE_DIR).split(os.sep)
        if "node_modules" in parts or not os.path.exists(os.path.join(folder, "__init__.py")):
            continue
        for file in sorted(files):
            if file.endswith(".py"):
                stem = file[:-3]
                names.append(".".join(parts if stem == "__init__" else parts + [stem]))
    return sorted(names)


def import_in_a_fresh_interpreter(names):
    done = subprocess.run([qv_support.PYTHON, "-c", IMPORT_ALL % (names,)], capture_output=True, text=True,
                          cwd=qv_support.SOURCE_DIR, timeout=120)
    if done.returncode != 0:
        raise AssertionError("importing %s failed: %s" % (names, done.stderr))
    return json.loads(done.stdout)


class ImportingChangesNothing(unittest.TestCase):
    def test_the_walk_finds_the_commands_and_the_libraries(self):
        names = package_modules()
        for expected in ("quorvex_tools", "quorvex_tools.play", "quorvex_tools.money", "quorvex_tools.lab.__main__",
                         "quorvex_tools.run_settings", "quorvex_tools.table_rules"):
            self.assertIn(expected, names)

    def test_importing_every_module_at_once(self):
        names = package_modules()
        found = import_in_a_fresh_interpreter(names)
        self.assertFalse(found["hook_replaced"])
        self.assertFalse(found["path_changed"])
        self.assertEqual(found["foreign"], [])
        self.assertLessEqual(set(names) - {"quorvex_tools"}, set(found["package"]))

    def test_importing_each_module_alone(self):
        # alone, so that a module that loads a stand-in is named, not hidden by another
        for name in package_modules():
            with self.subTest(name):
                found = import_in_a_fresh_interpreter([name])
                self.assertFalse(found["hook_replaced"])
                self.assertFalse(found["path_changed"])
                self.assertEqual(found["foreign"], [])


if __name__ == "__main__":
    unittest.main()
