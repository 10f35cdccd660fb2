"""Rulvanta's automation library, as a simulated table that runs here.

Instead of reading a casino's table off the screen and clicking on it, every
table operation acts on a simulated single-zero table (see sim_table.py): a
seeded wheel, a betting window, a result display, a chip tray and a ledger
that takes the chips actually clicked onto the spots clicked, settles them
at each spin with the real payouts and keeps the table's own balance.

A chip larger than the money left at the table is refused as a real table
refuses it: the click places nothing and the run goes on; the table counts
the refused chips (Table.refused_chips, and per spin in its ledger).

The table advances by `bet_time_closed`: the betting window closes, the
ball drops, the result shows, the chips are settled and the next window
opens. Between two closings every `can_I_bet` answers for the same window.

Settings come from `configure(...)`, or from these environment variables
when the module is imported:

    RULVANTA_SEED          seed of the wheel (default: fresh every run)
    RULVANTA_CHIPS         chip values, comma-separated (0.1,0.5,1,2,5,...)
    RULVANTA_MAX_BETS      maximum stakes, comma-separated; entry 5 = a dozen
    RULVANTA_BALANCE       the table's starting balance (default 1000)
    RULVANTA_DATA_DIR      where the history database and the outbox go
    RULVANTA_LIGHT_POLLS   how many is_light polls answer true first (0)
    RULVANTA_VERBOSE       1 prints a line for every spin

What a run hands over is kept in the SQLite file rulvanta.sqlite3 of the
data folder: the records in the table `history`, the plot series in
`balance_series`, and, for a run whose driver named it with `begin_run`,
one row of the table `runs` with its settings, outcome, stop reason and
record, whose id the other two tables' rows carry.

Mail settings are read when a report is sent: RULVANTA_SMTP_HOST names a
server to send through (otherwise the message goes to the outbox folder),
with RULVANTA_SMTP_PORT, RULVANTA_SMTP_USER, RULVANTA_SMTP_PASSWORD and
RULVANTA_SMTP_STARTTLS (1 by default when a user is given).
"""
import contextlib
import datetime
import email.message
import email.utils
import json
import numbers
import os
import smtplib
import sqlite3
import sys
import time

import sim_table as _table_model
_whole_file = _table_model.project_module("whole_file")
from sim_table import SpinLimitReached, TableError  # noqa: F401  (part of what callers may catch)

_DEFAULTS = {
    "seed": None,
    "chips": _table_model.DEFAULT_CHIPS,
    "max_bets": _table_model.DEFAULT_MAX_BETS,
    "balance": _table_model.DEFAULT_BALANCE,
    "history": _table_model.HISTORY,
    "display_length": _table_model.DISPLAY_LENGTH,
    "gate_miss": 0.0,
    "close_miss": 0.0,
    "light_polls": 0,
    "max_spins": None,
    "spin_seconds": 0.0,
    "data_dir": None,
    "verbose": False,
    "console": None,
}

_settings = dict(_DEFAULTS)
_tables = {}

# What the last run handed over, for whoever drives the table to report on.
saved_series = []
last_record = None
last_report = None
last_run_id = None
clicks = []
messages = []

# The run about to be played or playing, as its driver named it (begin_run).
_run = None


def _from_environment():
    env = os.environ
    found = {}
    if env.get("RULVANTA_SEED", "").strip():
        found["seed"] = int(env["RULVANTA_SEED"])
    if env.get("RULVANTA_CHIPS", "").strip():
        found["chips"] = _table_model.amounts_from_text(env["RULVANTA_CHIPS"])
    if env.get("RULVANTA_MAX_BETS", "").strip():
        found["max_bets"] = _table_model.max_bets_from_environment(env)
    if env.get("RULVANTA_BALANCE", "").strip():
        found["balance"] = _table_model.amounts_from_text(env["RULVANTA_BALANCE"])[0]
    if env.get("RULVANTA_DATA_DIR", "").strip():
        found["data_dir"] = env["RULVANTA_DATA_DIR"]
    if env.get("RULVANTA_LIGHT_POLLS", "").strip():
        found["light_polls"] = int(env["RULVANTA_LIGHT_POLLS"])
    if env.get("RULVANTA_VERBOSE", "").strip():
        found["verbose"] = env["RULVANTA_VERBOSE"].strip() not in ("0", "false", "no")
    return found


