"""Rulvanta's automation library, as a simulated table that runs here.

Instead of reading a casino's table off the screen and clicking on it, every
table operation acts on a simulated single-zero table (see sim_table.py): a
seeded wheel, a betting window, a result display, a chip tray and a ledger
that takes the chips actually clicked onto the spots clicked, settles them
at each spin with the real payouts and keeps the table's own balance.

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

Mail settings are read when a report is sent: RULVANTA_SMTP_HOST names a
server to send through (otherwise the message goes to the outbox folder),
with RULVANTA_SMTP_PORT, RULVANTA_SMTP_USER, RULVANTA_SMTP_PASSWORD and
RULVANTA_SMTP_STARTTLS (1 by default when a user is given).
"""
import datetime
import email.message
import email.utils
import json
import numbers
import os
import smtplib
import sqlite3
import time

import sim_table as _table_model
from sim_table import TableError  # noqa: F401  (part of what callers may catch)

_DEFAULTS = {
    "seed": None,
    "chips": _table_model.DEFAULT_CHIPS,
    "max_bets": _table_model.DEFAULT_MAX_BETS,
    "balance": 1000,
    "history": 100,
    "display_length": 100,
    "gate_miss": 0.0,
    "close_miss": 0.0,
    "light_polls": 0,
    "spin_seconds": 0.0,
    "data_dir": None,
    "verbose": False,
}

_settings = dict(_DEFAULTS)
_tables = {}

# What the last run handed over, for whoever drives the table to report on.
saved_series = []
last_record = None
last_report = None
clicks = []
messages = []


def _numbers(text):
    values = []
    for part in text.split(","):
        part = part.strip()
        if part:
            number = float(part)
            values.append(int(number) if number.is_integer() else number)
    return values


def _from_environment():
    env = os.environ
    found = {}
    if env.get("RULVANTA_SEED", "").strip():
        found["seed"] = int(env["RULVANTA_SEED"])
    if env.get("RULVANTA_CHIPS", "").strip():
        found["chips"] = _numbers(env["RULVANTA_CHIPS"])
    if env.get("RULVANTA_MAX_BETS", "").strip():
        found["max_bets"] = _numbers(env["RULVANTA_MAX_BETS"])
    if env.get("RULVANTA_BALANCE", "").strip():
        found["balance"] = _numbers(env["RULVANTA_BALANCE"])[0]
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
    not come), light_polls, spin_seconds (how long the ball takes),
    data_dir, verbose. Unnamed settings keep their values."""
    unknown = set(settings) - set(_DEFAULTS)
    if unknown:
        raise TypeError("unknown table setting(s): %s" % ", ".join(sorted(unknown)))
    _settings.update(settings)
    reset()


def reset():
    """Closes every table and forgets what the last run handed over."""
    global last_record, last_report
    _tables.clear()
    saved_series.clear()
    clicks.clear()
    messages.clear()
    last_record = None
    last_report = None


def settings():
    return dict(_settings)


def _say(text):
    if _settings["verbose"]:
        print(text, flush=True)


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
            spin_seconds=s["spin_seconds"], sleep=time.sleep, say=_say)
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
    print(NOTICE, flush=True)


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
    series TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    date TEXT, casino TEXT, strategy TEXT, base_unit REAL, initial_balance REAL,
    goal REAL, balance REAL, result TEXT, total_time TEXT
);
"""


def _connect():
    connection = sqlite3.connect(database_path())
    connection.executescript(_SCHEMA)
    return connection


def _now():
    return datetime.datetime.now().isoformat(timespec="seconds")


def save_balance(values):
    series = list(values)
    connection = _connect()
    try:
        with connection:
            connection.execute("INSERT INTO balance_series (saved_at, series) VALUES (?, ?)",
                               (_now(), json.dumps(series)))
    finally:
        connection.close()
    saved_series.append(series)


def save_data(record):
    global last_record
    record = list(record)
    if len(record) != 9:
        raise ValueError("a run record has 9 values, not %d" % len(record))
    connection = _connect()
    try:
        with connection:
            connection.execute(
                "INSERT INTO history (date, casino, strategy, base_unit, initial_balance, goal,"
                " balance, result, total_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                [value if isinstance(value, (int, float, str)) or value is None else str(value)
                 for value in record])
    finally:
        connection.close()
    last_record = record


def report_message(casino, table, to_addr, result, currency, base_unit, initial_balance, balance,
                   goal, total_time, strategy, from_addr):
    message = email.message.EmailMessage()
    message["Subject"] = "%s at %s, table %s: %s" % (strategy, casino, table, result)
    message["From"] = from_addr
    message["To"] = to_addr
    message["Date"] = email.utils.formatdate(localtime=True)
    message["Message-ID"] = email.utils.make_msgid(domain="rulvanta.invalid")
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
           balance, currency, goal, currency, total_time))
    return message


def send_email(casino, table, to_addr, result, currency, base_unit, initial_balance, balance, goal,
               total_time, strategy, from_addr=None):
    """Sends the run's report: through the server RULVANTA_SMTP_HOST names,
    or else into the outbox folder as a .eml file. Returns where it went."""
    global last_report
    if not from_addr:
        raise ValueError("the report needs a sender address (from_addr)")
    message = report_message(casino, table, to_addr, result, currency, base_unit, initial_balance,
                             balance, goal, total_time, strategy, from_addr)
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
    with open(path, "wb") as out:
        out.write(bytes(message))
    last_report = path
    return path


_settings.update(_from_environment())
