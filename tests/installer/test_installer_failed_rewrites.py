"""A failing page or script rewrite leaves the file as it was: an insertion
that cannot be written reports and keeps the page, a page rewritten in place
is never left cut short, a removal that cannot be written raises."""
import contextlib
import importlib.util
import io
import os
import unittest

from tests.support import qv_support  # noqa: F401  (puts the built modules on the path)
from tests.support import installer_support as support


@unittest.skipUnless(importlib.util.find_spec("Add_strategy_Quorvex"), "the installer is not built")
class FailedRewrites(unittest.TestCase):
    PAGE = 'a\n<option value="Vestrel">Vestrel</option> \n<div id="x">\n</div>\nz\n'

    def setUp(self):
        self.folder = support.page_folder(self, files=())
        self.path = os.path.join(self.folder, "index.html")
        with open(self.path, "w") as f:
            f.write(self.PAGE)
        self.installer = support.load_installer()

    def assert_untouched(self):
        with open(self.path) as f:
            self.assertEqual(f.read(), self.PAGE)
        self.assertEqual([n for n in os.listdir(self.folder) if not n.startswith("ppp")], ["index.html"])

    def test_an_insertion_that_cannot_be_written_reports_and_keeps_the_page(self):
        # The block cannot be encoded: the write fails part way.
        printed = io.StringIO()
        with contextlib.redirect_stdout(printed):
            self.installer.add_code_after_line(self.path, "\nX\ud800\n", '<option value="Vestrel">Vestrel</option> ')
        self.assertIn("An error occurred: ", printed.getvalue())
        self.assert_untouched()

    def test_a_page_rewritten_in_place_is_never_left_cut_short(self):
        # With a name this long no temporary file fits beside the page, and
        # the page is rewritten in place; a failing write must not have
        # emptied it first. The reports are those of the ordinary rewrite.
        long_path = os.path.join(self.folder, "p" * 250 + ".html")
        anchor = '<option value="Vestrel">Vestrel</option> '
        for block in ("\nX\ud800\n", 5):
            reports = []
            for path in (self.path, long_path):
                with open(path, "w") as f:
                    f.write(self.PAGE)
                printed = io.StringIO()
                with contextlib.redirect_stdout(printed):
                    self.installer.add_code_after_line(path, block, anchor)
                reports.append(printed.getvalue())
                with open(path) as f:
                    self.assertEqual(f.read(), self.PAGE, (path[-12:], block))
            self.assertIn("An error occurred: ", reports[0])
            self.assertEqual(reports[0], reports[1])
        self.installer.add_code_after_line(long_path, "\nX\n", anchor)
        with open(long_path) as f:
            self.assertEqual(f.read(), self.PAGE.replace(anchor + "\n", anchor + "\nX\n"))

    def test_a_removal_that_cannot_be_written_raises_and_keeps_the_page(self):
        for markers in (['id="x"', 5], None):
            with self.subTest(markers=markers):
                with self.assertRaises(TypeError):
                    self.installer.delete_blocks_from_html_file(self.path, markers)
                self.assert_untouched()


if __name__ == "__main__":
    unittest.main()
