"""The installer compared with a plain Python rendering of its operations
(installer_rendering) on many generated files: the file's bytes after the
call and every printed line must be the same."""

import contextlib
import io
import os
import random
import subprocess
import sys
import textwrap
import unittest

from tests.support import installer_support as support
from tests.support.folders import temporary_folder
from tests.support import installer_rendering as model

installer = support.load_installer()

SEED = 20240605
INSERTIONS = ("add_code_after_line", "add_code_after_two_lines", "add_code_after_three_lines")
REMOVALS = ("delete_blocks_from_html_file", "delete_blocks_from_js_file")

# Pieces that lines are made of: anchors, anchors with blanks around them,
# markers, openings and closings of both kinds, text that is none of these.
PIECES = ["A", "B", "anchor", " anchor", "anchor ", "x", " ", "  ", "<div", "</div>", "<divider>",
          "{", "}", "mark", "Mark", "é", "\t", "<div>", "}{", "{{"]
LINE_ENDS = ["\n", "\r", "\r\n"]
TARGETS = ["anchor", "anchor ", " anchor", "anc", "", " ", "mark", "absent", "{", "A\nB", "anchor\n"]
BLOCKS = ["\nX\n", "", "X", "\nX", "X\n", "\n", "\r\nY\r\n", "\n  two\n  lines  \n", "é\n"]
MARKERS = [[], ["mark"], ["Mark", "mark"], ["<div"], [""], ["anchor", "{"], ("x",), ["absent"], ["}"]]


def random_file(rng):
    """Bytes of a text file: a few lines of random pieces, each line with a
    random line end, the last one possibly without."""
    lines = []
    for _ in range(rng.randrange(0, 9)):
        text = "".join(rng.choice(PIECES) for _ in range(rng.randrange(0, 4)))
        lines.append(text + rng.choice(LINE_ENDS))
    if lines and rng.random() < 0.4:
        lines[-1] = lines[-1].rstrip("\r\n")
    return "".join(lines).encode("utf-8")


class Compared(unittest.TestCase):
    def setUp(self):
        self.folder = temporary_folder(self, "qv_compared_")
        self.path = os.path.join(self.folder, "file.txt")

    def outcome(self, function, original, args):
        """Writes `original`, calls `function(path, *args)`; gives the file's
        bytes, the printed text and the error raised (type and text)."""
        with open(self.path, "wb") as f:
            f.write(original)
        out = io.StringIO()
        error = None
        with contextlib.redirect_stdout(out):
            try:
                result = function(self.path, *args)
                self.assertIsNone(result)
            except Exception as e:  # compared, not hidden
                error = (type(e), str(e))
        with open(self.path, "rb") as f:
            data = f.read()
        return data, out.getvalue(), error

    def compare(self, name, original, *args):
        ours = self.outcome(getattr(installer, name), original, args)
        expected = self.outcome(model.OPERATIONS[name], original, args)
        self.assertEqual(ours, expected, (name, original, args))
        self.assertEqual(os.listdir(self.folder), ["file.txt"])


