"""The installer's five operations: insertion next to an anchor line and
removal of marked blocks, on real files in a temporary folder."""

import contextlib
import io
import operator
import os
import stat
import sys
import traceback
import unittest

from tests.support import installer_support as support
from tests.support.folders import temporary_folder

installer = support.load_installer()

INSERTIONS = ("add_code_after_line", "add_code_after_two_lines", "add_code_after_three_lines")
BLOCK = "\nX\n"


def traceback_entries(action, error_type):
    """Runs `action`, which must raise `error_type`; gives the names of the
    traceback's entries."""
    try:
        action()
    except error_type as error:
        return [frame.name for frame in traceback.extract_tb(error.__traceback__)]
    raise AssertionError("%s not raised" % error_type.__name__)


class FileCase(unittest.TestCase):
    def setUp(self):
        self.folder = temporary_folder(self, "qv_ops_")
        self.path = os.path.join(self.folder, "page.txt")

    def write(self, data):
        if isinstance(data, str):
            data = data.encode()
        with open(self.path, "wb") as f:
            f.write(data)

    def content(self):
        return support.read_bytes(self.path)

    def call(self, name, *args, **kwargs):
        """Calls an operation; gives its result and the lines it printed."""
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            result = operator.call(getattr(installer, name), *args, **kwargs)
        return result, out.getvalue().splitlines()

    def assert_only_file(self):
        # A rewrite leaves no temporary file behind.
        self.assertEqual(os.listdir(self.folder), ["page.txt"])


