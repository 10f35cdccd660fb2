"""The combinations of a sweep: the settings flags that take a
comma-separated list, each value checked by the flag's own parser."""
import itertools

from .. import engine_contract, run_settings
from ..money import engine_amount
from ..cli import UsageError, check_given_once

# The flags that may list several values, in the order combinations vary.
SWEEPABLE = ("type", "prog", "window", "base_unit", "goal", "max_loss")
ALL = {"prog": engine_contract.PROGRESSIONS, "type": engine_contract.TYPES}


def flag_parsers():
    return {field: (flag, parse) for flag, field, parse, _, _ in run_settings.FLAGS}


def values_of(field, text):
    """The checked values a sweepable flag's text names; a value given twice is refused."""
    flag, parse = flag_parsers()[field]
    if str(text).strip().lower() == "all" and field in ALL:
        return list(ALL[field])
    parts = str(text).split(",")
    if any(not part.strip() for part in parts):
        raise UsageError(flag, "a value or a comma-separated list of values, none empty",
                                      text)
    values = [parse(part.strip(), flag) for part in parts]
    check_given_once(values, flag, text)
    return values


def combinations(args):
    """(swept fields, [RunSettings...]) for parsed flags; every combination
    passes the same checks as a single run's settings."""
    lists = {}
    for field in SWEEPABLE:
        text = getattr(args, field, None)
        if text is not None:
            lists[field] = values_of(field, text)
    swept = [field for field in SWEEPABLE if len(lists.get(field, ())) > 1]
    fields = list(lists)
    made = []
    for values in itertools.product(*(lists[field] for field in fields)):
        made.append(run_settings.from_args(args, **dict(zip(fields, values))))
    return swept, made


def names(fields):
    """Swept settings as the outputs name them ("base unit, goal")."""
    return ", ".join(field.replace("_", " ") for field in fields)


def value_text(field, value):
    """A swept setting's value as the outputs show it: money whole when whole."""
    return str(engine_amount(value) if field in ("base_unit", "goal", "max_loss") else value)


def label(settings, swept):
    """The swept values of one combination, as a short text."""
    if not swept:
        return "%s, %s" % (settings.type, settings.prog)
    return ", ".join("%s %s" % (names([field]), value_text(field, getattr(settings, field))) for field in swept)
