"""The summary of a batch's runs of one combination (a
summary_record.Summary), made from the mergeable tally of its runs
(tally.Tally), so that a summary is the same whichever worker played which
run and whatever the number of runs.

What the table kept of each unit staked is its ledger's ratio over the
runs (taken minus paid, over taken), with the 95% interval of the share of
every stake the wheel keeps, from the spins (lab/row_bounds.py), beside the
wheel's edge 1/37; `law` and `below` are the logs of the evidence against
the edge that the law-of-the-game check (lab/faults.py) and the wheel's
line (lab/claims.py) weigh; its verdict is what the check finds for the
row as if it were the study's only one ("fits", "explained" by runs with
refused windows or unclosed bets, which leave stakes unsettled, or
"fault"); a sweep judges its rows again together. The ledger's
`mis_settled` counts the runs with a spin the table settled against the
game's rules (lab/settlement.py): a fault whatever the number of runs.
"""
import bisect
import dataclasses
import math

from .. import score_interval
from ..engine_contract import LOST, OUTCOMES, TIED, WON
from ..money import from_cents, to_cents
from ..table_rules import EDGE
from . import faults as fault_checks
from . import row_bounds
from . import tally as tallies
from .summary_record import EXPLAINED  # noqa: F401  (the verdict as the summary's readers name it)
from .summary_record import (BelowFloor, Errors, Ledger, LossPerUnit, Parted, Share, Spins, Spread, Staked,
                             Summary, TableFigures, Unsettled)

TABLE_OUTCOMES = (WON, "Ahead", TIED, LOST)
Z95 = score_interval.Z95


def wilson(successes, n):
    """The 95% score interval of a share, as fractions (0.0 to 1.0)."""
    low, high = score_interval.wilson(successes, n)
    return low / 100, high / 100


def percentile(ordered, q):
    """The q-th quantile (0..1) of sorted values, linear between ranks."""
    if not ordered:
        return None
    at = (len(ordered) - 1) * q
    low = math.floor(at)
    high = min(low + 1, len(ordered) - 1)
    return ordered[low] + (ordered[high] - ordered[low]) * (at - low)


class Ranks:
    """The values a histogram {str(int): count} holds, as the sorted list
    of them would give them, without making the list."""

    def __init__(self, histogram, shift=0):
        items = sorted((int(k) + shift, c) for k, c in histogram.items() if c)
        self.values = [v for v, _ in items]
        self.ends = []
        total = 0
        for _, c in items:
            total += c
            self.ends.append(total)
        self.n = total

    def __len__(self):
        return self.n

    def __getitem__(self, rank):
        if rank < 0:
            rank += self.n
        if not 0 <= rank < self.n:
            raise IndexError(rank)
        return self.values[bisect.bisect_right(self.ends, rank)]

    def total(self):
        return sum(v * (end - (self.ends[i - 1] if i else 0)) for i, (v, end) in enumerate(zip(self.values, self.ends)))


def spread(values, scale=from_cents):
    """The Spread of `values` (a sorted sequence or Ranks; any iterable
    otherwise): mean, median, 5th and 95th percentiles, worst and best."""
    ordered = values if isinstance(values, Ranks) else sorted(values)
    if not len(ordered):
        return None
    total = ordered.total() if isinstance(ordered, Ranks) else sum(ordered)
    return Spread(mean=scale(total / len(ordered)), median=scale(percentile(ordered, 0.5)),
                  p5=scale(percentile(ordered, 0.05)), p95=scale(percentile(ordered, 0.95)),
                  worst=scale(ordered[0]), best=scale(ordered[-1]))


def gain_figures(t, start, settings):
    """The spread of the final gains and the interval of their mean."""
    out = spread(Ranks(t.balances, -start))
    if out is None:
        return None
    low, high = row_bounds.gain_interval(t, settings)
    return dataclasses.replace(out, low=low, high=high)


def start_cents(settings):
    return to_cents(settings.balance)


def final_gains(settings, results):
    """The final gains of the runs that ended, in cents."""
    start = start_cents(settings)
    return [to_cents(r.final_balance) - start for r in results if r.error is None]


def as_tally(runs):
    """A Tally, or one made of RunResults."""
    if isinstance(runs, tallies.Tally):
        return runs
    t = tallies.Tally()
    for r in runs:
        t.add(r)
    return t


def shares(counts, names, n):
    out = {}
    for name in names:
        count = counts.get(name, 0)
        low, high = wilson(count, n)
        out[str(name)] = Share(runs=count, share=count / n if n else 0.0, low=low, high=high)
    return out


def table_figures(t, start, goal):
    ranks = Ranks(t.tables, -start)
    counts = dict.fromkeys(TABLE_OUTCOMES, 0)
    for gain, c in t.tables.items():
        gain = int(gain) - start
        name = WON if gain >= goal else "Ahead" if gain > 0 else TIED if gain == 0 else LOST
        counts[name] += c
    return TableFigures(outcomes=shares(counts, TABLE_OUTCOMES, t.ended), final_gain=spread(ranks))


def loss_per_unit(t, start, settings):
    """What the table kept of each unit staked, with the 95% interval of
    the spins' share, and the evidence against the wheel's edge."""
    if not t.staked_sum:
        return None
    spins = row_bounds.kept_sums(t)
    low, high = row_bounds.kept_interval(spins)
    law, below = row_bounds.evidence(spins)
    unjudged = LossPerUnit(value=(t.ended * start - t.table_sum) / t.staked_sum, low=low, high=high, edge=EDGE,
                           law=law, below=below, verdict=None,
                           explained_by=Unsettled(refused_windows=t.with_refused, unclosed_bets=t.with_unclosed))
    return dataclasses.replace(unjudged, verdict=fault_checks.verdict(unjudged, 1))


def summarize(settings, runs, model=None):
    """The Summary of the runs of `settings` (a Tally, or RunResults);
    `model` the sizing model's SizingModel for the same amounts, or None."""
    t = as_tally(runs)
    start = start_cents(settings)
    n = t.ended
    names = list(OUTCOMES) + sorted(set(t.outcomes) - set(OUTCOMES))
    spins = Ranks(t.spins)
    spin_spread = None
    if n:
        spin_spread = Spins(mean=round(t.spins_sum / n, 2), median=percentile(spins, 0.5), longest=spins[-1])
    goal = to_cents(settings.goal)
    return Summary(
        runs=t.runs,
        ended=n,
        first_seed=t.first_seed() if t.runs else settings.seed,
        last_seed=t.last_seed(),
        outcomes=shares(t.outcomes, names, n),
        final_gain=gain_figures(t, start, settings),
        spins=spin_spread,
        largest_stake=from_cents(t.largest_stake),
        deepest_drawdown=from_cents(max(0, start - t.lowest) if t.lowest is not None else 0),
        parted=Parted(runs=t.parted, by_design=t.by_design, disagree=t.disagree, refused_windows=t.parted_refused,
                      unclosed_bets=t.parted_unclosed, refused_chips=t.parted_chips),
        below_floor=BelowFloor(runs=t.below_floor, most=from_cents(t.below_floor_most)),
        errors=Errors(runs=t.errors, first=t.first_error[1] if t.first_error else None,
                      first_seed=t.first_error[0] if t.first_error else None),
        model=model,
        staked=Staked(per_run_mean=from_cents(t.staked_sum / n) if n else None, total=from_cents(t.staked_sum)),
        loss_per_unit=loss_per_unit(t, start, settings),
        table=table_figures(t, start, goal),
        ledger=Ledger(mis_settled=t.mis_settled),
    )
