"""The engine's contract as the Python side sees it: the names it takes and
gives, the record a run hands over, how it reads a settings file's window,
where that file lies, and the table it plays at (the defaults of the
simulated table, which host/sim_table.py takes from table_rules too).

tests/engine_model/test_engine_contract.py checks every fact here against the built
engine, so that a change of the engine fails there and not in a run."""
import collections
import os
import typing

from . import table_rules

# The "Quorvex_type" values: "DC" plays dozens and columns; the engine plays
# the wheel sections for "Sections" and for any other value.
TYPES = ("DC", "Sections")
PROGRESSIONS = ("Fibonacci", "Scaled Progression A", "Scaled Progression B", "Scaled Progression C")

OUTCOMES = WON, LOST, TIED, TABLE_LIMIT = ("Won", "Lost", "Tied", "Table Limit")
# Not the engine's: the outcome the drivers of simulated runs (play, the lab)
# give a run that the table ended at its spin limit (host/sim_table.py's
# SpinLimitReached), before the engine handed a record.
SPIN_LIMIT = "Spin Limit"
RUN_OUTCOMES = OUTCOMES + (SPIN_LIMIT,)
# The type of a run's outcome: one of RUN_OUTCOMES.
RunOutcome = typing.Literal[RUN_OUTCOMES]

# The groups a trigger watches, as the pockets of the wheel each covers: the
# three dozens and three columns, or the three wheel sections.
TRIGGER_GROUP_POCKETS = {"DC": (12,) * 6, "Sections": (13, 12, 12)}
POCKETS = table_rules.POCKETS

# The record a run hands to Rulvanta's save_data, in the engine's order.
RunRecord = collections.namedtuple("RunRecord", ("date", "casino", "strategy", "base_unit", "initial_balance",
                                                 "goal", "balance", "result", "total_time"))


def run_record(values):
    """The RunRecord of the list the engine handed over; ValueError for a
    list of another length."""
    values = list(values)
    if len(values) != len(RunRecord._fields):
        raise ValueError("a run record has %d values, not %d" % (len(RunRecord._fields), len(values)))
    return RunRecord(*values)


def trigger_window(wait):
    """The trigger window the engine makes of a settings file's "wait" value:
    0 for False, None, "" and " " (compared as the engine compares them),
    else int(wait), raising as int() does."""
    if wait == False or wait == " " or wait == "" or wait is None:  # noqa: E712  (the engine's tests)
        return 0
    return int(wait)


# Where Rulvanta hands a run's strategy settings over: APPDATA/SETTINGS_FOLDER/SETTINGS_FILE.
SETTINGS_FOLDER = "Brisklot_Roulette"
SETTINGS_FILE = "form_data.txt"


def settings_path(appdata):
    return os.path.join(appdata, SETTINGS_FOLDER, SETTINGS_FILE)


# The simulated table's defaults.
DEFAULT_CHIPS = table_rules.DEFAULT_CHIPS
DEFAULT_MAX_BETS = table_rules.DEFAULT_MAX_BETS
DOZEN_LIMIT_ENTRY = table_rules.DOZEN_LIMIT_ENTRY  # the max_bets entry of a dozen or column
DISPLAY_LENGTH = table_rules.DISPLAY_LENGTH        # how many results the table's display shows
