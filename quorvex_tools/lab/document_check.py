"""The checks of a lab document that the merge reads as a part of a batch:
every value the reading takes from it has the kind the lab writes, so
that a file at fault is told as parts.Unreadable, naming the file and the
value, and whatever fails after these checks is a fault of the tool.
"""
import dataclasses
import numbers

from .. import run_settings
from . import tally as tallies
from . import parts

WIDTH = tallies.WIDTH

# The keys of a run's entry (run_result.RunResult.to_json) and the kind of each.
_RUN_KEYS = {"seed": "whole", "outcome": "text?", "final_balance": "number?", "spins": "whole",
             "staked": "number", "max_stake": "number", "error": "text?", "lowest_balance": "number?",
             "table_balance": "number", "parted": "text?", "refused_windows": "whole", "unclosed_bets": "whole"}
_LATER_RUN_KEYS = {"refused_chips": "whole", "below_floor": "number"}   # absent from older files
_KIND_OF_TYPE = {int: "whole", str: "text", tuple: "numbers", float: "number"}
_SETTINGS_KINDS = {field.name: _KIND_OF_TYPE.get(field.type, "any")
                   for field in dataclasses.fields(run_settings.RunSettings)}


def _is(kind, value):
    if kind == "any":
        return True
    optional = kind.endswith("?")
    if value is None:
        return optional
    kind = kind.rstrip("?")
    if kind == "whole":
        return type(value) is int
    if kind == "number":
        return isinstance(value, numbers.Real) and not isinstance(value, bool)
    if kind == "text":
        return isinstance(value, str)
    if kind == "numbers":
        return isinstance(value, list) and all(_is("number", v) for v in value)
    raise AssertionError(kind)


class _Where:
    """Refusals of one file: "NAME: not a lab document (WHAT)"."""

    def __init__(self, name):
        self.name = name

    def refuse(self, what):
        raise parts.Unreadable("%s: not a lab document (%s)" % (self.name, what))

    def mapping(self, value, what):
        if not isinstance(value, dict):
            self.refuse("%s is not an object" % what)
        return value

    def listing(self, value, what):
        if not isinstance(value, list):
            self.refuse("%s is not a list" % what)
        return value

    def keys(self, entry, kinds, what, required=True):
        for key, kind in kinds.items():
            if key not in entry:
                if required:
                    self.refuse('%s has no "%s"' % (what, key))
                continue
            if not _is(kind, entry[key]):
                self.refuse('%s has a "%s" of %r' % (what, key, entry[key]))


def check(document, name):
    """Unreadable unless `document` (a dict) has the shape of a lab document."""
    where = _Where(name)
    swept = where.listing(document.get("swept", []), '"swept"')
    if not all(isinstance(field, str) for field in swept):
        where.refuse('"swept" is not a list of setting names')
    if document.get("ranking") is not None:
        where.mapping(document["ranking"], '"ranking"')
    if "combinations" in document:
        entries = where.listing(document["combinations"], '"combinations"')
        if not entries:
            where.refuse('"combinations" is empty')
    else:
        entries = [document]
    for position, entry in enumerate(entries):
        what = "combination %d" % position if "combinations" in document else "the document"
        _check_entry(where, where.mapping(entry, what), what)
    if "part" in document:
        _check_part(where, where.mapping(document["part"], '"part"'))


def _check_entry(where, entry, what):
    if "settings" not in entry:
        where.refuse('%s has no "settings"' % what)
    settings = where.mapping(entry["settings"], '"settings" of %s' % what)
    unknown = sorted(set(settings) - set(_SETTINGS_KINDS) - {"runs"})
    if unknown:
        where.refuse('"settings" of %s has the unknown key "%s"' % (what, unknown[0]))
    where.keys(settings, _SETTINGS_KINDS, '"settings" of %s' % what, required=False)
    summary = where.mapping(entry.get("summary"), '"summary" of %s' % what)
    if "model" not in summary:
        where.refuse('"summary" of %s has no "model"' % what)
    model = summary["model"]
    if model is not None and not (isinstance(model, dict) and (_is("number", model.get("chance"))
                                                               or isinstance(model.get("none"), str))):
        where.refuse('"summary" of %s has a "model" of %r' % (what, model))
    if "runs" in entry:
        for number, run in enumerate(where.listing(entry["runs"], '"runs" of %s' % what)):
            run_what = "run %d of %s" % (number, what)
            where.mapping(run, run_what)
            where.keys(run, _RUN_KEYS, run_what)
            where.keys(run, _LATER_RUN_KEYS, run_what, required=False)


def _check_part(where, part):
    tallies_ = where.listing(part.get("tallies"), '"tallies" of "part"')
    ints = {name: "whole" for name in tallies.Tally.INTS}
    later = {name: "whole" for name in tallies.Tally.LATER_INTS}
    for number, tally in enumerate(tallies_):
        what = "tally %d of \"part\"" % number
        where.mapping(tally, what)
        where.keys(tally, ints, what)
        where.keys(tally, later, what, required=False)
        where.keys(tally, {"lowest": "whole?"}, what)
        for name in tallies.Tally.HISTOGRAMS:
            counts = where.mapping(tally.get(name), '"%s" of %s' % (name, what))
            if not all(type(count) is int for count in counts.values()):
                where.refuse('"%s" of %s holds a count that is not a whole number' % (name, what))
        first_error = tally.get("first_error", "absent")
        if first_error is not None and not (isinstance(first_error, list) and len(first_error) == 2
                                            and type(first_error[0]) is int and isinstance(first_error[1], str)):
            where.refuse('%s has a "first_error" of %r' % (what, first_error))
        seeds = where.listing(tally.get("seeds"), '"seeds" of %s' % what)
        if not all(isinstance(r, list) and len(r) == 2 and all(type(s) is int for s in r) for r in seeds):
            where.refuse('"seeds" of %s is not a list of [first, last] seeds' % what)
    for pair in where.listing(part.get("pairs"), '"pairs" of "part"'):
        if not (isinstance(pair, list) and len(pair) == 2 + WIDTH and all(type(v) is int for v in pair)):
            where.refuse('"pairs" of "part" holds %r, not %d whole numbers' % (pair, 2 + WIDTH))
