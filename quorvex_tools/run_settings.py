"""The settings of one live run at the simulated table: the flags that set
them, their defaults, their checks, and how the table is set up from them.

One home for these facts: `quorvex_tools.play` plays one run with them, the lab
plays many; a run of the lab with seed S is the run of `play.sh --seed S`.
Every value is checked here before anything runs; a refusal is a
`cli.UsageError` naming the flag and what it accepts.
"""
import dataclasses
import math
import os

from . import first_stake, table_rules
from .cli import UsageError, check_given_once
from .money import cents_text, engine_amount, to_cents
from .engine_contract import (DEFAULT_CHIPS, DEFAULT_MAX_BETS, DISPLAY_LENGTH, DOZEN_LIMIT_ENTRY, PROGRESSIONS,
                              SPIN_LIMIT, TYPES)
from .table_rules import exact_combination

# Table spins after which a simulated run is ended as "Spin Limit": far
# beyond the longest runs of ordinary settings (a few hundred spins), and
# short enough that a run whose trigger hardly ever comes still ends.
DEFAULT_MAX_SPINS = 2000
MOST_MAX_SPINS = 10 ** 9


@dataclasses.dataclass(frozen=True)
class RunSettings:
    type: str = "DC"
    prog: str = "Fibonacci"
    window: int = 6
    base_unit: float = 1
    balance: float = 100
    goal: float = 10
    max_loss: float = 50
    seed: int = 7
    casino: str = "Simulated Casino"
    table: str = "Table 1"
    currency: str = "EUR"
    chips: tuple = DEFAULT_CHIPS
    max_dozen: float = DEFAULT_MAX_BETS[DOZEN_LIMIT_ENTRY]
    gate_miss: float = 0.0
    close_miss: float = 0.0
    light_polls: int = 0
    max_spins: int = DEFAULT_MAX_SPINS

    def as_dict(self):
        values = dataclasses.asdict(self)
        values["chips"] = list(self.chips)
        return values


DEFAULTS = RunSettings()
TO_ADDR = "player@example.com"  # who receives a run's report

# ------------------------------------------------------------ single values

def _folded(text):
    """A name as the name flags compare it: any letter case, spaces collapsed."""
    return " ".join(str(text).split()).casefold()


def parse_choice(text, flag, names, accepts):
    """The one of `names` that `text` names in any letter case, as it is
    spelled in `names`; a refusal of `flag` otherwise."""
    for name in names:
        if _folded(text) == _folded(name):
            return name
    raise UsageError(flag, accepts, text)


TYPE_ACCEPTS = "DC or Sections (any letter case)"
PROG_EXACT = "one of " + ", ".join('"%s"' % p for p in PROGRESSIONS)
PROG_ACCEPTS = PROG_EXACT + " (any letter case)"
WINDOW_ACCEPTS = "a whole number from 1 to %d (the results the table's display shows)" % DISPLAY_LENGTH


def parse_type(text, flag="--type"):
    return parse_choice(text, flag, TYPES, TYPE_ACCEPTS)


def parse_prog(text, flag="--prog"):
    return parse_choice(text, flag, PROGRESSIONS, PROG_ACCEPTS)


def parse_number(text, flag, accepts, read, valid):
    """`read(text)` when it can be read and `valid` holds for it; otherwise
    a refusal of `flag`, which accepts `accepts`."""
    try:
        value = read(str(text).strip())
    except ValueError:
        raise UsageError(flag, accepts, text) from None
    if not valid(value):
        raise UsageError(flag, accepts, text)
    return value


def _whole(text):
    return int(text, 10)


def parse_whole(text, flag, least, most=None):
    if most is None:
        return parse_number(text, flag, "a whole number of at least %d" % least, _whole,
                            lambda value: value >= least)
    return parse_number(text, flag, "a whole number from %d to %d" % (least, most), _whole,
                        lambda value: least <= value <= most)