class InsertionCompared(Compared):
    def test_generated_files(self):
        rng = random.Random(SEED)
        for _ in range(600):
            original = random_file(rng)
            name = rng.choice(INSERTIONS)
            self.compare(name, original, rng.choice(BLOCKS), rng.choice(TARGETS))

    def test_anchor_near_the_end(self):
        # Every position of the anchor in files of one to five lines, with
        # and without a line end on the last line, for each line end.
        for count in range(1, 6):
            for at in range(count):
                for end in LINE_ENDS:
                    for last_end in (True, False):
                        lines = ["anchor%d%s" % (k, end) if k == at else "L%d%s" % (k, end)
                                 for k in range(count)]
                        if not last_end:
                            lines[-1] = lines[-1].rstrip("\r\n")
                        original = "".join(lines).encode()
                        for name in INSERTIONS:
                            with self.subTest(count=count, at=at, end=repr(end), last_end=last_end, op=name):
                                self.compare(name, original, "\nX\n", "anchor")

    def test_worked_layout(self):
        original = b"A\nB anchor\nC\nD\nE\nF\n"
        layouts = {
            "add_code_after_line": "A|B anchor|X|C|D|E|F|",
            "add_code_after_two_lines": "A|B anchor|C||X|C|D|E|F|",
            "add_code_after_three_lines": "A|B anchor|C|D|E||X|C|D|E|F|",
        }
        for name, layout in layouts.items():
            with self.subTest(name):
                self.compare(name, original, "\nX\n", "anchor")
                with open(self.path, "rb") as f:
                    written = f.read().decode()
                self.assertEqual(written.replace(os.linesep, "|"), layout)

    def test_failures_print_the_same(self):
        cases = [
            (b"a\nb\n", "\nX\n", 5),               # anchor not text
            (b"", "\nX\n", 5),                     # ... in an empty file: simply not found
            (b"a\n\xff\xfe\n", "\nX\n", "a"),      # undecodable
            (b"a\nb\n", 7, "a"),                   # block not text: the file keeps its content
            (b"a\nb\n", ["x"], "b"),
        ]
        for original, block, target in cases:
            for name in INSERTIONS:
                with self.subTest(original=original, block=block, target=target, op=name):
                    ours = self.outcome(getattr(installer, name), original, (block, target))
                    expected = self.outcome(model.OPERATIONS[name], original, (block, target))
                    # Same message; the module's rewrite keeps the old content
                    # where a plain rewrite would have emptied the file.
                    self.assertEqual(ours[1:], expected[1:])
                    self.assertEqual(ours[0], original)
                    self.assertEqual(os.listdir(self.folder), ["file.txt"])

    def printed_by_both(self, name, *args):
        """What the installer's operation `name` and its rendering print when
        called with `args`; each returns None."""
        outs = []
        for function in (getattr(installer, name), model.OPERATIONS[name]):
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                self.assertIsNone(function(*args))
            outs.append(out.getvalue())
        return outs

    def test_path_not_text(self):
        for name in INSERTIONS:
            outs = self.printed_by_both(name, None, "\nX\n", "a")
            self.assertEqual(outs[0], outs[1])
            self.assertEqual(outs[0], "An error occurred: expected str, bytes or os.PathLike object, "
                                      "not NoneType\n")

    def test_missing_file_and_folder(self):
        missing = os.path.join(self.folder, "nothing", "page.html")
        for name in INSERTIONS:
            for path in (missing, self.folder):
                with self.subTest(op=name, path=path):
                    outs = self.printed_by_both(name, path, "\nX\n", "a")
                    self.assertEqual(outs[0], outs[1])
                    self.assertTrue(outs[0].startswith("An error occurred: [Errno "), outs[0])
                    self.assertTrue(outs[0].endswith("'%s'\n" % path), outs[0])


