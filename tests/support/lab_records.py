"""The lab's records as a test wants them: a summary with the figures a
case names, every other figure that of a batch that played no run."""
import dataclasses

from quorvex_tools import run_settings
from quorvex_tools.lab import summary, tally
from quorvex_tools.lab.summary_record import LossPerUnit, Unsettled

EDGE = 1 / 37


def summary_with(**figures):
    """A Summary of no run, but for `figures` (its fields by name)."""
    return dataclasses.replace(summary.summarize(run_settings.DEFAULTS, tally.Tally()), **figures)


def kept(value, half, refused=0, unclosed=0, verdict="fits", below=0.0, law=0.0):
    """A loss per unit staked with a 95% interval of +-half; `below` and
    `law` the logs of the evidence that it is below the edge, and against it."""
    return LossPerUnit(value=value, low=value - half, high=value + half, edge=EDGE, law=law, below=below,
                       verdict=verdict, explained_by=Unsettled(refused, unclosed))


def shares(counts):
    """{name: Share} of outcome counts, as a summary holds them."""
    return summary.shares(counts, list(counts), sum(counts.values()))
