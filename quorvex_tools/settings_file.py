"""The settings file Rulvanta hands a run's strategy settings over in: its
keys, read and checked as the flags are, and written as Rulvanta writes it
(the one writer of the file)."""
import json
import os
import tempfile

from . import cli, run_settings, whole_file
from .engine_contract import PROGRESSIONS, SETTINGS_FILE, SETTINGS_FOLDER, TYPES, settings_path, trigger_window

# The keys the engine reads: the names of the page's fields.
TYPE_KEY = "Quorvex_type"
PROG_KEY = "Quorvex_prog"
WINDOW_KEY = "wait"


def read_settings_file(path, flag="--appdata"):
    """(type, prog, window) of a settings file, checked as the flags are; None
    when the file is empty (the engine waits for it)."""
    where = "a folder whose %s/%s " % (SETTINGS_FOLDER, SETTINGS_FILE)
    if not os.path.isfile(path):
        raise cli.UsageError(flag, where + "exists", os.path.dirname(os.path.dirname(path)))
    if os.path.getsize(path) == 0:
        return None
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except (ValueError, UnicodeDecodeError) as error:
        raise cli.UsageError(flag, where + "holds one JSON object (%s)" % error) from None
    if not isinstance(data, dict):
        raise cli.UsageError(flag, where + "holds one JSON object, not %s" % type(data).__name__)
    kind = data.get(TYPE_KEY)
    if kind not in TYPES:
        raise cli.UsageError(flag, where + 'maps "%s" to "DC" or "Sections" exactly '
                             "(any other value plays the wheel sections)" % TYPE_KEY, kind)
    prog = data.get(PROG_KEY)
    if prog not in PROGRESSIONS:
        raise cli.UsageError(flag, where + 'maps "%s" to %s' % (PROG_KEY, run_settings.PROG_ACCEPTS), prog)
    try:
        window = trigger_window(data.get(WINDOW_KEY))
    except (TypeError, ValueError):
        window = None
    if window is None or not 1 <= window <= run_settings.DISPLAY_LENGTH:
        raise cli.UsageError(flag, where + 'maps "%s" to %s' % (WINDOW_KEY, run_settings.WINDOW_ACCEPTS),
                             data.get(WINDOW_KEY))
    return kind, prog, window


def settings_fields(settings):
    """The fields of a settings file for a run's settings, as the page's form holds them (texts)."""
    return {PROG_KEY: settings.prog, WINDOW_KEY: str(settings.window), TYPE_KEY: settings.type}


def write_settings_file(appdata, fields):
    """Stores `fields` as Rulvanta does: one JSON object, keyed by the
    fields' names, holding the fields' texts, in APPDATA's settings file
    (its folder made when missing), whole or not at all. Returns the file's
    path; whole_file.WriteFailed when it cannot be written."""
    path = settings_path(appdata)
    try:
        os.makedirs(os.path.dirname(path), exist_ok=True)
    except OSError as error:
        raise whole_file.WriteFailed(path, whole_file.reason(error)) from None
    with whole_file.written(path) as out:
        json.dump(fields, out)
    return path


def empty_settings_file(appdata):
    """Leaves APPDATA's settings file empty, as the engine leaves it once it has read it."""
    whole_file.write_text(settings_path(appdata), "")


def temporary_appdata(settings):
    """A temporary APPDATA whose settings file holds `settings` as Rulvanta writes them."""
    appdata = tempfile.mkdtemp(prefix="quorvex-appdata-")
    write_settings_file(appdata, settings_fields(settings))
    return appdata
