"""The engine module's load frame, namespace, call forms and name lookups."""
import operator
import os
import textwrap
import traceback
import types
import unittest

from tests.support import qv_support
import Quorvex
import Rulvanta
from tests.support import strategy_tables as st

OPERATIONS = qv_support.ENGINE_OPERATIONS
FIXED = [(name, params) for name, params in OPERATIONS if len(params) > 1]


def call_error(fn, *args, kwargs=None, **named):
    try:
        fn(*args, **(kwargs if kwargs is not None else named))
    except TypeError as e:
        return e
    raise AssertionError("no TypeError from %s" % fn.__name__)


class Namespace(unittest.TestCase):
    def test_names_in_load_order(self):
        names = [n for n in vars(Quorvex) if not n.startswith("__")]
        self.assertEqual(names, ["Rulvanta", "time", "datetime", "os", "Percentages", "screen", "json",
                                 "Live_Graph"] + [name for name, _ in OPERATIONS])

    def test_library_facilities(self):
        import datetime, json, time
        self.assertIs(Quorvex.time, time)
        self.assertIs(Quorvex.datetime, datetime.datetime)
        self.assertIs(Quorvex.os, os)
        self.assertIs(Quorvex.json, json)
        self.assertIs(Quorvex.Rulvanta, Rulvanta)
        self.assertTrue(callable(Quorvex.screen.size))

    def test_module_has_no_documentation(self):
        self.assertIsNone(Quorvex.__doc__)

    def test_operations_are_unbound_builtins(self):
        for name, _ in OPERATIONS:
            fn = getattr(Quorvex, name)
            with self.subTest(name):
                self.assertIsInstance(fn, types.BuiltinFunctionType)
                self.assertIsNone(fn.__self__)
                self.assertEqual(fn.__module__, "Quorvex")
                self.assertEqual(fn.__name__, name)
                self.assertIsNone(fn.__doc__)


class CallForms(unittest.TestCase):
    def test_single_form_is_the_interpreters(self):
        for name, _ in OPERATIONS[:5]:
            fn = getattr(Quorvex, name)
            with self.subTest(name):
                self.assertIn("takes no keyword arguments", str(call_error(fn, result=5)))
                self.assertIn("takes exactly one argument (0 given)", str(call_error(fn)))
                self.assertIn("takes exactly one argument (2 given)", str(call_error(fn, 1, 2)))

    def test_fixed_form_texts(self):
        f = Quorvex.get_missing_dozens
        cases = [
            ((([1, 2], 3, 4), {}), "get_missing_dozens() takes exactly 2 positional arguments (3 given)"),
            ((([1, 2],), {}), "get_missing_dozens() takes exactly 2 positional arguments (1 given)"),
            (((), {}), "get_missing_dozens() takes exactly 2 positional arguments (0 given)"),
            (((), {"n": 3}), "get_missing_dozens() takes exactly 2 positional arguments (0 given)"),
            (((), {"results": [1]}), "get_missing_dozens() takes exactly 2 positional arguments (1 given)"),
            # A missing parameter is reported before a stray or doubled name.
            ((([1],), {"bogus": 1}), "get_missing_dozens() takes exactly 2 positional arguments (1 given)"),
            ((([1],), {"results": 1}), "get_missing_dozens() takes exactly 2 positional arguments (1 given)"),
            ((([1], 3), {"results": 1}), "get_missing_dozens() got multiple values for keyword argument 'results'"),
            ((([1], 3), {"bogus": 1}), "get_missing_dozens() got an unexpected keyword argument 'bogus'"),
            ((([1],), {"n": 1, "bogus": 1}), "get_missing_dozens() got an unexpected keyword argument 'bogus'"),
            ((([1], 3), {1: 2}), "get_missing_dozens() keywords must be strings"),
            ((([1], 3, 4), {"n": 1}), "get_missing_dozens() takes exactly 2 positional arguments (3 given)"),
        ]
        for (args, kwargs), text in cases:
            with self.subTest(args=args, kwargs=kwargs):
                self.assertEqual(str(call_error(f, *args, kwargs=kwargs)), text)

    def test_accepted_mixes(self):
        self.assertEqual(Quorvex.get_missing_dozens([1, 2], n=3), [2, 3])
        self.assertEqual(Quorvex.get_missing_dozens(n=3, results=[1, 2]), [2, 3])
        self.assertEqual(Quorvex.get_missing_dozens(**{"results": [30], "n": 1}), [1, 2])

    def test_parameter_names_and_order_of_every_fixed_operation(self):
        for name, params in FIXED:
            fn = getattr(Quorvex, name)
            n = len(params)
            with self.subTest(name):
                self.assertEqual(str(call_error(fn, *([None] * (n + 1)))),
                                 "%s() takes exactly %d positional arguments (%d given)" % (name, n, n + 1))
                for i, param in enumerate(params[:-1]):
                    # Given by name at its own position: the next one is reported missing.
                    self.assertEqual(str(call_error(fn, *([None] * i), **{param: None})),
                                     "%s() takes exactly %d positional arguments (%d given)" % (name, n, i + 1))
                self.assertEqual(str(call_error(fn, *([None] * n), **{params[-1]: None})),
                                 "%s() got multiple values for keyword argument '%s'" % (name, params[-1]))

    def test_errors_carry_the_operation_traceback_entry(self):
        cases = [
            (Quorvex.get_missing_dozens, ([1], 2, 3)),          # refused call
            (Quorvex.get_missing_dozens, (["a"], 1)),           # error inside
            (Quorvex.bet_amount_per_section, ("x", 1, 1, st.SECTION_A)),
        ]
        for fn, args in cases:
            with self.subTest(fn.__name__):
                try:
                    operator.call(fn, *args)
                except Exception as e:
                    names = [frame.name for frame in traceback.extract_tb(e.__traceback__)]
                else:
                    self.fail("no error")
                self.assertEqual(names[-1], "Quorvex." + fn.__name__)