class InsertionTest(FileCase):
    def check(self, name, before, block, target, after):
        self.write(before)
        result, printed = self.call(name, self.path, block, target)
        self.assertIsNone(result)
        self.assertEqual(printed, [])
        self.assertEqual(self.content(), support.platform_bytes(after))
        self.assert_only_file()

    def test_worked_layout(self):
        lines = "A\nB\nC\nD\nE\nF\n"
        for name, after in [
            ("add_code_after_line", "A\nB\nX\nC\nD\nE\nF\n"),
            ("add_code_after_two_lines", "A\nB\nC\n\nX\nC\nD\nE\nF\n"),
            ("add_code_after_three_lines", "A\nB\nC\nD\nE\n\nX\nC\nD\nE\nF\n"),
        ]:
            with self.subTest(name):
                self.check(name, lines, BLOCK, "B", after)

    def test_edge_cases(self):
        cases = [
            # anchor on the last line, without a line end
            ("add_code_after_line", "A\nB", "X", "B", "A\nBX"),
            ("add_code_after_line", "A\nB", BLOCK, "B", "A\nB\nX\n"),
            ("add_code_after_two_lines", "A\nB", BLOCK, "B", "A\nB\nX\n"),
            ("add_code_after_three_lines", "A\nB", BLOCK, "B", "A\nB\nX\n"),
            # anchor on the last line, with a line end
            ("add_code_after_line", "A\nB\n", BLOCK, "B", "A\nB\nX\n"),
            ("add_code_after_two_lines", "A\nB\n", BLOCK, "B", "A\nB\n\nX\n"),
            ("add_code_after_three_lines", "A\nB\n", BLOCK, "B", "A\nB\n\nX\n"),
            # only one or two lines after the anchor: those lines are copied
            # before the block and written again after it
            ("add_code_after_three_lines", "A\nB\nC\n", BLOCK, "B", "A\nB\nC\n\nX\nC\n"),
            ("add_code_after_three_lines", "A\nB\nC\nD", BLOCK, "B", "A\nB\nC\nD\nX\nC\nD"),
            # a trailing blank of the anchor must follow the text in the line
            ("add_code_after_line", "A\nB\nB \nC\n", BLOCK, "B ", "A\nB\nB \nX\nC\n"),
            # part of a longer line
            ("add_code_after_line", "A\nxxBxx\nC\n", BLOCK, "B", "A\nxxBxx\nX\nC\n"),
            # an empty anchor is in every line: the first one is the anchor line
            ("add_code_after_line", "A\nB\n", BLOCK, "", "A\nX\nB\n"),
            ("add_code_after_two_lines", "A\nB\n", BLOCK, "", "A\nB\n\nX\nB\n"),
            # two anchor lines: only the first counts
            ("add_code_after_line", "A\nB1\nC\nB2\n", BLOCK, "B", "A\nB1\nX\nC\nB2\n"),
            ("add_code_after_two_lines", "B1\nB2\nB3\n", BLOCK, "B", "B1\nB2\n\nX\nB2\nB3\n"),
            # the anchor's own line end is part of the line
            ("add_code_after_line", "A\nB\nC\n", BLOCK, "B\n", "A\nB\nX\nC\n"),
            # carriage returns, alone or with a line feed, read as line feeds
            ("add_code_after_line", b"A\r\nB\rC\n", BLOCK, "B", "A\nB\nX\nC\n"),
            ("add_code_after_two_lines", b"A\r\nB\r\nC\r\n", BLOCK, "B", "A\nB\nC\n\nX\nC\n"),
            # characters and blanks come back as they were read
            ("add_code_after_line", "  é & ü  \nB\t \n", BLOCK, "B", "  é & ü  \nB\t \nX\n"),
            # a block of several lines goes in whole
            ("add_code_after_line", "A\nB\n", "\n1\n2\n\n3\n", "A", "A\n1\n2\n\n3\nB\n"),
        ]
        for name, before, block, target, after in cases:
            with self.subTest(name=name, before=before, target=target):
                self.check(name, before, block, target, after)

    def test_running_again_inserts_again(self):
        self.check("add_code_after_line", "A\nB\nC\n", BLOCK, "B", "A\nB\nX\nC\n")
        self.check("add_code_after_line", "A\nB\nX\nC\n", BLOCK, "B", "A\nB\nX\nX\nC\n")

    def test_anchor_spanning_two_lines_is_not_found(self):
        self.write(b"A\r\nB\r\n")
        for name in INSERTIONS:
            with self.subTest(name):
                _, printed = self.call(name, self.path, BLOCK, "A\nB")
                # The message is one print; the anchor's own line feed splits it.
                self.assertEqual(printed, ["Target line 'A", "B' not found in file. Code not added."])
                self.assertEqual(self.content(), b"A\r\nB\r\n")

    def test_missing_anchor_leaves_the_file_as_it_was(self):
        for before in [b"one\r\ntwo\r\n", b""]:
            self.write(before)
            for name in INSERTIONS:
                with self.subTest(name=name, before=before):
                    result, printed = self.call(name, self.path, BLOCK, "three ")
                    self.assertIsNone(result)
                    self.assertEqual(printed, ["Target line 'three ' not found in file. Code not added."])
                    self.assertEqual(self.content(), before)

    def test_errors_are_printed_not_raised(self):
        missing = os.path.join(self.folder, "nowhere", "index.html")
        self.write("A\r\nB\r\n")
        cases = [
            ("missing file", (missing, BLOCK, "B"),
             "An error occurred: [Errno 2] No such file or directory: %r" % missing),
            ("anchor not text", (self.path, BLOCK, 5),
             "An error occurred: 'in <string>' requires string as left operand, not int"),
            ("block not text", (self.path, 7, "B"),
             "An error occurred: write() argument must be str, not int"),
            ("undecodable file", (self.path, BLOCK, "B"), None),
        ]
        for label, args, message in cases:
            for name in INSERTIONS:
                with self.subTest(label=label, name=name):
                    before = b"A\r\n\xff\xfeB\r\n" if label == "undecodable file" else b"A\r\nB\r\n"
                    self.write(before)
                    result, printed = self.call(name, *args)
                    self.assertIsNone(result)
                    if message is None:
                        self.assertEqual(len(printed), 1)
                        self.assertTrue(printed[0].startswith("An error occurred: 'utf-8' codec can't decode"),
                                        printed)
                    else:
                        self.assertEqual(printed, [message])
                    # Nothing was written, not even in part.
                    self.assertEqual(self.content(), before)
                    self.assert_only_file()
                    self.assertFalse(os.path.exists(missing))

    def test_anchor_not_text_in_an_empty_file_is_simply_not_found(self):
        self.write(b"")
        _, printed = self.call("add_code_after_line", self.path, BLOCK, 5)
        self.assertEqual(printed, ["Target line '5' not found in file. Code not added."])

    def test_exit_and_interrupt_pass_through(self):
        class Path:
            def __init__(self, error):
                self.error = error

            def __fspath__(self):
                raise self.error

        for name in INSERTIONS:
            for error in (KeyboardInterrupt(), SystemExit(3)):
                with self.subTest(name=name, error=type(error).__name__):
                    self.assertIn("Add_strategy_Quorvex." + name,
                                  traceback_entries(lambda: self.call(name, Path(error), BLOCK, "B"), type(error)))
            with self.subTest(name=name, error="ValueError"):
                result, printed = self.call(name, Path(ValueError("no such page")), BLOCK, "B")
                self.assertIsNone(result)
                self.assertEqual(printed, ["An error occurred: no such page"])

    def test_rewrite_keeps_permissions_and_links(self):
        self.write("A\nB\n")
        os.chmod(self.path, 0o640)
        link = os.path.join(self.folder, "link.txt")
        os.symlink(self.path, link)
        _, printed = self.call("add_code_after_line", link, BLOCK, "A")
        self.assertEqual(printed, [])
        self.assertTrue(os.path.islink(link))
        self.assertEqual(self.content(), support.platform_bytes("A\nX\nB\n"))
        self.assertEqual(stat.S_IMODE(os.stat(self.path).st_mode), 0o640)
        self.assertEqual(sorted(os.listdir(self.folder)), ["link.txt", "page.txt"])

    def test_path_like_and_bytes_paths(self):
        import pathlib
        for path in (pathlib.Path(self.path), os.fsencode(self.path)):
            with self.subTest(path=path):
                self.write("A\nB\n")
                _, printed = self.call("add_code_after_line", path, BLOCK, "A")
                self.assertEqual(printed, [])
                self.assertEqual(self.content(), support.platform_bytes("A\nX\nB\n"))
                self.assert_only_file()


