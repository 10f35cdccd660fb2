"""What the build ships: exported symbols, type stubs, the install step."""
import ast
import glob
import os
import shutil
import subprocess
import tempfile
import unittest

from tests.support import qv_support

MODULES = ["Quorvex", "Add_strategy_Quorvex"]
# built beside them for the tools, never installed
PRIVATE_MODULES = ["_quorvex_sizing", "_quorvex_lab"]
STUBS = {"Quorvex": "engine/Quorvex.pyi", "Add_strategy_Quorvex": "installer/Add_strategy_Quorvex.pyi"}


def built(name):
    try:
        return qv_support.module_file(name)
    except FileNotFoundError:
        return None


def stub_functions(path):
    with open(path) as f:
        tree = ast.parse(f.read())
    result = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            args = node.args
            result[node.name] = [a.arg for a in args.posonlyargs + args.args]
    return result


# Lists the module's functions and checks each declared parameter name and
# position against the module's own argument handling: given by name at its
# position, a parameter makes the next one the first missing.
PROBE = """
import sys
sys._MEIPASS = %r
import importlib
module = importlib.import_module(%r)
declared = %r
functions = [n for n, v in vars(module).items() if type(v).__name__ == "builtin_function_or_method"]
assert functions == list(declared), (functions, list(declared))
for name, params in declared.items():
    fn = getattr(module, name)
    n = len(params)
    if n == 1:
        continue
    for i, param in enumerate(params[:-1]):
        try:
            fn(*([None] * i), **{param: None})
        except TypeError as e:
            expected = "%%s() takes exactly %%d positional arguments (%%d given)" %% (name, n, i + 1)
            assert str(e) == expected, (str(e), expected)
    try:
        fn(*([None] * n), **{params[-1]: None})
    except TypeError as e:
        assert "multiple values for keyword argument '%%s'" %% params[-1] in str(e), str(e)
print("ok")
"""


class ExportedSymbols(unittest.TestCase):
    @unittest.skipUnless(shutil.which("nm"), "needs nm")
    def test_only_the_init_function_is_exported(self):
        for name in MODULES + PRIVATE_MODULES:
            path = built(name)
            if path is None:
                continue
            with self.subTest(name):
                out = subprocess.run(["nm", "-D", "--defined-only", path], capture_output=True, text=True,
                                     check=True).stdout
                symbols = [line.split()[-1] for line in out.splitlines() if line.strip()]
                self.assertEqual(symbols, ["PyInit_" + name])


class TypeStubs(unittest.TestCase):
    def test_stub_matches_the_module(self):
        import importlib
        for name in MODULES:
            if built(name) is None:
                continue
            stub = os.path.join(qv_support.SOURCE_DIR, STUBS[name])
            with self.subTest(name):
                declared = stub_functions(stub)
                # Imported in an interpreter of its own: the installer edits the
                # page files of its folder at import, here an empty one.
                with tempfile.TemporaryDirectory() as empty:
                    proc = qv_support.run_python(PROBE % (empty, name, declared))
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertEqual(proc.stdout.splitlines()[-1], "ok")

    def test_stub_parameters_are_the_modules(self):
        import Quorvex
        declared = stub_functions(os.path.join(qv_support.SOURCE_DIR, STUBS["Quorvex"]))
        self.assertEqual({n: p for n, p in qv_support.ENGINE_OPERATIONS}, declared)
        # test_load_frame_and_call_forms checks each operation's parameter
        # names and order against the module's own argument handling.
        self.assertTrue(all(hasattr(Quorvex, n) for n in declared))


class Install(unittest.TestCase):
    def test_install_puts_modules_and_stubs_together(self):
        build_dir = os.path.dirname(qv_support.MODULE_DIR)
        with tempfile.TemporaryDirectory() as prefix:
            subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix], check=True,
                           capture_output=True)
            files = sorted(os.path.basename(p) for p in glob.glob(os.path.join(prefix, "*")))
            for name in MODULES:
                if built(name) is None:
                    continue
                self.assertIn(os.path.basename(built(name)), files)
                self.assertIn(name + ".pyi", files)
            for name in PRIVATE_MODULES:
                if built(name) is not None:
                    self.assertNotIn(os.path.basename(built(name)), files)
            # The installed engine loads from there, beside the host's modules.
            proc = qv_support.run_python("import Quorvex; print(Quorvex.__file__)",
                                         path=(prefix, qv_support.FAKES_DIR))
            self.assertEqual(proc.returncode, 0, proc.stderr)
            self.assertTrue(proc.stdout.startswith(prefix))


if __name__ == "__main__":
    unittest.main()
