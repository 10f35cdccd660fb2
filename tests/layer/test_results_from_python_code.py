"""Values that Python code hands to the modules are taken as the Python
expression would take them: mkstemp's result unpacked with the
interpreter's own errors, the first error of a failed file use kept with
every error raised after it on its chain, the screen's size under failing
allocations. Cases that could crash run in a child process."""

import builtins
import contextlib
import json
import operator
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

from tests.support import installer_support as support
from tests.support import qv_support

installer = support.load_installer()
import Quorvex  # noqa: E402  (after the installer: its import is pointed away from any page)


def unpacking_error(value):
    """What `fd, path = value` raises in Python, as (type name, text)."""
    try:
        fd, path = value  # noqa: F841
    except (TypeError, ValueError) as e:
        return type(e).__name__, str(e)
    return None


class MkstempResults(unittest.TestCase):
    """A rebound tempfile.mkstemp whose result is no (fd, path) pair: the
    removal fails with the unpacking error and leaves the page, the
    standard streams and the folder as they were."""

    # Each value is written as Python text, for the child process.
    SHAPES = ["None", "(3,)", "()", "'12x'", "(1, 2, 4, 5, 6)", "[1, 2, 4]", "iter([7])", "{1: 2, 3: 4, 5: 6}", "12"]

    CHILD = textwrap.dedent('''
        import operator, os, sys, tempfile
        from tests.support import installer_support as support
        installer = support.load_installer()
        page, value = sys.argv[1], eval(sys.argv[2])
        modes = [os.fstat(fd).st_mode for fd in (0, 1, 2)]
        tempfile.mkstemp = lambda *a, **k: value
        try:
            operator.call(installer.delete_blocks_from_js_file, page, ["removeMe"])
            print("no error")
        except Exception as e:
            print(type(e).__name__, e, sep="|")
        print("modes", modes == [os.fstat(fd).st_mode for fd in (0, 1, 2)], sep="|")
    ''')

    def test_each_shape_gives_the_interpreters_unpacking_error(self):
        folder = support.page_folder(self, files=("scripts.js",))
        page = os.path.join(folder, "scripts.js")
        before = support.read_bytes(page)
        env = dict(os.environ, PYTHONPATH=os.pathsep.join([qv_support.SOURCE_DIR, qv_support.FAKES_DIR,
                                                            qv_support.MODULE_DIR]))
        for shape in self.SHAPES:
            with self.subTest(shape=shape):
                expected = unpacking_error(eval(shape))
                self.assertIsNotNone(expected)
                proc = subprocess.run([qv_support.PYTHON, "-c", self.CHILD, page, shape], env=env, cwd=folder,
                                      capture_output=True, text=True, timeout=120)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                error, modes = proc.stdout.splitlines()
                self.assertEqual(error, "%s|%s" % expected)
                self.assertEqual(modes, "modes|True", "a standard stream was changed")
                self.assertEqual(support.read_bytes(page), before)
                self.assertEqual(sorted(os.listdir(folder)), ["scripts.js"])


def chained(*texts):
    """An error whose __context__ chain holds errors with these texts, the
    first one outermost."""
    error = None
    for text in reversed(texts):
        new = RuntimeError(text)
        new.__context__ = error
        error = new
    return error


def chain_texts(error, limit=20):
    texts = []
    while error is not None and len(texts) < limit:
        texts.append(str(error))
        error = error.__context__
    return texts