class NameResolution(qv_support.RestoresNamespace, unittest.TestCase):

    def test_replaced_operation_is_used_by_the_next_call(self):
        seen = []
        Quorvex.get_dozen = lambda r: seen.append(r) or "Second Dozen"
        self.assertEqual(Quorvex.profit_brut(1, st.SCALED_A, [0, 1, 0, 0, 0, 0], [1] * 6, [2]), 3)
        self.assertEqual(seen, [1, 1, 1])
        Quorvex.bet_amount_per_dozens = lambda p, s, c: [0, 7, 0]
        self.assertEqual(Quorvex.profit_brut(1, st.SCALED_A, [0, 1, 0, 0, 0, 0], [1] * 6, [2]), 21)

    def test_replaced_host_module_is_used(self):
        fake = types.SimpleNamespace(fibonacci=lambda k: 100 + k)
        Quorvex.Rulvanta = fake
        self.assertEqual(Quorvex.bet_amount_per_dozens(st.FIBONACCI, [1, 3, 0, 0, 0, 0], [1] * 6), [100, 102, 0])
        self.assertEqual(Rulvanta.calls, [])

    def test_missing_name_is_a_name_error(self):
        del Quorvex.Rulvanta
        with self.assertRaises(NameError) as cm:
            operator.call(Quorvex.bet_amount_per_dozens, st.FIBONACCI, [1, 0, 0, 0, 0, 0], [1] * 6)
        self.assertEqual(str(cm.exception), "name 'Rulvanta' is not defined")

    def test_builtins_are_searched_after_the_namespace(self):
        import builtins
        del Quorvex.get_column
        builtins.get_column = lambda r: "First Column"
        try:
            self.assertEqual(Quorvex.profit_brut(3, st.SCALED_A, [0, 0, 0, 2, 0, 0], [1] * 6, [4]), 6)
        finally:
            del builtins.get_column


