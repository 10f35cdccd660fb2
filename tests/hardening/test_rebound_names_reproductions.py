"""Three rebindings that once took the modules down, each run in a child
interpreter so that a crash fails the test instead of ending the runner:
tempfile.mkstemp answering what `fd, path = mkstemp()` refuses, a deleted
builtin, and a __str__ that rebinds sys.stdout while a line is printed."""
import json
import os
import textwrap
import unittest

from tests.support import qv_support

BUILT = qv_support.module_built("Quorvex") and qv_support.module_built("Add_strategy_Quorvex")

# What every child starts with: the scripted host, both modules, fresh
# copies of the page; the child prints one JSON line at the end.
PRELUDE = textwrap.dedent("""
    import builtins, io, json, operator, os, sys
    from rebind_world import *
    w = World(%(modules)r)
    from tests.support import installer_support
    Quorvex, Add_strategy_Quorvex = w.engine, w.installer

    def outcome(call):
        out = io.StringIO()
        saved, sys.stdout = sys.stdout, out
        try:
            call()
            error = None
        except BaseException as e:
            error = e
        finally:
            sys.stdout = saved
        chain, e = [], error
        while e is not None and len(chain) < 10:
            chain.append(type(e).__name__)
            e = e.__cause__ or e.__context__
        return {"type": type(error).__name__ if error is not None else None,
                "text": str(error) if error is not None else None, "chain": chain, "printed": out.getvalue()}
""")


def run_child(body, **values):
    code = PRELUDE % {"modules": qv_support.MODULE_DIR} + textwrap.dedent(body) % values
    proc = qv_support.run_python(code, path=qv_support.FUZZ_PATH, timeout=300)
    return proc


def last_json(test, proc):
    test.assertEqual(proc.returncode, 0, "the child ended with %d\n%s" % (proc.returncode, proc.stderr[-3000:]))
    return json.loads(proc.stdout.splitlines()[-1])


@unittest.skipUnless(BUILT, "the modules are not built")
class MkstempAnswers(unittest.TestCase):
    """mkstemp's answer is unpacked as `fd, path = mkstemp(...)` would: the
    interpreter's own error for what does not unpack into two, the page
    untouched, and fds 1 and 2 neither written nor closed nor changed."""

    BODY = """
        import tempfile
        page = %(page)s
        before = open(page, "rb").read()
        fds = fds_state()
        fd1, fd2 = os.fstat(1).st_size, os.fstat(2).st_size
        tempfile.mkstemp = returning(%(answer)s)
        got = outcome(lambda: operator.call(%(call)s))
        sys.stdout.flush()
        print(json.dumps({"got": got, "page same": open(page, "rb").read() == before,
                          "fds same": fds_state() == fds,
                          "fd sizes same": (os.fstat(1).st_size, os.fstat(2).st_size) == (fd1, fd2)}))
    """
    OPERATIONS = {
        "delete_blocks_from_js_file": ("w.installed_script",
                                       "Add_strategy_Quorvex.delete_blocks_from_js_file, page, "
                                       "['function toggleQuorvexOptions']"),
        "delete_blocks_from_html_file": ("w.installed_page",
                                         "Add_strategy_Quorvex.delete_blocks_from_html_file, page, "
                                         "['<div id=\"Quorvex_type_container\"']"),
        "add_code_after_line": ("w.page", "Add_strategy_Quorvex.add_code_after_line, page, "
                                "Add_strategy_Quorvex.code1, installer_support.VESTREL_ANCHOR"),
    }

    def unpacking_error(self, answer):
        """What the interpreter says unpacking `answer` into two names."""
        try:
            fd, path = eval(answer)
        except (TypeError, ValueError) as e:
            return type(e).__name__, str(e)
        return None

    def test_answers_that_do_not_unpack_into_two(self):
        for answer in ["None", "(3,)", "(1, 2, 3, 4, 5)", "(1, 2, 'x')", "3", "[]"]:
            expected = self.unpacking_error(answer)
            self.assertIsNotNone(expected)
            for operation, (page, call) in self.OPERATIONS.items():
                with self.subTest(answer=answer, operation=operation):
                    result = last_json(self, run_child(self.BODY, page=page, answer=answer, call=call))
                    got = result["got"]
                    self.assertNotIn("SystemError", got["chain"])
                    said = "%s: %s" % expected
                    if operation.startswith("add_code"):  # an insertion reports its error and returns
                        self.assertIsNone(got["type"])
                        self.assertIn(expected[1], got["printed"])
                    else:
                        self.assertEqual("%s: %s" % (got["type"], got["text"]), said)
                    self.assertTrue(result["page same"])
                    self.assertTrue(result["fds same"])
                    self.assertTrue(result["fd sizes same"])

    def test_answers_that_unpack_but_name_no_usable_file(self):
        # A list of two and a text of two unpack; what they name then fails
        # as the interpreter's os functions fail, as an ordinary error.
        for answer in ["[3, page + '.tmp']", "'12'", "[-1, page + '.tmp']"]:
            for operation, (page, call) in self.OPERATIONS.items():
                with self.subTest(answer=answer, operation=operation):
                    result = last_json(self, run_child(self.BODY, page=page, answer=answer, call=call))
                    self.assertNotIn("SystemError", result["got"]["chain"])
                    self.assertTrue(result["fds same"])
                    self.assertTrue(result["fd sizes same"])


