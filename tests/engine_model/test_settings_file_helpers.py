"""The settings file: reading it and taking the strategy's three values."""
import builtins
import gc
import json
import operator
import os
import sys
import unittest
import warnings

from tests.support import qv_support  # noqa: F401
import Quorvex
from tests.support import strategy_tables as st
from tests.support.folders import temporary_folder


def files_left_open(call):
    """Runs call() and gives the ResourceWarnings of the files it left open.
    A file's finalizer warns when the file is dropped unclosed, but a warning
    raised in a finalizer is only printed, never raised to the caller: turned
    into an error, it reaches sys.unraisablehook, which collects it here."""
    caught = []
    saved = sys.unraisablehook
    sys.unraisablehook = lambda unraisable: caught.append(unraisable.exc_value)
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("error", ResourceWarning)
            try:
                call()
            except Exception as e:
                e.__traceback__ = None  # its frames must not keep a file alive
            gc.collect()
    finally:
        sys.unraisablehook = saved
    return [e for e in caught if isinstance(e, ResourceWarning)]


class NeverClosed:
    """A file whose close() and `with` block do nothing: dropped, the file
    underneath is left open."""

    def __init__(self, file):
        self._file = file

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False

    def close(self):
        pass

    def __getattr__(self, name):
        return getattr(self._file, name)


class SettingsFile(unittest.TestCase):
    def setUp(self):
        self.path = os.path.join(temporary_folder(self, "settings-file-"), "form_data.txt")

    def write(self, content, mode="w"):
        with open(self.path, mode) as f:
            f.write(content)

    def test_empty_file_is_none(self):
        self.write("")
        self.assertIsNone(Quorvex.read_data_from_file(self.path))

    def test_empty_file_is_not_opened(self):
        self.write("")
        opened = []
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
        self.write("{")
        self.assertEqual(files_left_open(lambda: Quorvex.read_data_from_file(self.path)), [])

    def test_a_file_left_open_is_found(self):
        # The check above against an open whose files never close: the
        # engine's read must then be found leaving the file open.
        self.write("{")
        real_open = builtins.open
        builtins.open = lambda *a, **k: NeverClosed(real_open(*a, **k))
        try:
            left = files_left_open(lambda: Quorvex.read_data_from_file(self.path))
        finally:
            builtins.open = real_open
        self.assertEqual(len(left), 1, left)
        self.assertIn(self.path, str(left[0]))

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
