"""Bad input that would end a run is refused at once, before the table is
touched (and, for the base unit, before the settings file is consumed);
a failing page or script rewrite leaves the file as it was."""
import json
import os
import random
import sys
import tempfile
import unittest

import harden_support as hs

Q = hs.Quorvex
SCRIPT = hs.SCRIPT


def play(settings, **amounts):
    SCRIPT.reset(random.Random(1), budget=3000, logging=True)
    out, sys.stdout = sys.stdout, hs._Discard()
    try:
        Q.Quorvex_Strategy(*hs.strategy_args(settings, **amounts))
        return None
    except Exception as e:
        e.__traceback__ = None
        return e
    finally:
        sys.stdout = out


class LiveRunInput(unittest.TestCase):
    def test_refused_before_any_host_call(self):
        cases = [
            # Under an unknown option the dozens and columns never stake and
            # the run would never end; the sections fail at their first stake.
            (["Foo", 2, "DC"], {}, ValueError, "prog_option"),
            (["Foo", 2, "Sections"], {}, ValueError, "prog_option"),
            ([None, 2, "DC"], {}, ValueError, "prog_option"),
            (["fibonacci", 2, "DC"], {}, ValueError, "prog_option"),
            # A window that is no whole number fails in the scan, after clicks.
            (["Fibonacci", 2.5, "DC"], {}, TypeError, "scan_times"),
            # No stake moves the balance with a base unit of 0; a negative one
            # turns losses into gains.
            (["Fibonacci", 2, "DC"], {"base_unit": 0}, ValueError, "base_unit"),
            (["Fibonacci", 2, "DC"], {"base_unit": -1}, ValueError, "base_unit"),
            (["Fibonacci", 2, "DC"], {"base_unit": float("nan")}, ValueError, "base_unit"),
            (["Fibonacci", 2, "DC"], {"base_unit": float("inf")}, ValueError, "base_unit"),
            (["Fibonacci", 2, "DC"], {"base_unit": "x"}, TypeError, None),
        ]
        for settings, amounts, kind, word in cases:
            with self.subTest(settings=settings, amounts=amounts):
                error = play(settings, **amounts)
                self.assertIsInstance(error, kind)
                if word:
                    self.assertIn(word, str(error))
                self.assertEqual(SCRIPT.log, [])

    def test_good_settings_still_play(self):
        for settings, amounts in ((["Scaled Progression C", 2, "DC"], {"base_unit": 0.5}),
                                  (["Fibonacci", True, "Sections"], {}),
                                  (["Scaled Progression A", 3, "DC"], {"base_unit": 2})):
            with self.subTest(settings=settings):
                self.assertIsNone(play(settings, **amounts))
                self.assertIn("send_email", [entry[0] for entry in SCRIPT.log])

    def test_a_bad_base_unit_leaves_the_settings_file_for_the_next_run(self):
        appdata = tempfile.mkdtemp(prefix="qv-appdata-")
        folder = os.path.join(appdata, "Brisklot_Roulette")
        os.makedirs(folder)
        path = os.path.join(folder, "form_data.txt")
        text = json.dumps({"Quorvex_prog": "Fibonacci", "wait": "2", "Quorvex_type": "DC"})
        with open(path, "w") as f:
            f.write(text)
        old = os.environ.get("APPDATA")
        os.environ["APPDATA"] = appdata
        try:
            args = list(hs.strategy_args([], base_unit=0))
            args[7] = 0  # settings from the file
            SCRIPT.reset(random.Random(1), budget=3000, logging=True)
            with self.assertRaises(ValueError):
                Q.Quorvex_Strategy(*args)
            with open(path) as f:
                self.assertEqual(f.read(), text)
            self.assertEqual(SCRIPT.log, [])
        finally:
            if old is None:
                del os.environ["APPDATA"]
            else:
                os.environ["APPDATA"] = old


@unittest.skipUnless(hs.importlib_find("Add_strategy_Quorvex"), "the installer is not built")
class FailedRewrites(unittest.TestCase):
    PAGE = 'a\n<option value="Vestrel">Vestrel</option> \n<div id="x">\n</div>\nz\n'

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="qv-pages-")
        self.path = os.path.join(self.folder, "index.html")
        with open(self.path, "w") as f:
            f.write(self.PAGE)
        self.installer = hs.installer_module(self.folder)

    def assert_untouched(self):
        with open(self.path) as f:
            self.assertEqual(f.read(), self.PAGE)
        self.assertEqual([n for n in os.listdir(self.folder) if not n.startswith("ppp")], ["index.html"])

    def test_an_insertion_that_cannot_be_written_reports_and_keeps_the_page(self):
        # The block cannot be encoded: the write fails part way.
        out, sys.stdout = sys.stdout, Capture()
        try:
            self.installer.add_code_after_line(self.path, "\nX\ud800\n", '<option value="Vestrel">Vestrel</option> ')
            printed = sys.stdout.text
        finally:
            sys.stdout = out
        self.assertIn("An error occurred: ", printed)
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
                out, sys.stdout = sys.stdout, Capture()
                try:
                    self.installer.add_code_after_line(path, block, anchor)
                    reports.append(sys.stdout.text)
                finally:
                    sys.stdout = out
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


class Capture:
    def __init__(self):
        self.text = ""

    def write(self, s):
        self.text += s
        return len(s)

    def flush(self):
        pass


if __name__ == "__main__":
    unittest.main()