@unittest.skipUnless(BUILT, "the modules are not built")
class DeletedBuiltins(unittest.TestCase):
    """A builtin deleted where a module uses it is the interpreter's
    NameError, in both modules."""

    BODY = """
        name = %(name)r
        del builtins.__dict__[name]
        print(json.dumps(outcome(lambda: operator.call(%(call)s))))
    """
    CASES = [
        ("round", "Quorvex.Quorvex_Percentage, 1, 20, 2, 5"),
        ("max", "Quorvex.Quorvex_Optimal_Base_Unit, 'Casino', 'T1', 'USD', 20, 2, 5"),
        ("sum", "Quorvex.bet_amount_per_step, 'Fibonacci', [1, 0, 2, 0, 0, 0], [1] * 6"),
        ("open", "Quorvex.read_data_from_file, w.settings_file"),
        ("open", "Add_strategy_Quorvex.delete_blocks_from_js_file, w.installed_script, "
                 "['function toggleQuorvexOptions']"),
        ("open", "Add_strategy_Quorvex.add_code_after_line, w.page, Add_strategy_Quorvex.code1, "
                 "installer_support.VESTREL_ANCHOR"),
    ]

    def test_name_error_with_the_interpreters_text(self):
        for name, call in self.CASES:
            with self.subTest(name=name, call=call.split(",")[0]):
                got = last_json(self, run_child(self.BODY, name=name, call=call))
                text = "name '%s' is not defined" % name
                self.assertNotIn("SystemError", got["chain"])
                if call.startswith("Add_strategy_Quorvex.add_code"):  # reported, then returns
                    self.assertIn(text, got["printed"])
                else:
                    self.assertEqual((got["type"], got["text"]), ("NameError", text))


@unittest.skipUnless(BUILT, "the modules are not built")
class StdoutRebindDuringPrint(unittest.TestCase):
    """A text whose __str__ rebinds sys.stdout while the scan prints it."""

    BODY = """
        class Out:
            def __init__(self):
                self.text = []
            def write(self, text):
                self.text.append(text)
            def flush(self):
                pass
        # Nothing but sys.stdout holds the stdout of the moment: the rebinding
        # frees the object a borrowed reference would still point to.
        rebound = []
        class Text(str):
            def __str__(self):
                rebound.append(None)
                sys.stdout = Out()
                return "x"
        class History(list):
            def __str__(self):
                return Text("h")
        real = sys.stdout
        sys.stdout = Out()
        result = None
        try:
            result = operator.call(Quorvex.scan_n_sections, "C", "T", "EUR", 100, 100, "v", 3, False,
                                   History([32, 17, 24]))
            error = None
        except Exception as e:
            error = "%%s: %%s" %% (type(e).__name__, e)
        sys.stdout = real
        print(json.dumps({"error": error, "rebound": len(rebound), "result": repr(result)}))
    """

    def test_the_scan_runs_on(self):
        got = last_json(self, run_child(self.BODY))
        self.assertIsNone(got["error"])
        self.assertGreaterEqual(got["rebound"], 1)


@unittest.skipUnless(BUILT, "the modules are not built")
class KeywordDictChangedWhileRead(unittest.TestCase):
    """A keyword whose key is a text subclass: looking up the next parameter
    compares against it, and its __eq__ takes an argument already read out
    of the call's keyword dict. The argument must stay alive for the call."""

    CODE = """
        import gc, sys
        import Quorvex

        class Key(str):
            __hash__ = str.__hash__
            def __eq__(self, other):
                for r in gc.get_referrers(self):
                    if isinstance(r, dict) and "results" in r:
                        del r["results"]
                return str.__eq__(self, other)

        class Results(list):
            pass

        answers = set()
        for _ in range(200):
            answers.add(repr(Quorvex.get_missing_dozens(results=Results([1, 2, 3] * 50), **{Key("n"): 5})))
            junk = [[object()] for _ in range(100)]
        print(sorted(answers))
    """

    def test_the_argument_outlives_the_lookups(self):
        proc = qv_support.run_python(textwrap.dedent(self.CODE) % {"modules": qv_support.MODULE_DIR},
                                     timeout=120)
        self.assertEqual(proc.returncode, 0, "the child ended with %d\n%s" % (proc.returncode, proc.stderr[-3000:]))
        self.assertEqual(proc.stdout.strip(), "['[2, 3]']")


if __name__ == "__main__":
    unittest.main()