class RemovalCompared(Compared):
    def test_generated_files(self):
        rng = random.Random(SEED + 1)
        for _ in range(600):
            original = random_file(rng)
            name = rng.choice(REMOVALS)
            self.compare(name, original, rng.choice(MARKERS))

    def test_nested_blocks(self):
        page = ("top\n<div mark>\n  <div>\n    <div class=x></div>\n  </div>\n</div>\nkept\n"
                "<div mark></div>\nkept2\nmark\n<div>\n</div></div>\nend</div>\nafter\n")
        script = ("a\nfunction mark() {\n  if (x) {\n  } else {\n  }\n}\nb\n"
                  "mark { { }\n mark {\n}\nc\nmark {\n never closed\n")
        for original in (page, script):
            for end in LINE_ENDS:
                data = original.replace("\n", end).encode()
                for name in REMOVALS:
                    for markers in (["mark"], ["nomatch", "mark"], [], ["<div", "{"]):
                        with self.subTest(end=repr(end), op=name, markers=markers):
                            self.compare(name, data, markers)

    def test_marker_iterators(self):
        # Markers given as an iterator are walked on from line to line, as a
        # generator handed to any() would be.
        original = b"mark {\n}\nmark\nkeep\nmark\n"
        for name in REMOVALS:
            with self.subTest(name):
                ours = self.outcome(getattr(installer, name), original, (iter(["mark", "x", "mark"]),))
                expected = self.outcome(model.OPERATIONS[name], original, (iter(["mark", "x", "mark"]),))
                self.assertEqual(ours, expected)

    def test_errors_raised_the_same(self):
        # Markers are tried in order and the test stops at the first that
        # occurs, so a non-text marker fails only on a line the earlier
        # ones miss.
        cases = [(b"a\nb\n", [3]), (b"a\nb\n", 3), (b"\xff\n", ["a"]), (b"", [3]),
                 (b"mark\nmark {\n}\n", ["mark", 3]), (b"mark\nb\n", ["mark", 3])]
        for original, markers in cases:
            for name in REMOVALS:
                with self.subTest(original=original, markers=markers, op=name):
                    self.compare(name, original, markers)
        for name in REMOVALS:
            with self.subTest(name, missing=True):
                errors = []
                for function in (getattr(installer, name), model.OPERATIONS[name]):
                    with self.assertRaises(FileNotFoundError) as caught:
                        function(os.path.join(self.folder, "none.js"), ["a"])
                    errors.append(str(caught.exception))
                self.assertEqual(errors[0], errors[1])


class LongFileName(unittest.TestCase):
    def test_a_name_near_the_limit_is_still_edited(self):
        # No room for a longer temporary name beside the file: the edit is
        # still made, in place, and nothing is left behind.
        folder = temporary_folder(self, "qv_compared_")
        path = os.path.join(folder, "p" * 245 + ".html")
        cases = [
            ("add_code_after_line", ("\nX\n", "a"), "a\nX\nb\nmark <div>\n</div>\n"),
            ("delete_blocks_from_html_file", (["mark"],), "a\nb\n"),
        ]
        for name, args, expected in cases:
            with self.subTest(name):
                with open(path, "w") as f:
                    f.write("a\nb\nmark <div>\n</div>\n")
                out = io.StringIO()
                with contextlib.redirect_stdout(out):
                    getattr(installer, name)(path, *args)
                self.assertEqual(out.getvalue(), "")
                self.assertEqual(support.read_bytes(path), support.platform_bytes(expected))
                self.assertEqual(os.listdir(folder), [os.path.basename(path)])


class TextsCompared(unittest.TestCase):
    def test_texts_line_by_line(self):
        for k, expected in enumerate(model.CODES, 1):
            got = getattr(installer, "code%d" % k)
            with self.subTest("code%d" % k):
                self.assertTrue(got.startswith("\n") and got.endswith("\n"))
                self.assertEqual([repr(line) for line in got.split("\n")],
                                 [repr(line) for line in expected.split("\n")])
                self.assertEqual(got, expected)
        self.assertIn("Dozens & Columns", installer.code2)
        self.assertNotIn("&amp;", installer.code2)

    def test_documentation(self):
        self.assertEqual(installer.delete_blocks_from_html_file.__doc__, model.HTML_DOC)
        self.assertEqual(installer.delete_blocks_from_js_file.__doc__, model.JS_DOC)
        for name in INSERTIONS:
            self.assertIsNone(getattr(installer, name).__doc__)
        for doc in (model.HTML_DOC, model.JS_DOC):
            lines = doc.split("\n")
            self.assertEqual(lines[0], "")
            self.assertEqual(lines[-1], "    ")
            self.assertIn("    ", lines)
            self.assertTrue(all(line.startswith("    ") for line in lines[1:]))


