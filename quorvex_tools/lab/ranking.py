"""The order of a sweep's rows and how sure it is: every combination plays
the same seeds, so each row is compared with the top row seed by seed.

By "won": the difference of the two shares of "Won" over the seeds both
finished, from the discordant seeds (one won, the other did not), with the
paired-proportions interval. By "gain": the mean of the per-seed
differences of the final gains, with its interval. A row whose interval
holds 0 is tied with the top row; "best" is named only when no row is.

A race drops, after each round, the rows whose interval lies wholly below
0 at a confidence corrected for the number of rows compared (Bonferroni).
"""
import math
import statistics

from ..engine_contract import WON
from . import summary as summaries

BY = ("won", "gain")
CONFIDENCE = 0.95


def z_for(confidence, comparisons=1):
    """The two-sided normal quantile, Bonferroni-corrected."""
    return statistics.NormalDist().inv_cdf(1 - (1 - confidence) / (2 * max(1, comparisons)))


def metric(t, start, by):
    """A row's figure to order by, from its tally (higher is better)."""
    if not t.ended:
        return -math.inf
    if by == "won":
        return t.outcomes.get(WON, 0) / t.ended
    return (t.balance_sum - t.ended * start) / t.ended


def paired(batch, row, top, by, z):
    """(diff, low, high) of row minus top over their shared seeds: a share
    for "won", cents for "gain"; None when they share no finished seed."""
    n, only_row, only_top, diff_sum, square_sum = batch.pair(row, top)
    if n == 0:
        return None
    if by == "won":
        diff = (only_row - only_top) / n
        variance = max(0.0, (only_row + only_top) / n - diff * diff) / n
    else:
        diff = diff_sum / n
        variance = (max(0.0, (square_sum - diff_sum * diff_sum / n) / (n - 1)) / n) if n > 1 else 0.0
    half = z * math.sqrt(variance)
    return diff, diff - half, diff + half


def order(batch, starts, by, dropped=None):
    """Combination indices best first: the rows played to the end by their
    figure, then the dropped ones, the later dropped first; equal ones in
    the order the flags list them."""
    dropped = dropped or {}
    return sorted(range(len(batch.tallies)),
                  key=lambda i: (-dropped.get(i, math.inf), -metric(batch.tallies[i], starts[i], by), i))


def rank_rows(batch, starts, by, dropped=None):
    """({index: rank dict}, [indices best first], {"by", "best", "tied"}
    with indices in place of labels)."""
    ordered = order(batch, starts, by, dropped)
    top = ordered[0]
    z = z_for(CONFIDENCE)
    scale = (lambda v: v) if by == "won" else summaries.from_cents
    ranks = {top: {"by": by, "position": 1, "diff": scale(0.0), "low": scale(0.0), "high": scale(0.0),
                   "tied_with_top": False}}
    tied = []
    for position, index in enumerate(ordered[1:], start=2):
        found = paired(batch, index, top, by, z)
        diff, low, high = found if found else (None, None, None)
        is_tied = found is not None and low <= 0 <= high
        if is_tied:
            tied.append(index)
        ranks[index] = {"by": by, "position": position, "diff": scale(diff), "low": scale(low),
                        "high": scale(high), "tied_with_top": is_tied}
    return ranks, ordered, {"by": by, "best": None if tied else top, "tied": [top] + tied if tied else []}


def race_drops(by, starts):
    """The race's rule as Batch takes it: (BatchTally, active indices) -> the
    rows worse than the top row with corrected confidence."""
    def drops(batch, active):
        if len(active) < 2:
            return []
        top = max(active, key=lambda i: (metric(batch.tallies[i], starts[i], by), -i))
        z = z_for(CONFIDENCE, len(active) - 1)
        out = []
        for index in active:
            if index == top:
                continue
            found = paired(batch, index, top, by, z)
            if found is not None and found[2] < 0:
                out.append(index)
        return out
    return drops

