"""Closing the installer's files when the work on them failed: the first
error wins and the close error is chained to it as its __context__, as a
with-block chains an error raised while another is handled."""

import builtins
import contextlib
import io
import operator
import os
import unittest

from tests.support import installer_support as support

installer = support.load_installer()


class CloseFails:
    """A real text file whose close() raises after closing it; `fail` names
    the other method that raises first, if any."""

    def __init__(self, file, fail=None):
        self._file = file
        self._fail = fail

    def __getattr__(self, name):
        attr = getattr(self._file, name)
        if name == self._fail:
            def failing(*args, **kwargs):
                raise ValueError("%s failed" % name)
            return failing
        return attr

    def close(self):
        self._file.close()
        raise OSError("close failed")


class CloseErrors(unittest.TestCase):
    def setUp(self):
        folder = support.page_folder(self, files=())
        self.path = os.path.join(folder, "page.html")
        with open(self.path, "w") as f:
            f.write('<div id="x">\n</div>\nkept\n')

    @contextlib.contextmanager
    def files(self, make):
        """The interpreter's open() gives make(real file) while it runs."""
        real_open = builtins.open
        builtins.open = lambda *args, **kwargs: make(real_open(*args, **kwargs))
        try:
            yield
        finally:
            builtins.open = real_open

    def test_the_first_error_wins_with_the_close_error_chained(self):
        # readlines() fails on reading, writelines() on the rewrite; only the
        # file that fails is made to fail its close too.
        for fail, mode in [("readlines", "r"), ("writelines", "w")]:
            with self.subTest(fail=fail):
                faulty = lambda f: CloseFails(f, fail) if f.mode == mode else f  # noqa: E731
                with self.files(faulty), self.assertRaises(ValueError) as caught:
                    operator.call(installer.delete_blocks_from_html_file, self.path, ['<div id="x">'])
                self.assertEqual(str(caught.exception), "%s failed" % fail)
                context = caught.exception.__context__
                self.assertIsInstance(context, OSError)
                self.assertEqual(str(context), "close failed")
                # The page keeps its content and no temporary file is left.
                with open(self.path) as f:
                    self.assertEqual(f.read(), '<div id="x">\n</div>\nkept\n')
                self.assertEqual(os.listdir(os.path.dirname(self.path)), ["page.html"])

    def test_a_close_error_alone_is_the_error(self):
        with self.files(lambda f: CloseFails(f) if f.mode == "r" else f), self.assertRaises(OSError) as caught:
            operator.call(installer.delete_blocks_from_html_file, self.path, ['<div id="x">'])
        self.assertEqual(str(caught.exception), "close failed")
        self.assertIsNone(caught.exception.__context__)

    def test_an_insertion_reports_the_first_error(self):
        out = io.StringIO()
        with self.files(lambda f: CloseFails(f, "readlines")), contextlib.redirect_stdout(out):
            self.assertIsNone(operator.call(installer.add_code_after_line, self.path, "new\n", "kept"))
        self.assertEqual(out.getvalue(), "An error occurred: readlines failed\n")

    def test_an_earlier_context_of_the_first_error_is_kept(self):
        earlier = KeyError("earlier")

        class ReadFails(CloseFails):
            def readlines(self):
                try:
                    raise earlier
                except KeyError:
                    raise ValueError("readlines failed")

        with self.files(ReadFails), self.assertRaises(ValueError) as caught:
            operator.call(installer.delete_blocks_from_html_file, self.path, ['<div id="x">'])
        close_error = caught.exception.__context__
        self.assertEqual(str(close_error), "close failed")
        self.assertIs(close_error.__context__, earlier)


if __name__ == "__main__":
    unittest.main()
