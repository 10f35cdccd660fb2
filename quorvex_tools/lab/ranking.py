"""The order of a sweep's rows and how sure it is: every combination plays
the same seeds, so rows are compared seed by seed.

By "won": the difference of the two shares of "Won" over the seeds both
finished, each seed giving -1, 0 or 1. By "gain": the mean of the per-seed
differences of the final gains, each between the two rows' gain bounds
(run_bounds: the low of one less the high of the other, and so on). Both
are bounded, so their intervals are the betting confidence sequences of
bounds.py, which hold at any number of seeds and whatever the shape of
the differences (a difference that is 0 on most seeds and now and then
large is no narrower than its rare values allow), and at every look at once.

The top row is chosen from the data, and with rows of equal chance every
row is "a best", so every claim that a row is worse than another is made
within the family of all pairs of the rows compared: each interval is at
a Bonferroni-corrected confidence over the K(K-1)/2 pairs of K rows. A row
whose interval against the top row holds 0 at that confidence is tied
with it; "best" is named only when no row is.

A race (RACE_ROUNDS rounds of seeds) looks after every round. Its
intervals hold at every look at once (they are confidence sequences), so
no error is spent per round: every look is at 95% corrected over all the
pairs of the K rows the race began with, and a study wrongly drops a row
(drops one that is not worse than the row that beat it) in at most 5% of
studies, whatever the rows and the rounds. Within a round a row is dropped
when some other row still played beats it (the comparison named is the
clearest). The ties at the end are judged the same way, so the rows tied
with the top are exactly the other rows played to the end. A dropped row
plays no more seeds, so its paired sums with every row it was compared
with stay as they were when it was dropped, and the comparison that
dropped it is found again from the final tally (dropped_by).

The choices worth weighing (the frontier): the rows played to the end
that no other such row beats on both the chance of "Won" and the mean gain,
each with 95% confidence corrected over the pairs of those rows (beating on
both is an intersection of two tests, each at the corrected level).
"""
import dataclasses
import functools
import math

from ..engine_contract import WON
from . import bounds, race_rounds
from . import summary as summaries
from .ranking_record import Comparison, Rank

BY = ("won", "gain")
CONFIDENCE = 0.95
ALPHA = 1 - CONFIDENCE
WON_SPAN = (-1, 1)      # a seed's difference of two rows' "Won": -1, 0 or 1


def pairs(count):
    return count * (count - 1) // 2


@dataclasses.dataclass(frozen=True)
class Difference:
    """One row's figure minus another's over their shared seeds, with its
    interval: a share for "won", cents for "gain"."""
    diff: float
    low: float
    high: float

    def holds_zero(self):
        return self.low <= 0 <= self.high


@dataclasses.dataclass(frozen=True)
class Beaten:
    """The clearest comparison in which another row beats a row."""
    by: int                 # the other row's index
    difference: Difference  # the beaten row minus the other


@dataclasses.dataclass(frozen=True)
class RankedRows:
    """The ranks of a batch's rows: {index: Rank} (without the frontier),
    the indices best first, the best row's index (None when some rows tie
    with the top one) and the indices tied (the top one first; empty when
    none is)."""
    ranks: dict
    order: list
    best: object
    tied: list


@dataclasses.dataclass(frozen=True)
class Look:
    """A family of comparisons: the error `alpha` it may make in all, over
    every pair of its `rows`, with at most `most_n` shared seeds a pair."""
    alpha: float
    rows: int
    most_n: int

    def side_alpha(self):
        """The error of one side of one pair's interval (Bonferroni over the pairs)."""
        return self.alpha / max(1, pairs(self.rows)) / 2

    def bets(self, by):
        """The grid of bets: exact capitals (bounds.Counts) for "won", bounded ones for "gain"."""
        return _bets(self.side_alpha(), self.most_n, by == "won")


@functools.lru_cache(maxsize=64)
def _bets(side_alpha, most_n, exact):
    return bounds.grid(side_alpha, most_n, bounds.EXACT_MOST_BET if exact else bounds.MOST_BET)


def sweep_look(count, most_n):
    """The single look of a sweep played to the end (or merged): the whole 5% over all pairs."""
    return Look(ALPHA, count, most_n)


def race_look(runs, rows):
    """The race's look at every round: its bounds hold at every look at
    once, so each round spends the whole 5% over the pairs of the `rows`
    the race began with (`runs`: the seeds a row plays to the end)."""
    return Look(ALPHA, rows, runs)


def procedure(raced, count):
    """One line naming the error control of the ranking (and race)."""
    named = bounds.NAME
    if raced:
        return ("%s, valid at every one of the race's %d looks at once; every row against every other of the "
                "%d it began with at 95%% confidence, Bonferroni-corrected over their %d pairs; the ties at the "
                "end are judged the same way" % (named, race_rounds.RACE_ROUNDS, count, pairs(count)))
    return ("%s; every row against every other at 95%% confidence, Bonferroni-corrected over the %d pairs of the "
            "%d rows" % (named, pairs(count), count))