class RemovalTest(FileCase):
    def check(self, name, before, markers, after):
        self.write(before)
        result, printed = self.call(name, self.path, markers)
        self.assertIsNone(result)
        self.assertEqual(printed, [])
        self.assertEqual(self.content(), support.platform_bytes(after))
        self.assert_only_file()

    def test_page_blocks(self):
        m = ['id="m"']
        cases = [
            ("one block",
             'top\n<div id="m">\ninside\n</div>\nbottom\n', m, "top\nbottom\n"),
            ("nested pair keeps the block open",
             'top\n<div id="m">\n  <div>\n  </div>\n</div>\nbottom\n', m, "top\nbottom\n"),
            ("open and close on the marker line",
             'top\n<div id="m"></div>\nnext\n</div>\n', m, "top\nnext\n</div>\n"),
            ("extra closing ends the block below zero",
             'a\n<div id="m">\nx</div></div>\nb\n</div>\n', m, "a\nb\n</div>\n"),
            ("block runs to the end",
             'a\n<div id="m">\n<div>\nx\n', m, "a\n"),
            ("marker line without a tag is a block of one line",
             'a\nid="m"\nb\n', m, "a\nb\n"),
            ("two blocks",
             'a\n<div id="m">\n</div>\nb\n<div id="m">\n</div>\nc\n', m, "a\nb\nc\n"),
            ("marker inside an open block counts afresh",
             '<div id="m">\n<div>\n<div id="m">\n</div>\nafter\n', m, "after\n"),
            ("longer tag names count as openings",
             '<div id="m">\n<divider>\n</div>\n</div>\nafter\n', m, "after\n"),
            ("any of several markers",
             'a\n<div class="q">\n</div>\nb\n', ["nothing", 'class="q"'], "a\nb\n"),
            ("markers are case-sensitive",
             'a\n<div ID="m">\n</div>\n', m, 'a\n<div ID="m">\n</div>\n'),
            ("no markers drops nothing",
             b"a\r\n<div>\r\n</div>\r\n", [], "a\n<div>\n</div>\n"),
        ]
        for label, before, markers, after in cases:
            with self.subTest(label):
                self.check("delete_blocks_from_html_file", before, markers, after)

    def test_script_blocks(self):
        m = ("mark",)
        cases = [
            ("branches inside a function",
             "keep\nfunction mark() {\n  if (a) {\n  } else {\n  }\n}\nafter\n", m, "keep\nafter\n"),
            ("braces in strings and comments count",
             "mark {\n  s = '}'; // {\nnext }\nkept\n", m, "kept\n"),
            ("marker line without braces",
             "x\nmark();\ny\n", m, "x\ny\n"),
            ("unclosed block runs to the end",
             "x\nmark {\n{\n}\n", m, "x\n"),
            # markers are taken afresh from `start_markers` for every line:
            # a one-shot iterator is spent on the first line
            ("a one-shot iterator of markers",
             "x\nmark {\n}\n", (s for s in ["mark"]), "x\nmark {\n}\n"),
        ]
        for label, before, markers, after in cases:
            with self.subTest(label):
                self.check("delete_blocks_from_js_file", before, markers, after)

    def test_errors_reach_the_caller(self):
        missing = os.path.join(self.folder, "missing.js")
        for name in ("delete_blocks_from_html_file", "delete_blocks_from_js_file"):
            with self.subTest(name=name, case="missing file"):
                self.assertIn("Add_strategy_Quorvex." + name,
                              traceback_entries(lambda: self.call(name, missing, ["x"]), FileNotFoundError))
                self.assertFalse(os.path.exists(missing))
            with self.subTest(name=name, case="marker not text"):
                self.write(b"a\r\nb\r\n")
                with self.assertRaises(TypeError):
                    self.call(name, self.path, [3])
                self.assertEqual(self.content(), b"a\r\nb\r\n")
            with self.subTest(name=name, case="markers not a sequence"):
                with self.assertRaises(TypeError):
                    self.call(name, self.path, 3)
                self.assertEqual(self.content(), b"a\r\nb\r\n")
                self.assert_only_file()