def configure(**settings):
    """Changes the simulated tables' settings and opens fresh tables.

    Settings: seed, chips, max_bets, balance, history (results already on
    the display when a table opens), display_length, gate_miss and
    close_miss (chance that a window refuses stakes / that a closing does
    not come), light_polls, max_spins (the table's spin that raises
    SpinLimitReached, ending the run; None for no limit), spin_seconds (how
    long the ball takes), data_dir, verbose, console (the stream the
    table's lines go to; None: sys.stdout at the time). Unnamed settings
    keep their values."""
    unknown = set(settings) - set(_DEFAULTS)
    if unknown:
        raise TypeError("unknown table setting(s): %s" % ", ".join(sorted(unknown)))
    _settings.update(settings)
    reset()


def reset():
    """Closes every table and forgets what the last run handed over."""
    global last_record, last_report, last_run_id, _run
    _tables.clear()
    saved_series.clear()
    clicks.clear()
    messages.clear()
    last_record = None
    last_report = None
    last_run_id = None
    _run = None


def settings():
    return dict(_settings)


def _say(text):
    if _settings["verbose"]:
        print(text, file=_settings["console"] or sys.stdout, flush=True)


# The table asks before it makes a line that _say would drop.
_say.enabled = lambda: _settings["verbose"]


def get_table(casino, table):
    """The simulated table behind (casino, table), opened on first use."""
    key = (casino, table)
    found = _tables.get(key)
    if found is None:
        s = _settings
        found = _table_model.Table(
            casino, table, seed=s["seed"], chips=s["chips"], max_bets=s["max_bets"],
            balance=s["balance"], history=s["history"], display_length=s["display_length"],
            gate_miss=s["gate_miss"], close_miss=s["close_miss"], light_polls=s["light_polls"],
            spin_seconds=s["spin_seconds"], sleep=time.sleep, say=_say, max_spins=s["max_spins"])
        _tables[key] = found
    return found


def tables():
    return dict(_tables)


# betting window and result display -----------------------------------------

def can_I_bet(casino, table):
    return get_table(casino, table).can_bet()


def bet_time_closed(casino, table):
    return get_table(casino, table).close_betting()


def save_last_results(casino, table):
    t = get_table(casino, table)
    t.reference = t.spins


def is_there_a_difference(casino, table):
    t = get_table(casino, table)
    return t.reference is not None and t.spins != t.reference


def result_check(casino, table, position):
    return get_table(casino, table).result_at(position)


def is_light(casino, table):
    t = get_table(casino, table)
    if t.light_left > 0:
        t.light_left -= 1
        return True
    return False


def mute(casino, table):
    get_table(casino, table).muted = True


def max_bets(casino, table):
    return list(get_table(casino, table).max_bets)


# chips and stakes ----------------------------------------------------------

def get_base_units(casino, table, currency):
    return list(get_table(casino, table).chips)


def find_best_combination(casino, table, currency, amount, version):
    return get_table(casino, table).combination(amount)


def click_at_base_unit(casino, table, currency, base_unit, balance, initial_balance, version):
    get_table(casino, table).select_chip(base_unit)


def _spot_number(value, low, high, what):
    if isinstance(value, bool) or not isinstance(value, int) or not low <= value <= high:
        raise ValueError("%s must be a whole number from %d to %d, not %r" % (what, low, high, value))
    return value


def click_on_twelve(casino, table, dozen):
    get_table(casino, table).place(("dozen", _spot_number(dozen, 1, 3, "dozen")))


def click_on_column(casino, table, column):
    get_table(casino, table).place(("column", _spot_number(column, 1, 3, "column")))


def adjust_length_section(casino, table, length):
    t = get_table(casino, table)
    _table_model.pockets_around(0, length)  # refuses a length the wheel cannot cover
    t.section_length = length


def click_on_the_wheel(casino, table, centre):
    t = get_table(casino, table)
    length = getattr(t, "section_length", None)
    if length is None:
        raise TableError("the section length has not been set (adjust_length_section)")
    for pocket in _table_model.pockets_around(centre, length):
        t.place(("number", pocket))


def click_on_number(casino, table, number):
    get_table(casino, table).place(("number", _spot_number(number, 0, 36, "number")))


def click_on_black(casino, table):
    get_table(casino, table).place(("black", None))


def click_at_undo(casino, table, balance, initial_balance):
    get_table(casino, table).undo()