def model_install(folder):
    """The install as a Python script would make it, with the module's own
    check for a block that already stands in its file."""
    html = os.path.join(folder, "index.html")
    js = os.path.join(folder, "scripts.js")
    steps = [(model.add_code_after_line, html, model.CODE1, model.ANCHORS[0]),
             (model.add_code_after_two_lines, html, model.CODE2, model.ANCHORS[1]),
             (model.add_code_after_line, js, model.CODE3, model.ANCHORS[2]),
             (model.add_code_after_three_lines, js, model.CODE4, model.ANCHORS[3])]
    for operation, path, code, anchor in steps:
        try:
            with open(path) as f:
                installed = code in f.read()
        except Exception:
            installed = False
        if installed:
            print("Quorvex is already installed in '%s'. Code not added." % path)
            continue
        operation(path, code, anchor)


def random_host_file(rng, anchors):
    """Lines of filler with the given anchors somewhere, in random line
    ends; sometimes an anchor is damaged (a blank dropped) or missing."""
    filler = ['<div class="c">', "</div>", "    }", "});", "}", "x = 1;", "", "  "]
    lines = [rng.choice(filler) for _ in range(rng.randrange(0, 6))]
    for anchor in anchors:
        roll = rng.random()
        if roll < 0.15:
            continue
        if roll < 0.25:
            anchor = anchor.strip()
        lines.insert(rng.randrange(0, len(lines) + 1), " " * rng.randrange(0, 13) + anchor + rng.choice(["", " ;"]))
        for _ in range(rng.randrange(0, 5)):
            lines.insert(rng.randrange(0, len(lines) + 1), rng.choice(filler))
    end = rng.choice(LINE_ENDS)
    text = end.join(lines)
    if rng.random() < 0.7:
        text += end
    return text.encode()


class InstallCompared(unittest.TestCase):
    def test_generated_pages(self):
        rng = random.Random(SEED + 2)
        for case in range(12):
            html = random_host_file(rng, model.ANCHORS[:2])
            js = random_host_file(rng, model.ANCHORS[2:])
            results = []
            for who in ("module", "model"):
                folder = temporary_folder(self, "qv_compared_install_")
                for name, data in (("index.html", html), ("scripts.js", js)):
                    if (case % 5 == 4 and name == "scripts.js") or (case % 7 == 6 and name == "index.html"):
                        continue  # a missing file
                    with open(os.path.join(folder, name), "wb") as f:
                        f.write(data)
                if who == "module":
                    done = support.run_python(
                        "import sys; sys._MEIPASS = %r\n"
                        "import Add_strategy_Quorvex" % folder, support.MODULE_DIR)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    printed = done.stdout
                else:
                    out = io.StringIO()
                    with contextlib.redirect_stdout(out):
                        model_install(folder)
                    printed = out.getvalue()
                files = {}
                for name in sorted(os.listdir(folder)):
                    with open(os.path.join(folder, name), "rb") as f:
                        files[name] = f.read()
                results.append((printed.replace(folder, "<folder>"), files))
            with self.subTest(case=case, html=html, js=js):
                self.assertEqual(results[0], results[1])


def run_fresh(code, env=None):
    """Runs `code` (dedented) in a new interpreter that can import the
    installer; gives the finished process."""
    full = dict(os.environ)
    full["PYTHONPATH"] = support.MODULE_DIR
    full.update(env or {})
    return subprocess.run([support.PYTHON, "-c", textwrap.dedent(code)], env=full, capture_output=True,
                          text=True, timeout=120)