class FirstErrorKeptWithBothChains(unittest.TestCase):
    """A use of a file fails (with its own earlier context, or none) and
    then its close fails (with a chain of its own, or none): the use's
    error goes on, its context is the close error, whose chain runs on
    into the earlier one, each error once."""

    # (earlier context of the first error, the close error's own chain, the whole chain expected)
    CASES = [
        ([], [], ["use failed", "close failed"]),
        (["earlier"], [], ["use failed", "close failed", "earlier"]),
        ([], ["inside close"], ["use failed", "close failed", "inside close"]),
        (["earlier", "before that"], ["inside close", "deeper"],
         ["use failed", "close failed", "inside close", "deeper", "earlier", "before that"]),
    ]

    def setUp(self):
        folder = support.page_folder(self, files=())
        self.page = os.path.join(folder, "page.html")
        with open(self.page, "w") as f:
            f.write("kept\n")
        self.settings = os.path.join(folder, "form_data.txt")
        with open(self.settings, "w") as f:
            f.write("{not json")

    @contextlib.contextmanager
    def failing_files(self, use_error, close_error):
        """open() gives real files whose read and readlines raise
        `use_error()` and whose close, after closing, raises `close_error()`."""
        real_open = builtins.open

        class Failing:
            def __init__(self, file):
                self._file = file

            def __getattr__(self, name):
                return getattr(self._file, name)

            def read(self, *args):
                raise use_error()

            def readlines(self, *args):
                raise use_error()

            def close(self):
                self._file.close()
                raise close_error()

        builtins.open = lambda *args, **kwargs: Failing(real_open(*args, **kwargs))
        try:
            yield
        finally:
            builtins.open = real_open

    def test_the_installer_and_the_settings_file_keep_both_chains(self):
        operations = [
            ("removal", lambda: operator.call(installer.delete_blocks_from_html_file, self.page, ["x"])),
            ("settings file", lambda: operator.call(Quorvex.read_data_from_file, self.settings)),
        ]
        for name, operation in operations:
            for earlier, inside_close, expected in self.CASES:
                with self.subTest(operation=name, earlier=earlier, inside_close=inside_close):
                    def use_error():
                        error = ValueError("use failed")
                        error.__context__ = chained(*earlier) if earlier else None
                        return error

                    def close_error():
                        error = OSError("close failed")
                        error.__context__ = chained(*inside_close) if inside_close else None
                        return error

                    with self.failing_files(use_error, close_error), self.assertRaises(ValueError) as caught:
                        operation()
                    self.assertEqual(chain_texts(caught.exception), expected)

    def test_a_close_error_that_already_holds_the_first_makes_no_cycle(self):
        first = ValueError("use failed")
        first.__context__ = chained("earlier")

        def close_error():
            error = OSError("close failed")
            error.__context__ = first
            return error

        with self.failing_files(lambda: first, close_error), self.assertRaises(ValueError) as caught:
            operator.call(installer.delete_blocks_from_html_file, self.page, ["x"])
        self.assertIs(caught.exception, first)
        self.assertEqual(chain_texts(caught.exception), ["use failed", "close failed", "earlier"])

    def test_the_settings_file_keeps_the_parse_error(self):
        # The real parser's error goes on; the close error is its context.
        real_open = builtins.open

        class CloseFails:
            def __init__(self, file):
                self._file = file

            def __getattr__(self, name):
                return getattr(self._file, name)

            def close(self):
                self._file.close()
                raise OSError("close failed")

        builtins.open = lambda *args, **kwargs: CloseFails(real_open(*args, **kwargs))
        try:
            with self.assertRaises(json.JSONDecodeError) as caught:
                operator.call(Quorvex.read_data_from_file, self.settings)
        finally:
            builtins.open = real_open
        self.assertEqual(str(caught.exception.__context__), "close failed")


class ScreenUnderFailingAllocations(unittest.TestCase):
    """screen.size() with the k-th allocation failing, for every k until a
    call goes through: each call gives the size, the interpreter's
    MemoryError or the platform's RuntimeError, and the process lives."""

    CHILD = textwrap.dedent('''
        import _testcapi, Quorvex
        outcomes = set()
        for k in range(200):
            _testcapi.set_nomemory(k, k + 1)
            try:
                size = Quorvex.screen.size()
                outcome = "size"
            except MemoryError:
                outcome = "MemoryError"
            except RuntimeError:
                outcome = "RuntimeError"
            finally:
                _testcapi.remove_mem_hooks()
            outcomes.add(outcome)
            if outcome != "MemoryError" and k > 20:
                break
        print(sorted(outcomes))
    ''')

    def test_every_failing_allocation_is_an_error_or_a_result(self):
        for display in (None, "no-such-display:99"):
            with self.subTest(display=display):
                env = dict(os.environ, PYTHONPATH=os.pathsep.join([qv_support.FAKES_DIR, qv_support.MODULE_DIR]))
                env.pop("DISPLAY", None)
                if display is not None:
                    env["DISPLAY"] = display
                proc = subprocess.run([qv_support.PYTHON, "-c", self.CHILD], env=env, capture_output=True,
                                      text=True, timeout=120)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                outcomes = eval(proc.stdout)
                self.assertIn("MemoryError", outcomes)
                self.assertTrue(set(outcomes) <= {"size", "MemoryError", "RuntimeError"}, outcomes)


if __name__ == "__main__":
    unittest.main()