def click_at(x, y):
    for value in (x, y):
        kind = type(value)
        if kind is float or kind is int:
            continue  # plain numbers, without asking the abstract class
        if isinstance(value, bool) or not isinstance(value, numbers.Real):
            raise TypeError("click_at takes screen coordinates as numbers, not %r" % (value,))
    clicks.append((x, y))


# the user ---------------------------------------------------------------------

NOTICE = "Rulvanta: the table is busy; the strategy waits until it is ready."


def speak_message():
    messages.append(NOTICE)
    print(NOTICE, file=_settings["console"] or sys.stdout, flush=True)


# progression and text helpers -----------------------------------------------

_FIB = [1, 1]


def fibonacci(k):
    if type(k) is int and 0 <= k < len(_FIB):
        return _FIB[k]
    if isinstance(k, bool) or not isinstance(k, int) or k < 0:
        raise ValueError("fibonacci takes a whole number from 0, not %r" % (k,))
    while len(_FIB) <= k:
        _FIB.append(_FIB[-1] + _FIB[-2])
    return _FIB[k]


def format_time(seconds):
    seconds = int(seconds)
    hours, rest = divmod(seconds, 3600)
    minutes, secs = divmod(rest, 60)
    return "%dh %dm %ds" % (hours, minutes, secs)


# storage and report ------------------------------------------------------------

def data_dir():
    folder = _settings["data_dir"] or os.path.join(os.getcwd(), "Rulvanta_data")
    os.makedirs(folder, exist_ok=True)
    return folder


def database_path():
    return os.path.join(data_dir(), "rulvanta.sqlite3")


def outbox_dir():
    folder = os.path.join(data_dir(), "outbox")
    os.makedirs(folder, exist_ok=True)
    return folder


_SCHEMA = """
CREATE TABLE IF NOT EXISTS balance_series (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    saved_at TEXT NOT NULL,
    series TEXT NOT NULL,
    run_id INTEGER REFERENCES runs (id)
);
CREATE TABLE IF NOT EXISTS history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    date TEXT, casino TEXT, strategy TEXT, base_unit REAL, initial_balance REAL,
    goal REAL, balance REAL, result TEXT, total_time TEXT,
    run_id INTEGER REFERENCES runs (id)
);
CREATE TABLE IF NOT EXISTS runs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    started_at TEXT NOT NULL,
    ended_at TEXT,
    strategy_type TEXT, progression TEXT, trigger_window INTEGER,
    base_unit REAL, initial_balance REAL, goal REAL, max_loss REAL,
    seed INTEGER, casino TEXT, table_name TEXT, currency TEXT,
    settings TEXT NOT NULL,
    outcome TEXT, final_balance REAL, spins INTEGER, spins_staked INTEGER, total_time TEXT,
    stopped TEXT,
    record TEXT
);
"""

# Files written before runs were kept have the first two tables without their
# run_id column; it is added in place, so that their old rows stay as they
# were and their readers' queries still work.
_ADDED_COLUMNS = (("balance_series", "run_id", "INTEGER REFERENCES runs (id)"),
                  ("history", "run_id", "INTEGER REFERENCES runs (id)"))

# runs column: key of the settings that begin_run takes.
RUN_SETTINGS = (("strategy_type", "type"), ("progression", "prog"), ("trigger_window", "window"),
                ("base_unit", "base_unit"), ("initial_balance", "balance"), ("goal", "goal"),
                ("max_loss", "max_loss"), ("seed", "seed"), ("casino", "casino"),
                ("table_name", "table"), ("currency", "currency"))


def _connect():
    connection = sqlite3.connect(database_path())
    with connection:
        for table, column, kind in _ADDED_COLUMNS:
            exists = connection.execute(
                "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", (table,)).fetchone()
            if exists and column not in [row[1] for row in connection.execute(
                    "PRAGMA table_info(%s)" % table)]:
                connection.execute("ALTER TABLE %s ADD COLUMN %s %s" % (table, column, kind))
        connection.executescript(_SCHEMA)
    return connection


@contextlib.contextmanager
def _database():
    """The run database for one transaction; an SQLite error that writing it
    meets (a full disk, a file too large) is a WriteFailed naming the file."""
    try:
        connection = _connect()
        try:
            with connection:
                yield connection
        finally:
            connection.close()
    except sqlite3.OperationalError as error:
        raise _whole_file.WriteFailed(database_path(), "SQLite: %s" % error) from None


def _now():
    return datetime.datetime.now().isoformat(timespec="seconds")