def metric(t, start, by):
    """A row's figure to order by, from its tally (higher is better)."""
    if not t.ended:
        return -math.inf
    if by == "won":
        return t.outcomes.get(WON, 0) / t.ended
    return (t.balance_sum - t.ended * start) / t.ended


def pair_sums(batch, row, top, by, spans):
    """The per-seed differences of row minus top over their shared finished
    seeds: bounds.Counts of -1, 0 and 1 for "won", bounds.Sums of cents for
    "gain"; None when they share none; `spans`: each row's (low, high) gain in cents."""
    n, only_row, only_top, diff_sum, square_sum = batch.pair(row, top)
    if n == 0:
        return None
    if by == "won":
        return bounds.Counts([(1, only_row), (-1, only_top), (0, n - only_row - only_top)], *WON_SPAN)
    (row_low, row_high), (top_low, top_high) = spans[row], spans[top]
    return bounds.Sums(n, diff_sum, square_sum, row_low - top_high, row_high - top_low)


def paired(batch, row, top, by, look, spans):
    """The Difference of row minus top over their shared seeds, at the
    look's corrected confidence: a share for "won", cents for "gain"; None
    when they share no finished seed."""
    sums = pair_sums(batch, row, top, by, spans)
    if sums is None:
        return None
    bets = look.bets(by)
    return Difference(sums.estimate(), bounds.end(sums, +1, look.side_alpha(), bets),
                      bounds.end(sums, -1, look.side_alpha(), bets))


def beats(batch, row, other, by, look, spans):
    """True when `other` beats `row` at the look: row minus other is below 0."""
    sums = pair_sums(batch, row, other, by, spans)
    return sums is not None and bounds.rejects(sums, 0, -1, look.side_alpha(), look.bets(by))


def scale_of(by):
    return (lambda v: v) if by == "won" else summaries.from_cents


def comparison(against, difference, by, round_):
    """The Comparison that dropped a row in round `round_`, in the rank's units."""
    scale = scale_of(by)
    return Comparison(round=round_, against=against, diff=scale(difference.diff), low=scale(difference.low),
                      high=scale(difference.high))


def clearness(batch, row, other, by):
    """How clearly row minus other lies below 0: (sum)^2 / (sum of squares)
    of its per-seed differences, 0 when it is not below."""
    n, only_row, only_other, diff_sum, square_sum = batch.pair(row, other)
    total, squares = (only_row - only_other, only_row + only_other) if by == "won" else (diff_sum, square_sum)
    if total >= 0 or not squares:
        return 0.0
    return total * total / squares


# No bet passes 1 / alpha below this clearness, in units of log(1 / alpha):
# s^2 / (2 q) bounds a bounded capital (Sums), 3 s^2 / (2 q) an exact one
# whose values are within one c of the mean tested (Counts of "won" at 0).
LEAST_CLEARNESS = {"won": 2 / 3, "gain": 2}
# The clearest comparisons tried in turn before a row is taken as not beaten.
TRIED = 3


def beaten_by(batch, row, others, by, look, spans):
    """The clearest Beaten in which one of `others` beats `row` at the
    look, or None: the others are tried from
    the clearest difference below 0 on (at most TRIED of them), and the
    first that beats it is named."""
    threshold = LEAST_CLEARNESS[by] * math.log(1 / look.side_alpha())
    found = []
    for other in others:
        if other == row:
            continue
        clear = clearness(batch, row, other, by)
        if clear >= threshold:
            found.append((-clear, other))
    for _, other in sorted(found)[:TRIED]:
        if bounds.rejects(pair_sums(batch, row, other, by, spans), 0, -1, look.side_alpha(), look.bets(by)):
            return Beaten(other, paired(batch, row, other, by, look, spans))
    return None


def order(batch, starts, by, dropped=None):
    """Combination indices best first: the rows played to the end by their
    figure, then the dropped ones, the later dropped first; equal ones in
    the order the flags list them."""
    dropped = dropped or {}
    return sorted(range(len(batch.tallies)),
                  key=lambda i: (-dropped.get(i, math.inf), -metric(batch.tallies[i], starts[i], by), i))


def final_look(batch, runs, dropped=None, rounds=None):
    """The look the ties at the end are judged at: a sweep's single look,
    or the race's (its bounds hold at every look, the last one too)."""
    count = len(batch.tallies)
    most_n = max((t.ended for t in batch.tallies), default=0)
    if rounds is None:
        return sweep_look(count, most_n)
    return race_look(max(1, runs or most_n), count)


