"""The settings file: reading it and taking the strategy's three values."""
import json
import operator
import os
import tempfile
import unittest

from tests.support import qv_support  # noqa: F401
import Quorvex
from tests.support import strategy_tables as st


class SettingsFile(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.dir.name, "form_data.txt")

    def tearDown(self):
        self.dir.cleanup()

    def write(self, content, mode="w"):
        with open(self.path, mode) as f:
            f.write(content)

    def test_empty_file_is_none(self):
        self.write("")
        self.assertIsNone(Quorvex.read_data_from_file(self.path))

    def test_empty_file_is_not_opened(self):
        self.write("")
        opened = []
        import builtins
        real_open = builtins.open
        builtins.open = lambda *a, **k: opened.append(a) or real_open(*a, **k)
        try:
            Quorvex.read_data_from_file(self.path)
        finally:
            builtins.open = real_open
        self.assertEqual(opened, [])

    def test_values(self):
        settings = {"Quorvex_prog": st.SCALED_B, "wait": "12", "Quorvex_type": "DC", "other": 5}
        self.write(json.dumps(settings))
        data = Quorvex.read_data_from_file(self.path)
        self.assertEqual(data, settings)
        self.assertEqual(Quorvex.process_data(data), (st.SCALED_B, "12", "DC"))
        self.write("{}")
        self.assertEqual(Quorvex.process_data(Quorvex.read_data_from_file(self.path)), (None, None, None))

    def test_other_json_values_are_read_as_they_are(self):
        self.write("[1, 2]")
        self.assertEqual(Quorvex.read_data_from_file(self.path), [1, 2])
        with self.assertRaises(AttributeError):
            operator.call(Quorvex.process_data, [1, 2])

    def test_parse_errors(self):
        for content in ("\n", "   ", "{", '{"a": 1} {"b": 2}'):
            with self.subTest(content=content):
                self.write(content)
                with self.assertRaises(json.JSONDecodeError):
                    operator.call(Quorvex.read_data_from_file, self.path)

    def test_file_is_closed_when_parsing_fails(self):
        import gc
        import warnings
        self.write("{")
        with warnings.catch_warnings():
            warnings.simplefilter("error", ResourceWarning)
            try:
                Quorvex.read_data_from_file(self.path)
            except json.JSONDecodeError as e:
                e.__traceback__ = None
            gc.collect()

    def test_missing_file(self):
        with self.assertRaises(FileNotFoundError) as cm:
            operator.call(Quorvex.read_data_from_file, self.path)
        self.assertEqual(cm.exception.filename, self.path)
        self.assertFalse(os.path.exists(self.path))

    def test_stat_and_json_are_looked_up_when_used(self):
        self.write('{"wait": 3}')
        original = Quorvex.json
        Quorvex.json = type("J", (), {"load": staticmethod(lambda f: {"read": f.read()})})
        try:
            self.assertEqual(Quorvex.read_data_from_file(self.path), {"read": '{"wait": 3}'})
        finally:
            Quorvex.json = original

    def test_process_data_uses_the_mapping_get(self):
        class Form(dict):
            def get(self, key, default=None):
                return "got " + key
        self.assertEqual(Quorvex.process_data(Form()), ("got Quorvex_prog", "got wait", "got Quorvex_type"))


if __name__ == "__main__":
    unittest.main()