def _stored(value):
    return value if isinstance(value, (int, float, str)) or value is None else str(value)


def _settings_values(settings):
    """The values of the runs table's `settings` column (all of them, as JSON)
    and of the RUN_SETTINGS columns, in that order."""
    return ([json.dumps(settings, sort_keys=True, default=str)]
            + [_stored(settings.get(key)) for _, key in RUN_SETTINGS])


def begin_run(settings, explain=None):
    """Names the run about to be played, so that what it saves is kept in the
    table `runs` under one run id, with its series and its history row.

    `settings` maps the names of RUN_SETTINGS (type, prog, window, base_unit,
    balance, goal, max_loss, seed, casino, table, currency) and any others to
    their values; all of them are kept as JSON too. `explain(record)`, when
    given, says why the run stopped; it is asked when the record is saved,
    and its text is stored and reported. The row is written when the run
    saves its first series: a run that fails before its end stores nothing."""
    global _run
    _run = {"settings": dict(settings), "explain": explain, "id": None, "started_at": _now(),
            "stopped": None}


def update_run(settings):
    """Changes settings that begin_run named (the driver learns some only as
    the run starts, e.g. those the engine reads from its settings file)."""
    if _run is not None:
        _run["settings"].update(settings)
        if _run["id"] is not None:
            with _database() as connection:
                connection.execute("UPDATE runs SET settings = ?, %s WHERE id = ?"
                                   % ", ".join("%s = ?" % column for column, _ in RUN_SETTINGS),
                                   _settings_values(_run["settings"]) + [_run["id"]])


def _run_id(connection):
    global last_run_id
    if _run is None:
        return None
    if _run["id"] is None:
        columns = ["started_at", "settings"] + [column for column, _ in RUN_SETTINGS]
        values = [_run["started_at"]] + _settings_values(_run["settings"])
        cursor = connection.execute("INSERT INTO runs (%s) VALUES (%s)"
                                    % (", ".join(columns), ", ".join("?" * len(columns))), values)
        _run["id"] = cursor.lastrowid
        last_run_id = cursor.lastrowid
    return _run["id"]


def save_balance(values):
    series = list(values)
    with _database() as connection:
        connection.execute("INSERT INTO balance_series (saved_at, series, run_id) VALUES (?, ?, ?)",
                           (_now(), json.dumps(series), _run_id(connection)))
    saved_series.append(series)


def _run_spins():
    """(spins of the table during the run, spins the run staked on), as far as known."""
    settings = _run["settings"]
    table = _tables.get((settings.get("casino"), settings.get("table")))
    played = table.spins if table is not None else None
    staked = saved_series[-2][-1] - 1 if len(saved_series) >= 2 and saved_series[-2] else None
    return played, staked


# The record a run hands over, field by field: the columns of the table
# `history`, in the engine's order.
RECORD_FIELDS = ("date", "casino", "strategy", "base_unit", "initial_balance", "goal", "balance", "result",
                 "total_time")


def save_data(record):
    global last_record
    record = list(record)
    if len(record) != len(RECORD_FIELDS):
        raise ValueError("a run record has %d values, not %d" % (len(RECORD_FIELDS), len(record)))
    fields = dict(zip(RECORD_FIELDS, record))
    with _database() as connection:
        run_id = _run_id(connection)
        connection.execute(
            "INSERT INTO history (%s, run_id) VALUES (%s)"
            % (", ".join(RECORD_FIELDS), ", ".join("?" * (len(RECORD_FIELDS) + 1))),
            [_stored(value) for value in record] + [run_id])
        if run_id is not None:
            explain = _run["explain"]
            _run["stopped"] = explain(record) if explain else None
            played, staked = _run_spins()
            connection.execute(
                "UPDATE runs SET ended_at = ?, outcome = ?, final_balance = ?, spins = ?,"
                " spins_staked = ?, total_time = ?, stopped = ?, record = ? WHERE id = ?",
                (_now(), _stored(fields["result"]), _stored(fields["balance"]), played, staked,
                 _stored(fields["total_time"]), _run["stopped"], json.dumps(record, default=str), run_id))
    last_record = record