def rank_rows(batch, starts, by, dropped=None, rounds=None, runs=None, spans=None):
    """The RankedRows of a batch's rows. A raced batch gives its `rounds`
    and `runs` (seeds per row planned): its ties are its last look's.
    `spans`: each row's (low, high) gain in cents (run_bounds.gain_span_cents)."""
    dropped = dropped or {}
    ordered = order(batch, starts, by, dropped)
    top = ordered[0]
    look = final_look(batch, runs, dropped, rounds)
    scale = scale_of(by)
    ranks = {top: Rank(by=by, position=1, diff=scale(0.0), low=scale(0.0), high=scale(0.0), tied_with_top=False)}
    tied = []
    for position, index in enumerate(ordered[1:], start=2):
        difference = paired(batch, index, top, by, look, spans)
        is_tied = difference is not None and difference.holds_zero() and index not in dropped
        if is_tied:
            tied.append(index)
        if difference is None:
            ranks[index] = Rank(by, position, None, None, None, False)
        else:
            ranks[index] = Rank(by, position, scale(difference.diff), scale(difference.low), scale(difference.high),
                                is_tied)
    return RankedRows(ranks, ordered, None if tied else top, [top] + tied if tied else [])


def dropped_by(batch, by, runs, dropped, rounds, label, spans=None):
    """{index: the Comparison that dropped it, against the other row's
    `label(index)`}: each dropped row's round again, from the rows that
    round compared (their paired sums with it are as they were)."""
    out = {}
    look = race_look(runs, len(batch.tallies))
    for index, round_ in dropped.items():
        active = [i for i in range(len(batch.tallies)) if dropped.get(i, math.inf) >= round_]
        beaten = beaten_by(batch, index, active, by, look, spans)
        out[index] = None if beaten is None else comparison(label(beaten.by), beaten.difference, by, round_)
    return out


def race_drops(by, starts, runs, spans=None):
    """The race's rule as Batch takes it: (BatchTally, active indices) -> the
    rows that some other active row beats at the race's look (`runs`:
    the seeds every row would play without the race)."""
    look = race_look(runs, len(starts))

    def drops(batch, active):
        if len(active) < 2:
            return []
        played = max(batch.tallies[i].runs for i in active)
        figure = {i: metric(batch.tallies[i], starts[i], by) for i in active}
        exact = {i for i in active if batch.tallies[i].ended == played}

        def may_beat(other, index):
            # rows that ended every seed played share them all, so the paired
            # difference is the difference of their figures: one not above
            # cannot beat (its interval holds its own difference)
            return not (other in exact and index in exact and starts[other] == starts[index]
                        and figure[other] <= figure[index])

        return [index for index in active
                if beaten_by(batch, index, [j for j in active if may_beat(j, index)], by, look, spans) is not None]
    return drops


def won_lead_needed(batch, candidates, look):
    """A lead in the chance of "Won" below which no candidate can beat
    another at the look, or None when the candidates did not all finish
    every run on the same seeds (then the shares are not those of their pairs).

    Over the n seeds both finished, a lead d = (only_j - only_i) / n is
    beaten only when (n d)^2 / (only_i + only_j) >= k log(1 / alpha), k =
    LEAST_CLEARNESS["won"] (see beaten_by), and only_i + only_j >= n d: so
    d >= k log(1 / alpha) / n."""
    tallies = [batch.tallies[i] for i in candidates]
    n = tallies[0].ended if tallies else 0
    if n == 0 or any(t.ended != t.runs or t.ended != n or t.seeds != tallies[0].seeds for t in tallies):
        return None
    # a hair lower: the shares' rounding never drops a pair
    return LEAST_CLEARNESS["won"] * math.log(1 / look.side_alpha()) / n - 1e-12


def frontier(batch, starts, candidates, spans=None):
    """The candidates (indices) that no other candidate beats on both the
    chance of "Won" and the mean gain, each at 95% corrected over their pairs."""
    look = sweep_look(len(candidates), max((batch.tallies[i].ended for i in candidates), default=0))
    won = {i: metric(batch.tallies[i], starts[i], "won") for i in candidates}
    gain = {i: metric(batch.tallies[i], starts[i], "gain") for i in candidates}
    # The likeliest to beat a row come first: its answer is the same, found sooner.
    strongest_first = sorted(candidates, key=lambda j: (-won[j], -gain[j]))
    least_won_lead = won_lead_needed(batch, candidates, look)
    out = []
    for i in candidates:
        beaten = False
        for j in strongest_first:
            if least_won_lead is not None and won[j] - won[i] < least_won_lead:
                break  # no row after j leads i by enough on "Won" to beat it
            if j == i or won[j] <= won[i] or gain[j] <= gain[i]:
                continue
            if beats(batch, i, j, "won", look, spans) and beats(batch, i, j, "gain", look, spans):
                beaten = True
                break
        if not beaten:
            out.append(i)
    return out