def parse_window(text, flag="--window"):
    """A trigger window the table can serve: a scan reads one result of the
    table's display per spin of the window."""
    try:
        value = parse_whole(text, flag, 1)
    except UsageError:
        raise UsageError(flag, WINDOW_ACCEPTS, text) from None
    if value > DISPLAY_LENGTH:
        raise UsageError(flag, WINDOW_ACCEPTS, text)
    return value


def parse_count(text, flag):
    return parse_whole(text, flag, 0)


def parse_max_spins(text, flag="--max-spins"):
    return parse_whole(text, flag, 1, MOST_MAX_SPINS)


# A seed is stored with the run as an SQLite INTEGER: a signed 64-bit number.
SEED_RANGE = (-2 ** 63, 2 ** 63 - 1)


def parse_seed(text, flag="--seed"):
    return parse_number(text, flag, "a whole number from %d to %d" % SEED_RANGE, _whole,
                        lambda value: SEED_RANGE[0] <= value <= SEED_RANGE[1])


# The largest amount taken: 10**15 cents, where a float still holds every
# cent of a balance (up to 2**53, about 9 * 10**15 cents).
AMOUNT_MOST = 10 ** 13


def parse_amount(text, flag):
    """A money amount: a finite number above 0, in whole cents, at most AMOUNT_MOST."""
    accepts = "an amount above 0 in whole cents"
    value = parse_number(text, flag, accepts, float, lambda value: math.isfinite(value) and value > 0)
    if value > AMOUNT_MOST:
        raise UsageError(flag, "an amount of at most %d" % AMOUNT_MOST, text)
    # a value below half a cent rounds to 0 cents: not an amount above 0
    if abs(value * 100 - round(value * 100)) > 1e-6 * max(1.0, value) or round(value * 100) < 1:
        raise UsageError(flag, accepts, text)
    return engine_amount(value)


def parse_chance(text, flag):
    return parse_number(text, flag, "a chance from 0 up to (not including) 1", float,
                        lambda value: 0.0 <= value < 1.0)


def parse_chips(text, flag="--chips"):
    accepts = "chip values above 0 in whole cents, comma-separated"
    parts = [part for part in str(text).split(",") if part.strip()]
    if not parts:
        raise UsageError(flag, accepts, text)
    chips = []
    for part in parts:
        try:
            chips.append(parse_amount(part, flag))
        except UsageError:
            raise UsageError(flag, accepts, text) from None
    check_given_once(chips, flag, text)
    return tuple(chips)


def parse_name(text, flag):
    if not str(text).strip() or any(ch in str(text) for ch in "\r\n\0"):
        raise UsageError(flag, "a name that is not empty, on one line", text)
    return str(text)


# ---------------------------------------------------------- whole settings

# The most base units a goal may span. The sizing model follows every
# balance a run can reach, and a run that wins every spin alone passes one
# for every two base units up to the goal: beyond this many its exact
# solvers give up ("more than N balances to follow", "too many states to
# solve"), and a live run would play for ever. The solver's own limit is
# _quorvex_sizing.MOST_GOAL_UNITS; a test holds the two equal.
MOST_GOAL_UNITS = 10_000_000


def check_loss_limit(balance, max_loss, flag="--max-loss"):
    if max_loss > balance:
        raise UsageError(flag, "an amount no higher than the balance (%s)" % engine_amount(balance), engine_amount(max_loss))


