"""The lab's records as a test wants them: a summary with the figures a
case names, every other figure that of a batch that played no run; a
made-up summary of set counts; ranked rows of a sweep of windows."""
import dataclasses

from quorvex_tools import run_settings, score_interval, table_rules
from quorvex_tools.lab import summary as summaries, tally
from quorvex_tools.lab.ranking_record import Rank
from quorvex_tools.lab.rows import Row
from quorvex_tools.lab.summary_record import (BelowFloor, Errors, LossPerUnit, Parted, Share, SizingModel, Spins,
                                              Spread, Staked, Summary, TableFigures, Unsettled)

EDGE = table_rules.EDGE


def summary_with(**figures):
    """A Summary of no run, but for `figures` (its fields by name)."""
    return dataclasses.replace(summaries.summarize(run_settings.DEFAULTS, tally.Tally()), **figures)


def kept(value, half, refused=0, unclosed=0, verdict="fits", below=0.0, law=0.0):
    """A loss per unit staked with a 95% interval of +-half; `below` and
    `law` the logs of the evidence that it is below the edge, and against it."""
    return LossPerUnit(value=value, low=value - half, high=value + half, edge=EDGE, law=law, below=below,
                       verdict=verdict, explained_by=Unsettled(refused, unclosed))


def shares(counts):
    """{name: Share} of outcome counts, as the summary holds them."""
    n = sum(counts.values())
    out = {}
    for name, runs in counts.items():
        low, high = score_interval.wilson(runs, n)
        out[name] = Share(runs=runs, share=runs / n if n else 0.0, low=low / 100, high=high / 100)
    return out


def gains(mean, worst=-50.0, best=15.0):
    return Spread(mean=mean, median=10.0, p5=-46.0, p95=15.0, worst=worst, best=best)


def loss(value=0.0271, low=0.0260, high=0.0282, verdict="fits", law=0.4, refused=0, unclosed=0):
    return LossPerUnit(value=value, low=low, high=high, edge=EDGE, law=law, below=0.0, verdict=verdict,
                       explained_by=Unsettled(refused_windows=refused, unclosed_bets=unclosed))


def summary(outcomes=None, parted=0, refused=0, unclosed=0, table=None, lpu="fits", model="chance",
            errors=0, gain=-0.73):
    """A Summary: `outcomes` the engine's counts, `table` the counts by
    the table's money (the engine's when not given), `model` a
    SizingModel (the chance 75.83% when not given)."""
    outcomes = {"Won": 754, "Lost": 246, "Tied": 0, "Table Limit": 0} if outcomes is None else outcomes
    ended = sum(outcomes.values())
    table = table or {"Won": outcomes["Won"], "Ahead": 0, "Tied": 0, "Lost": ended - outcomes["Won"]}
    return Summary(
        runs=ended + errors, ended=ended, first_seed=7, last_seed=7 + ended + errors - 1,
        outcomes=shares(outcomes), final_gain=gains(gain) if ended else None,
        spins=Spins(mean=27.0, median=27, longest=67) if ended else None,
        largest_stake=23.0 if ended else 0.0, deepest_drawdown=52.0 if ended else 0.0,
        parted=Parted(runs=parted, by_design=parted, disagree=0, refused_windows=refused, unclosed_bets=unclosed,
                      refused_chips=0),
        below_floor=BelowFloor(runs=0, most=0.0),
        errors=Errors(runs=errors, first="TableError: no chip" if errors else None, first_seed=7 if errors else None),
        model=SizingModel(chance=0.7583) if model == "chance" else model,
        staked=Staked(per_run_mean=123.4, total=round(123.4 * ended, 2)),
        loss_per_unit=(None if lpu is None or not ended else
                       loss(refused=refused, unclosed=unclosed) if lpu == "fits" else lpu),
        table=TableFigures(outcomes=shares(table), final_gain=gains(-0.2) if ended else None),
    )


def rank(position, diff=0.0, low=0.0, high=0.0, tied=False, by="won"):
    return Rank(by=by, position=position, diff=diff, low=low, high=high, tied_with_top=tied)


def sweep_rows(specs, by="won", race=None, **kw):
    """A Row per (window, Won count of 100, rank's diff, low, high, tied),
    given out of their rank's order."""
    rows = []
    for position, (window, won, diff, low, high, tied) in enumerate(specs):
        s = summary(outcomes={"Won": won, "Lost": 100 - won, "Tied": 0, "Table Limit": 0},
                    gain=round(-1 + diff, 2), **kw)
        rows.append(Row(position, dataclasses.replace(run_settings.DEFAULTS, window=window), s,
                        rank=rank(position + 1, diff, low, high, tied, by),
                        race=None if race is None else race[position]))
    return rows[::-1]