def end_run(outcome, stopped):
    """Stores the end of a run that its driver ended, not the engine (the
    engine handed no record): the runs row gets `outcome`, the stop reason
    `stopped`, the table's balance as the final balance and the spins
    played. Returns the run id, None when begin_run named no run."""
    if _run is None:
        return None
    settings = _run["settings"]
    table = _tables.get((settings.get("casino"), settings.get("table")))
    balance = table.balance_cents / 100 if table is not None else None
    _run["stopped"] = stopped
    played, staked = _run_spins()
    with _database() as connection:
        run_id = _run_id(connection)
        connection.execute(
            "UPDATE runs SET ended_at = ?, outcome = ?, final_balance = ?, spins = ?, spins_staked = ?,"
            " stopped = ? WHERE id = ?", (_now(), outcome, balance, played, staked, stopped, run_id))
    return run_id


def _one_line(text):
    """A header's text on one line: line breaks would start headers of their own."""
    return " ".join(str(text).split())


def _address(text, what):
    text = str(text)
    if not text.strip() or any(ch in text for ch in "\r\n\0"):
        raise ValueError("the report's %s address must be one address on one line, not %r" % (what, text))
    return text.strip()


def _report_details():
    """The run's settings and stop reason for the report, when begin_run named them."""
    if _run is None:
        return ()
    settings = _run["settings"]
    played, staked = _run_spins()
    spins = "%s played" % played if played is not None else "unknown"
    if staked is not None:
        spins += ", %s staked on" % staked
    currency = settings.get("currency", "")
    details = [("Type", settings.get("type")), ("Progression", settings.get("prog")),
               ("Trigger window", "%s spins" % settings.get("window")),
               ("Loss limit", "%s %s" % (settings.get("max_loss"), currency)),
               ("Spins", spins)]
    if _run["stopped"]:
        details.append(("Stopped", _run["stopped"]))
    return tuple(details)


def report_message(casino, table, to_addr, result, currency, base_unit, initial_balance, balance,
                   goal, total_time, strategy, from_addr, details=()):
    """The report as a message; `details` are further (label, value) lines."""
    message = email.message.EmailMessage()
    message["Subject"] = _one_line("%s at %s, table %s: %s" % (strategy, casino, table, result))
    message["From"] = _address(from_addr, "sender")
    message["To"] = _address(to_addr, "recipient")
    message["Date"] = email.utils.formatdate(localtime=True)
    message["Message-ID"] = email.utils.make_msgid(domain="rulvanta.invalid")
    lines = "".join("%-17s%s\n" % (label + ":", _one_line(value)) for label, value in details)
    message.set_content(
        "Run report\n\n"
        "Strategy:        %s\n"
        "Casino:          %s\n"
        "Table:           %s\n"
        "Result:          %s\n"
        "Base unit:       %s %s\n"
        "Initial balance: %s %s\n"
        "Final balance:   %s %s\n"
        "Goal:            %s %s\n"
        "Duration:        %s\n"
        % (strategy, casino, table, result, base_unit, currency, initial_balance, currency,
           balance, currency, goal, currency, total_time) + lines)
    return message


def send_email(casino, table, to_addr, result, currency, base_unit, initial_balance, balance, goal,
               total_time, strategy, from_addr=None):
    """Sends the run's report: through the server RULVANTA_SMTP_HOST names,
    or else into the outbox folder as a .eml file. Returns where it went."""
    global last_report
    if not from_addr:
        raise ValueError("the report needs a sender address (from_addr)")
    message = report_message(casino, table, to_addr, result, currency, base_unit, initial_balance,
                             balance, goal, total_time, strategy, from_addr, _report_details())
    host = os.environ.get("RULVANTA_SMTP_HOST", "").strip()
    if host:
        port = int(os.environ.get("RULVANTA_SMTP_PORT", "0") or 0)
        user = os.environ.get("RULVANTA_SMTP_USER", "")
        starttls = os.environ.get("RULVANTA_SMTP_STARTTLS", "1" if user else "0").strip() not in (
            "0", "", "false", "no")
        with smtplib.SMTP(host, port or (587 if starttls else 25), timeout=30) as server:
            if starttls:
                server.starttls()
            if user:
                server.login(user, os.environ.get("RULVANTA_SMTP_PASSWORD", ""))
            server.send_message(message)
        last_report = "smtp://%s (to %s)" % (host, to_addr)
        return last_report
    stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S-%f")
    path = os.path.join(outbox_dir(), "report-%s.eml" % stamp)
    with _whole_file.written(path, "wb") as out:   # a full disk leaves no half of a message in the outbox
        out.write(bytes(message))
    last_report = path
    return path


_settings.update(_from_environment())
