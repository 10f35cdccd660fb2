"""Where a live run takes its strategy settings from: the settings file in
the user's application-data folder (read, emptied, read again while empty)
or the caller's list."""
import json
import os
import signal
import subprocess
import time
import unittest

from tests.support import live_runner as lt
from tests.support import qv_support
import Quorvex
from tests.support import strategy_tables as st


Stop = lt.Stop


class SettingsFile(lt.SettingsFileCase):
    def test_settings_taken_and_file_emptied(self):
        self.write({"Quorvex_prog": st.FIBONACCI, "wait": "8", "Quorvex_type": "DC", "balance": 250})
        played = self.play()
        self.assertIsInstance(played.error, Stop)
        self.assertEqual(self.size(), 0)
        scan = played.of("scan_n_numbers_DC")
        self.assertEqual(len(scan), 1)
        self.assertEqual(repr(scan[0][1][6]), "8")
        self.assertIn(("fibonacci", (0,), {}), played.calls)  # the Fibonacci stake

    def test_wait_conversion(self):
        for wait, window in [("12", 12), (" 7 ", 7), (12.7, 12), (5, 5), (True, 1)]:
            with self.subTest(wait=wait):
                self.write({"Quorvex_prog": st.SCALED_B, "wait": wait, "Quorvex_type": "DC"})
                played = self.play()
                self.assertIsInstance(played.error, Stop)
                self.assertEqual(repr(played.of("scan_n_numbers_DC")[0][1][6]), repr(window))

    def test_only_exact_dc_plays_dozens_and_columns(self):
        for type_ in ["dc", "Sections", None, "DC "]:
            with self.subTest(type_=type_):
                self.write({"Quorvex_prog": st.SCALED_A, "wait": 3, "Quorvex_type": type_})
                played = self.play()
                self.assertIsInstance(played.error, Stop)
                self.assertEqual([c[0] for c in played.calls if c[0].startswith("scan_")], ["scan_n_sections"])

    def test_number_zero_like_values_read_the_file(self):
        for number in [0, 0.0, False]:
            with self.subTest(number=number):
                self.write({"Quorvex_prog": st.SCALED_A, "wait": 3, "Quorvex_type": "DC"})
                played = self.play(number=number)
                self.assertIsInstance(played.error, Stop)
                self.assertEqual(self.size(), 0)

    def test_settings_from_the_caller_touch_no_file(self):
        played = self.play(number=[st.SCALED_B, 6, "DC"])
        self.assertIsInstance(played.error, Stop)
        self.assertEqual(repr(played.of("scan_n_numbers_DC")[0][1][6]), "6")
        self.assertFalse(os.path.exists(self.folder))

    def test_missing_file(self):
        played = self.play()
        self.assertIsInstance(played.error, FileNotFoundError)
        self.assertTrue(os.path.isdir(self.folder))
        self.assertFalse(os.path.exists(self.file))
        self.assertEqual(played.calls, [])

    def test_unreadable_content(self):
        # A line break is not an empty file: it fails to parse, before the
        # file is emptied; a list parses but holds no settings.
        for content, error, size in [("\n", json.JSONDecodeError, 1), ("[1, 2]", AttributeError, 0)]:
            with self.subTest(content=content):
                self.write(content)
                played = self.play()
                self.assertIsInstance(played.error, error)
                self.assertEqual(self.size(), size)
                self.assertEqual(played.calls, [])

    def test_empty_file_read_until_written(self):
        self.write("")
        reads = []
        real = Quorvex.read_data_from_file

        def reading(path):
            reads.append(os.path.getsize(path))
            if len(reads) == 3:  # Rulvanta writes while start-up waits
                self.write({"Quorvex_prog": st.SCALED_C, "wait": "4", "Quorvex_type": "DC"})
            return real(path)

        Quorvex.read_data_from_file = reading
        played = self.play()
        self.assertIsInstance(played.error, Stop)
        self.assertEqual(len(reads), 3)
        self.assertGreater(self.size(), 0)  # emptied only once, before the settings came
        self.assertEqual(repr(played.of("scan_n_numbers_DC")[0][1][6]), "4")

    def test_waiting_for_settings_can_be_interrupted(self):
        self.write("")
        code = ("import sys, Quorvex\n"
                "print('waiting', flush=True)\n"
                "try:\n"
                "    Quorvex.Quorvex_Strategy('c', 't', 'EUR', 1, 100, 20, 50, 0, 'a@b', 'v', False)\n"
                "except KeyboardInterrupt:\n"
                "    print('interrupted', flush=True)\n")
        env = dict(os.environ, PYTHONPATH=os.pathsep.join([qv_support.MODULE_DIR, qv_support.FAKES_DIR]))
        proc = subprocess.Popen([qv_support.PYTHON, "-c", code], stdout=subprocess.PIPE, text=True, env=env)
        try:
            self.assertEqual(proc.stdout.readline().strip(), "waiting")
            time.sleep(0.3)
            proc.send_signal(signal.SIGINT)
            out, _ = proc.communicate(timeout=30)
        finally:
            proc.kill()
            proc.wait()
        self.assertEqual(out.strip(), "interrupted")
        self.assertEqual(self.size(), 0)

    def test_app_data_unset(self):
        del os.environ["APPDATA"]
        played = self.play()
        self.assertIsInstance(played.error, KeyError)
        self.assertEqual(played.calls, [])


if __name__ == "__main__":
    unittest.main()
