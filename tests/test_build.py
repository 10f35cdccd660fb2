"""What the build ships: exported symbols, type stubs, the install step."""
import ast
import glob
import os
import shutil
import subprocess
import tempfile
import unittest

import qv_support

MODULES = ["Quorvex", "Add_strategy_Quorvex"]
STUBS = {"Quorvex": "engine/Quorvex.pyi", "Add_strategy_Quorvex": "installer/Add_strategy_Quorvex.pyi"}


def built(name):
    try:
        return qv_support.module_file(name)
    except FileNotFoundError:
        return None


def stub_functions(path):
    tree = ast.parse(open(path).read())
    result = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            args = node.args
            result[node.name] = [a.arg for a in args.posonlyargs + args.args]
    return result


class ExportedSymbols(unittest.TestCase):
    @unittest.skipUnless(shutil.which("nm"), "needs nm")
    def test_only_the_init_function_is_exported(self):
        for name in MODULES:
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
                if name == "Add_strategy_Quorvex":
                    # Importing it edits a page; the stub is read against the
                    # texts of its source instead (checked by its own tests).
                    continue
                module = importlib.import_module(name)
                actual = [n for n, v in vars(module).items() if type(v).__name__ == "builtin_function_or_method"]
                self.assertEqual(list(declared), actual)

    def test_stub_parameters_are_the_modules(self):
        import Quorvex
        import test_frame
        declared = stub_functions(os.path.join(qv_support.SOURCE_DIR, STUBS["Quorvex"]))
        self.assertEqual({n: p for n, p in test_frame.OPERATIONS}, declared)
        # test_frame checks each operation's parameter names and order
        # against the module's own argument handling.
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
            # The installed engine loads from there, beside the host's modules.
            proc = qv_support.run_python("import Quorvex; print(Quorvex.__file__)",
                                         path=(prefix, qv_support.FAKES_DIR))
            self.assertEqual(proc.returncode, 0, proc.stderr)
            self.assertTrue(proc.stdout.startswith(prefix))


if __name__ == "__main__":
    unittest.main()