class LoadFrame(unittest.TestCase):
    def run_ok(self, code, env=None):
        # the folder the child's installer is pointed at (QV_TEST_FOLDER)
        done = run_fresh(code, dict(env or {}, QV_TEST_FOLDER=temporary_folder(self, "qv-meipass-")))
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def test_second_interpreter_is_refused(self):
        out = self.run_ok("""
            import os, sys
            sys._MEIPASS = os.environ["QV_TEST_FOLDER"]
            import Add_strategy_Quorvex
            import _xxsubinterpreters as interpreters
            interp = interpreters.create(isolated=False)
            interpreters.run_string(interp, "import os, sys\\n"
                                            "sys._MEIPASS = os.environ['QV_TEST_FOLDER']\\n"
                                            "try:\\n"
                                            "    import Add_strategy_Quorvex\\n"
                                            "except ImportError as e:\\n"
                                            "    print('refused:', e)\\n"
                                            "sys.stdout.flush()\\n")
        """)
        self.assertEqual(out.splitlines()[-1], "refused: Interpreter change detected - this module can only be "
                                               "loaded into one interpreter per process.")

    @unittest.skipUnless(os.environ.get("QV_VERSION_SHIM"), "needs the version shim library")
    def test_version_warning_names_the_installer(self):
        preload = " ".join(p for p in (os.environ.get("LD_PRELOAD", ""), os.environ["QV_VERSION_SHIM"]) if p)
        out = self.run_ok("""
            import os, sys, warnings
            sys._MEIPASS = os.environ["QV_TEST_FOLDER"]
            warnings.simplefilter('error', RuntimeWarning)
            try:
                import Add_strategy_Quorvex
            except RuntimeWarning as e:
                print('refused:', e)
            print('Add_strategy_Quorvex' in sys.modules)
        """, {"LD_PRELOAD": preload, "QV_FAKE_VERSION": "3.13.1 (main)"})
        self.assertEqual(out, "refused: compiletime version 3.12 of module 'Add_strategy_Quorvex' does not "
                              "match runtime version 3.13\nFalse\n")

    def test_failures_while_working_out_the_folder(self):
        # A _MEIPASS that raises anything but a missing attribute, or that is
        # no path, fails the load; a later import starts over.
        out = self.run_ok("""
            import os, sys, types, traceback
            class Raising(types.ModuleType):
                @property
                def _MEIPASS(self):
                    raise RuntimeError("unpacked nowhere")
            sys.__class__ = Raising
            for attempt in ("raising", "not a path"):
                try:
                    import Add_strategy_Quorvex
                except Exception as e:
                    print(type(e).__name__, e, 'init Add_strategy_Quorvex' in
                          [f.name for f in traceback.extract_tb(e.__traceback__)],
                          'Add_strategy_Quorvex' in sys.modules)
                sys.__class__ = types.ModuleType
                sys._MEIPASS = 5
            sys._MEIPASS = os.environ["QV_TEST_FOLDER"]
            import Add_strategy_Quorvex
            print(Add_strategy_Quorvex.base_path == sys._MEIPASS)
        """)
        lines = out.splitlines()
        self.assertEqual(lines[0], "RuntimeError unpacked nowhere True False")
        self.assertEqual(lines[1], "TypeError expected str, bytes or os.PathLike object, not int True False")
        self.assertEqual(lines[-1], "True")

    def test_install_uses_what_is_bound_when_it_runs(self):
        # Reading _MEIPASS happens after the operations and texts are bound
        # and before the insertions: what is rebound there is what the
        # insertions use.
        out = self.run_ok("""
            import sys, types, os
            folder = os.environ["QV_TEST_FOLDER"]
            with open(os.path.join(folder, "index.html"), "w") as f:
                f.write("a\\n")
            class Rebinding(types.ModuleType):
                @property
                def _MEIPASS(self):
                    m = sys.modules["Add_strategy_Quorvex"]
                    m.add_code_after_two_lines = lambda *a: print("two", a[1] == m.code2, a[2][-4:])
                    m.add_code_after_line = lambda *a: print("one", repr(a[1]), os.path.basename(a[0]))
                    m.code1 = "swapped"
                    return folder
            sys.__class__ = Rebinding
            import Add_strategy_Quorvex
        """)
        lines = out.splitlines()
        self.assertEqual(lines[:3], ["one 'swapped' index.html", 'two True 36">',
                                     "one '\\ntoggleQuorvexOptions();\\n' scripts.js"])
        self.assertEqual(len(lines), 4)
        self.assertTrue(lines[3].startswith("An error occurred: [Errno 2] No such file or directory: '"), lines)
        self.assertTrue(lines[3].endswith("scripts.js'"), lines)


if __name__ == "__main__":
    unittest.main()