class Loading(unittest.TestCase):
    """Load cases, each in an interpreter of its own."""

    def run_ok(self, code, **kw):
        proc = qv_support.run_python(textwrap.dedent(code), **kw)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        return proc.stdout

    def test_second_import_gives_the_same_module(self):
        out = self.run_ok("""
            import sys, importlib
            import Quorvex
            first = Quorvex
            import Quorvex
            assert Quorvex is first
            Quorvex.get_dozen = 'kept'
            del sys.modules['Quorvex']
            again = importlib.import_module('Quorvex')
            # The execution step did not run again: the replacement survives.
            assert again is first and again.get_dozen == 'kept'
            print('ok')
        """)
        self.assertEqual(out, "ok\n")

    def test_missing_host_module_fails_the_load_and_a_later_import_succeeds(self):
        out = self.run_ok("""
            import sys, traceback
            sys.modules['Live_Graph'] = None     # makes `import Live_Graph` fail
            try:
                import Quorvex
            except ImportError as e:
                print(type(e).__name__, e.name)
                print([f.name for f in traceback.extract_tb(e.__traceback__)][-1])
            print('Quorvex' in sys.modules)
            del sys.modules['Live_Graph']
            import Quorvex
            print(Quorvex.get_dozen(13), callable(Quorvex.Quorvex_Strategy))
        """)
        self.assertEqual(out, "ModuleNotFoundError Live_Graph\ninit Quorvex\nFalse\nSecond Dozen True\n")

    def test_a_host_module_raising_at_import_fails_with_its_error(self):
        out = self.run_ok("""
            import sys, types
            class Boom(types.ModuleType):
                pass
            import importlib.abc, importlib.machinery
            class Finder(importlib.abc.MetaPathFinder):
                def find_spec(self, name, path, target=None):
                    if name == 'Percentages':
                        raise ZeroDivisionError('no wheel')
            sys.meta_path.insert(0, Finder())
            try:
                import Quorvex
            except ZeroDivisionError as e:
                print('ZeroDivisionError', e)
            print('Quorvex' in sys.modules)
        """)
        self.assertEqual(out, "ZeroDivisionError no wheel\nFalse\n")

    def test_second_interpreter_is_refused(self):
        out = self.run_ok("""
            import Quorvex
            import _xxsubinterpreters as interpreters
            interp = interpreters.create(isolated=False)
            interpreters.run_string(interp, "import sys\\n"
                                            "try:\\n"
                                            "    import Quorvex\\n"
                                            "except ImportError as e:\\n"
                                            "    print(e)\\n"
                                            "sys.stdout.flush()\\n")
        """)
        self.assertEqual(out, "Interpreter change detected - this module can only be loaded into one "
                              "interpreter per process.\n")


@unittest.skipUnless(os.environ.get("QV_VERSION_SHIM"), "needs the version shim library")
class VersionCheck(unittest.TestCase):
    """The running interpreter's version text comes from a preloaded shim."""

    def run_with_version(self, version, code):
        preload = " ".join(p for p in (os.environ.get("LD_PRELOAD", ""), os.environ["QV_VERSION_SHIM"]) if p)
        return qv_support.run_python(textwrap.dedent(code), env={"LD_PRELOAD": preload,
                                                                 "QV_FAKE_VERSION": version})

    def test_version_texts(self):
        code = """
            import warnings
            with warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter('always')
                import Quorvex
            print([str(w.message) for w in caught if w.category is RuntimeWarning])
        """
        cases = [
            ("3.12.4 (main)", "[]"),
            ("3.13.0 (main)", "[\"compiletime version 3.12 of module 'Quorvex' does not match runtime version 3.13\"]"),
            ("3.9.1 (main)", "[\"compiletime version 3.12 of module 'Quorvex' does not match runtime version 3.9\"]"),
        ]
        for version, expected in cases:
            with self.subTest(version):
                proc = self.run_with_version(version, code)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertEqual(proc.stdout.strip(), expected)

    def test_warning_as_error_fails_the_load(self):
        proc = self.run_with_version("3.13.0", """
            import sys, warnings
            warnings.simplefilter('error', RuntimeWarning)
            try:
                import Quorvex
            except RuntimeWarning as e:
                print('refused:', e)
            print('Quorvex' in sys.modules)
            warnings.simplefilter('ignore', RuntimeWarning)
            import Quorvex
            print(Quorvex.get_section(0))
        """)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(proc.stdout, "refused: compiletime version 3.12 of module 'Quorvex' does not match "
                                      "runtime version 3.13\nFalse\nSection A\n")


if __name__ == "__main__":
    unittest.main()
