"""A combination's settings as the lab's files carry them, both ways:
the document's "settings" and a store's identity."""
from .. import run_settings


def settings_values(settings):
    """A combination's settings as the document (and a store's identity) carry them."""
    return settings.as_dict()


def settings_of(values):
    """The RunSettings of a document's "settings" (its "runs" left aside)."""
    values = {k: v for k, v in values.items() if k != "runs"}
    values["chips"] = tuple(values["chips"])
    return run_settings.RunSettings(**values)