class NamespaceTest(unittest.TestCase):
    def test_names_in_order(self):
        names = [n for n in vars(installer) if not (n.startswith("__") and n.endswith("__"))]
        self.assertEqual(names, [
            "os", "sys",
            "add_code_after_line", "add_code_after_two_lines", "add_code_after_three_lines",
            "delete_blocks_from_html_file", "delete_blocks_from_js_file",
            "code1", "code2", "code3", "code4",
            "base_path", "file_path_html", "file_path_js"])
        self.assertIs(installer.sys, sys)
        self.assertIs(installer.os.path, os.path)
        self.assertIsNone(installer.__doc__)

    def test_texts(self):
        for name, expected in zip(("code1", "code2", "code3", "code4"), support.CODES):
            with self.subTest(name):
                self.assertEqual(getattr(installer, name).split("\n"), expected.split("\n"))
                self.assertIs(type(getattr(installer, name)), str)
        self.assertIn('<option value="DC">Dozens & Columns</option>', installer.code2)

    def test_operations(self):
        docs = {"delete_blocks_from_html_file": support.HTML_DOC, "delete_blocks_from_js_file": support.JS_DOC}
        for name in INSERTIONS + tuple(docs):
            with self.subTest(name):
                op = getattr(installer, name)
                self.assertEqual(type(op).__name__, "builtin_function_or_method")
                self.assertIsNone(op.__self__)
                self.assertEqual(op.__module__, "Add_strategy_Quorvex")
                self.assertEqual(op.__name__, name)
                self.assertEqual(op.__doc__, docs.get(name))

    def test_call_form(self):
        op = installer.add_code_after_two_lines
        refused = [
            ((1, 2, 3, 4), {}, "add_code_after_two_lines() takes exactly 3 positional arguments (4 given)"),
            ((1,), {}, "add_code_after_two_lines() takes exactly 3 positional arguments (1 given)"),
            ((1,), {"target_line": 3}, "add_code_after_two_lines() takes exactly 3 positional arguments (1 given)"),
            ((1, 2, 3), {"colour": 4}, "add_code_after_two_lines() got an unexpected keyword argument 'colour'"),
            ((1, 2), {"target_line": 3, "file_path": 4},
             "add_code_after_two_lines() got multiple values for keyword argument 'file_path'"),
        ]
        for args, kwargs, message in refused:
            with self.subTest(args=args, kwargs=kwargs):
                with self.assertRaises(TypeError) as caught:
                    operator.call(op, *args, **kwargs)
                self.assertEqual(str(caught.exception), message)
        with self.assertRaises(TypeError) as caught:
            operator.call(installer.delete_blocks_from_js_file, "x")
        self.assertEqual(str(caught.exception),
                         "delete_blocks_from_js_file() takes exactly 2 positional arguments (1 given)")

    def test_parameters_by_name(self):
        folder = temporary_folder(self)
        path = os.path.join(folder, "f.js")
        with open(path, "w") as f:
            f.write("a\nmark {\n}\nb\n")
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            installer.add_code_after_line(path, target_line="a", code_to_add="\nX\n")
            installer.delete_blocks_from_js_file(start_markers=["mark"], file_path=path)
        self.assertEqual(out.getvalue(), "")
        self.assertEqual(support.read_bytes(path), support.platform_bytes("a\nX\nb\n"))


if __name__ == "__main__":
    unittest.main()
