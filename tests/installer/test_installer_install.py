"""The install made by importing Add_strategy_Quorvex, each in a new
interpreter, on copies of the sample page and script."""

import os
import shutil
import unittest

from tests.support import installer_support as support

IMPORT = "import Add_strategy_Quorvex"


def installed_notice(path):
    return "Quorvex is already installed in '%s'. Code not added." % path


class InstallTest(unittest.TestCase):
    def setUp(self):
        self.expected_html, self.expected_js = support.installed_sample()

    def files(self, folder):
        return (support.read_bytes(os.path.join(folder, "index.html")),
                support.read_bytes(os.path.join(folder, "scripts.js")))

    def install(self, folder, code=IMPORT, path_dir=None):
        done = support.run_python(code, path_dir or folder)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.splitlines()

    def test_install_beside_the_module(self):
        folder = support.page_folder(self, with_module=True)
        printed = self.install(folder)
        self.assertEqual(printed, [])
        html, js = self.files(folder)
        self.assertEqual(html, support.platform_bytes(self.expected_html))
        self.assertEqual(js, support.platform_bytes(self.expected_js))
        self.assertEqual(sorted(os.listdir(folder))[1:], ["index.html", "scripts.js"])

    def test_namespace_paths(self):
        folder = support.page_folder(self, with_module=True)
        printed = self.install(folder, IMPORT + "\n"
                               "m = Add_strategy_Quorvex\n"
                               "print(m.base_path); print(m.file_path_html); print(m.file_path_js)")
        self.assertEqual(printed, [folder, os.path.join(folder, "index.html"), os.path.join(folder, "scripts.js")])

    def test_second_process_changes_nothing(self):
        folder = support.page_folder(self, with_module=True)
        self.install(folder)
        first = self.files(folder)
        printed = self.install(folder)
        self.assertEqual(self.files(folder), first)
        html_path, js_path = os.path.join(folder, "index.html"), os.path.join(folder, "scripts.js")
        self.assertEqual(printed, [installed_notice(html_path), installed_notice(html_path),
                                   installed_notice(js_path), installed_notice(js_path)])

    def test_each_block_is_checked_on_its_own(self):
        # The page was installed earlier, the script came back as shipped:
        # only the script gets its blocks.
        folder = support.page_folder(self, with_module=True)
        self.install(folder)
        shutil.copy(os.path.join(support.SAMPLE_DIR, "scripts.js"), folder)
        printed = self.install(folder)
        html_path = os.path.join(folder, "index.html")
        self.assertEqual(printed, [installed_notice(html_path), installed_notice(html_path)])
        self.assertEqual(self.files(folder), (support.platform_bytes(self.expected_html),
                                              support.platform_bytes(self.expected_js)))

    def test_packaged_folder_wins(self):
        beside = support.page_folder(self, with_module=True)
        unpacked = support.page_folder(self)
        untouched = self.files(beside)
        printed = self.install(beside, "import sys; sys._MEIPASS = %r\n%s\n"
                               "print(Add_strategy_Quorvex.base_path)" % (unpacked, IMPORT))
        self.assertEqual(printed, [unpacked])
        self.assertEqual(self.files(beside), untouched)
        self.assertEqual(self.files(unpacked), (support.platform_bytes(self.expected_html),
                                                support.platform_bytes(self.expected_js)))

    def test_missing_file_leaves_the_other_installed(self):
        for missing in ("index.html", "scripts.js"):
            with self.subTest(missing=missing):
                present = "scripts.js" if missing == "index.html" else "index.html"
                folder = support.page_folder(self, files=(present,), with_module=True)
                printed = self.install(folder)
                gone = os.path.join(folder, missing)
                error = "An error occurred: [Errno 2] No such file or directory: %r" % gone
                self.assertEqual(printed, [error, error])
                self.assertFalse(os.path.exists(gone))
                expected = self.expected_js if present == "scripts.js" else self.expected_html
                self.assertEqual(support.read_bytes(os.path.join(folder, present)),
                                 support.platform_bytes(expected))

    def test_missing_anchor_leaves_the_other_insertions(self):
        folder = support.page_folder(self, with_module=True)
        page = os.path.join(folder, "index.html")
        shipped = support.sample("index.html")
        with open(page, "w") as f:
            f.write(shipped.replace(support.VESTREL_ANCHOR, support.VESTREL_ANCHOR.rstrip()))
        printed = self.install(folder)
        self.assertEqual(printed, ["Target line '%s' not found in file. Code not added." % support.VESTREL_ANCHOR])
        # The selectors still went in, after the other strategy's input.
        expected = self.expected_html.replace(support.VESTREL_ANCHOR + support.CODE1,
                                              support.VESTREL_ANCHOR.rstrip() + "\n")
        self.assertEqual(support.read_bytes(page), support.platform_bytes(expected))
        self.assertEqual(self.files(folder)[1], support.platform_bytes(self.expected_js))

    def test_carriage_return_line_ends(self):
        folder = support.page_folder(self, with_module=True)
        for name in ("index.html", "scripts.js"):
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                data = f.read()
            with open(path, "wb") as f:
                f.write(data.replace(b"\n", b"\r\n"))
        self.install(folder)
        self.assertEqual(self.files(folder), (support.platform_bytes(self.expected_html),
                                              support.platform_bytes(self.expected_js)))

    def test_second_import_in_one_process(self):
        folder = support.page_folder(self, with_module=True)
        printed = self.install(folder, IMPORT + "\n"
                               "import sys\n"
                               "first = sys.modules.pop('Add_strategy_Quorvex')\n"
                               "import Add_strategy_Quorvex as again\n"
                               "print(again is first)")
        self.assertEqual(printed, ["True"])
        self.assertEqual(self.files(folder), (support.platform_bytes(self.expected_html),
                                              support.platform_bytes(self.expected_js)))

    def test_failed_load_can_be_retried(self):
        # A packaged folder that is not a path fails the load; nothing of the
        # module stays behind and a later import starts over.
        folder = support.page_folder(self, with_module=True)
        printed = self.install(folder, "import sys, traceback\n"
                               "sys._MEIPASS = 5\n"
                               "try:\n"
                               "    " + IMPORT + "\n"
                               "except TypeError as error:\n"
                               "    print(type(error).__name__)\n"
                               "    print('init Add_strategy_Quorvex' in [f.name for f in traceback.extract_tb(error.__traceback__)])\n"
                               "print('Add_strategy_Quorvex' in sys.modules)\n"
                               "del sys._MEIPASS\n" + IMPORT + "\n"
                               "print(Add_strategy_Quorvex.base_path)")
        self.assertEqual(printed, ["TypeError", "True", "False", folder])
        self.assertEqual(self.files(folder), (support.platform_bytes(self.expected_html),
                                              support.platform_bytes(self.expected_js)))


if __name__ == "__main__":
    unittest.main()