def check_goal_units(goal, base_unit, flag="--goal"):
    """Refuses a goal of more than MOST_GOAL_UNITS base units (in cents, exactly)."""
    goal_cents, unit_cents = to_cents(goal), to_cents(base_unit)
    if -(-goal_cents // unit_cents) > MOST_GOAL_UNITS:
        raise UsageError(flag, "a goal of at most %d base units of %s (beyond that there are too many "
                         "balances to follow)" % (MOST_GOAL_UNITS, engine_amount(base_unit)), engine_amount(goal))


def table_maxima(settings, environ):
    """The table's maximum stakes as a run with `settings` meets them: the
    table's own (table_rules.MAX_BETS_VARIABLE, else its defaults), the
    dozen's entry the run's --max-dozen; UsageError naming the variable
    when it holds no amounts."""
    try:
        max_bets = table_rules.max_bets(environ)
    except ValueError:
        raise UsageError(table_rules.MAX_BETS_VARIABLE, "amounts above 0, comma-separated",
                         environ.get(table_rules.MAX_BETS_VARIABLE)) from None
    if len(max_bets) <= DOZEN_LIMIT_ENTRY or any(not math.isfinite(m) or m <= 0 for m in max_bets):
        raise UsageError(table_rules.MAX_BETS_VARIABLE, "%d or more amounts above 0, comma-separated (entry %d: "
                         "a dozen or column, which --max-dozen sets)" % (DOZEN_LIMIT_ENTRY + 1, DOZEN_LIMIT_ENTRY + 1),
                         environ.get(table_rules.MAX_BETS_VARIABLE))
    max_bets[DOZEN_LIMIT_ENTRY] = settings.max_dozen
    return max_bets


def check_first_stake(settings, environ):
    """Refuses a table maximum below the first stake the run places on a spot:
    the table would refuse that stake mid-run."""
    spot, stake = first_stake.first_stake(settings)
    entry = table_rules.MAX_ENTRY[spot]
    max_bets = table_maxima(settings, environ)
    if entry >= len(max_bets) or stake <= to_cents(max_bets[entry]):
        return
    units = first_stake.FIRST_STAKE_UNITS
    units = "%d base unit%s of %s" % (units, "" if units == 1 else "s", engine_amount(settings.base_unit))
    if spot == "dozen":
        raise UsageError("--max-dozen", "an amount of at least %s, the first stake on a dozen or column (%s)"
                         % (cents_text(stake), units), engine_amount(settings.max_dozen))
    source = ("as %s sets it" if environ.get(table_rules.MAX_BETS_VARIABLE, "").strip()
              else "the table's default; %s sets it") % table_rules.MAX_BETS_VARIABLE
    raise UsageError("--base-unit", "an amount whose first stake fits the table's maximum of %s on a number (%s, "
                     "entry %d): type Sections stakes %s on each number of a section first"
                     % (cents_text(to_cents(max_bets[entry])), source, entry + 1, units),
                     engine_amount(settings.base_unit))


def check(settings, environ=os.environ):
    """The checks between values: raises UsageError, or returns `settings`."""
    check_loss_limit(settings.balance, settings.max_loss)
    check_goal_units(settings.goal, settings.base_unit)
    chip_cents = [to_cents(chip) for chip in settings.chips]
    if exact_combination(chip_cents, to_cents(settings.base_unit)) is None:
        raise UsageError("--base-unit", "an amount the chips (%s) can make up"
                         % ", ".join(cents_text(c) for c in sorted(chip_cents)),
                         engine_amount(settings.base_unit))
    check_first_stake(settings, environ)
    return settings


def table_settings(settings, table_max_bets, *, data_dir=None, verbose=False):
    """The keyword arguments of Rulvanta.configure for a run with `settings`
    at a table whose maximum stakes are `table_max_bets` (Rulvanta's
    settings()["max_bets"]): the dozen's entry becomes the run's."""
    max_bets = list(table_max_bets)
    max_bets[DOZEN_LIMIT_ENTRY] = engine_amount(settings.max_dozen)
    return dict(seed=settings.seed, balance=engine_amount(settings.balance), data_dir=data_dir,
                max_bets=max_bets, chips=[engine_amount(c) for c in settings.chips], display_length=DISPLAY_LENGTH,
                gate_miss=settings.gate_miss, close_miss=settings.close_miss,
                light_polls=settings.light_polls, max_spins=settings.max_spins, verbose=verbose)


def strategy_arguments(settings, number, to_addr, live_stats):
    """The eleven arguments of Quorvex_Strategy for a run with `settings`;
    `number` is the settings list [prog, window, type], or 0 for the file."""
    return (settings.casino, settings.table, settings.currency, engine_amount(settings.base_unit),
            engine_amount(settings.balance), engine_amount(settings.goal), engine_amount(settings.max_loss), number,
            to_addr, "simulated", live_stats)


def settings_list(settings):
    """The settings as the engine takes them in the call: [prog, window, type]."""
    return [settings.prog, settings.window, settings.type]


# ------------------------------------------------------------------- flags

# flag, settings field, parser (text, flag), metavar, help. The lab takes the same flags.
FLAGS = (
    ("--type", "type", parse_type, "DC|Sections",
     '"DC" plays dozens and columns, "Sections" the wheel sections, any letter case'),
    ("--prog", "prog", parse_prog, "NAME",
     'stake progression: "Fibonacci" or "Scaled Progression A|B|C"'),
    ("--window", "window", parse_window, "N",
     "spins a group must be absent before it is staked, at least 1 and at most the results the "
     "table's display shows"),
    ("--base-unit", "base_unit", parse_amount, "MONEY",
     "money value of one stake unit"),
    ("--balance", "balance", parse_amount, "MONEY",
     "starting balance, of the run and of the table"),
    ("--goal", "goal", parse_amount, "MONEY",
     "gain at which the run is won"),
    ("--max-loss", "max_loss", parse_amount, "MONEY",
     "loss the run may not exceed, at most the balance"),
    ("--seed", "seed", parse_seed, "N", "seed of the table's wheel"),
    ("--casino", "casino", parse_name, "NAME",
     "casino name"),
    ("--table", "table", parse_name, "NAME",
     "table name"),
    ("--currency", "currency", parse_name, "CODE",
     "currency"),
    ("--chips", "chips", parse_chips, "LIST",
     "the table's chip values, comma-separated"),
    ("--max-dozen", "max_dozen", parse_amount, "MONEY",
     "the table's maximum stake on a dozen or column"),
    ("--gate-miss", "gate_miss", parse_chance, "P",
     "chance that a betting window refuses stakes, from 0 up to 1"),
    ("--close-miss", "close_miss", parse_chance, "P",
     "chance that the betting time fails to close, from 0 up to 1"),
    ("--light-polls", "light_polls", parse_count, "N",
     "how many is_light polls answer true at start-up, at least 0 (at the first true poll the "
     "engine mutes the table and speaks its notice twice, 7 seconds apart; it then polls again "
     "at once, without waiting, until a poll answers false: any N above 0 waits 7 seconds once)"),
    ("--max-spins", "max_spins", parse_max_spins, "N",
     "table spins after which the run is ended as \"%s\", from 1 to %d" % (SPIN_LIMIT, MOST_MAX_SPINS)),
)


def default_number(value):
    """A default number as a help text shows it: whole when whole."""
    return str(engine_amount(value)) if isinstance(value, float) else str(value)


def default_text(field):
    """A setting's default as its flag's help shows it."""
    value = getattr(DEFAULTS, field)
    if field == "chips":
        return ",".join(default_number(chip) for chip in value)
    return default_number(value)


def add_flags(parser):
    """Adds the settings flags to an argparse parser, as text: `from_args`
    checks them, so that every refusal reads alike. Each help ends with
    the setting's default, taken from DEFAULTS."""
    for flag, field, _, metavar, text in FLAGS:
        parser.add_argument(flag, dest=field, default=None, metavar=metavar,
                            help="%s (default %s)" % (text, default_text(field)))


def from_args(args, **overrides):
    """The checked RunSettings of parsed flags (unset flags keep their
    defaults); `overrides` are values already checked (a sweep's one value)."""
    values = {}
    for flag, field, parse, _, _ in FLAGS:
        if field in overrides:
            values[field] = overrides[field]
        else:
            text = getattr(args, field, None)
            if text is not None:
                values[field] = parse(text, flag)
    return check(dataclasses.replace(DEFAULTS, **values))
