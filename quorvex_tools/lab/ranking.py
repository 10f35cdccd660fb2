"""The order of a sweep's rows and how sure it is: every combination plays
the same seeds, so rows are compared seed by seed.

By "won": the difference of the two shares of "Won" over the seeds both
finished, from the discordant seeds (one won, the other did not), with the
paired-proportions interval. By "gain": the mean of the per-seed
differences of the final gains, with its interval.

The top row is chosen from the data, and with rows of equal chance every
row is "a best", so every claim that a row is worse than another is made
within the family of all pairs of the rows compared: each interval is at
a Bonferroni-corrected confidence over the K(K-1)/2 pairs of K rows. A row
whose interval against the top row holds 0 at that confidence is tied
with it; "best" is named only when no row is.

A race (RACE_ROUNDS rounds of seeds) spends its 5% error over the rounds
by linear alpha spending: once a fraction t of the seeds is played it may
have spent 5% x t in all, so each round spends its share of the seeds
(0.5% for ten equal rounds). Within a round of K rows still played, a row
is dropped when some other row still played beats it at the round's spend
Bonferroni-corrected over the K(K-1)/2 pairs (the comparison named is the
strongest, the lowest upper end). By Bonferroni across the rounds' spends,
valid whatever the correlation of the rounds, a study wrongly drops a row
in at most 5% of studies: among rows of equal chance it drops any row at
most 5% of the time, and the truly best row is dropped at most 5% of the
time whatever the others. The ties at the end are the last look's (the
same spend and pairs), so the rows tied with the top are exactly the other
rows played to the end. A dropped row plays no more seeds, so its paired
sums with every row it was compared with stay as they were when it was
dropped, and the comparison that dropped it is found again from the final
tally (dropped_by).

The choices worth weighing (the frontier): the rows played to the end
that no other such row beats on both the chance of "Won" and the mean gain,
each with 95% confidence corrected over the pairs of those rows (beating on
both is an intersection of two tests, each at the corrected level).
"""
import dataclasses
import math
import statistics

from ..engine_contract import WON
from . import pair_sums, race_rounds
from . import summary as summaries
from .ranking_record import Comparison, Rank

BY = ("won", "gain")
CONFIDENCE = 0.95
ALPHA = 1 - CONFIDENCE


def z_for(confidence, comparisons=1):
    """The two-sided normal quantile, Bonferroni-corrected."""
    return statistics.NormalDist().inv_cdf(1 - (1 - confidence) / (2 * max(1, comparisons)))


def pairs(count):
    return count * (count - 1) // 2


def spent(fraction):
    """The error a race may have spent in all once `fraction` of its seeds are played (linear spending)."""
    return ALPHA * min(1.0, max(0.0, fraction))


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
    """The strongest comparison in which another row beats a row."""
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


@dataclasses.dataclass
class Look:
    """One look at the rows: the error it spends and how many rows it compares."""
    alpha: float
    rows: int

    def z(self):
        return z_for(1 - self.alpha, pairs(self.rows))


def sweep_look(count):
    """The single look of a sweep played to the end (or merged): the whole 5% over all pairs."""
    return Look(ALPHA, count)


def race_look(played, runs, rows):
    """The look of a race after `played` of its `runs` seeds, with `rows`
    still played: the spend since the end of the round before."""
    edges = [stop for _, stop in race_rounds.rounds(0, runs, race_rounds.RACE_ROUNDS)]
    before = max([0] + [edge for edge in edges if edge < played])
    return Look(spent(played / runs) - spent(before / runs), rows)


def procedure(raced, count):
    """One line naming the error control of the ranking (and race)."""
    if raced:
        return ("the race's 5%% error spent linearly over its %d rounds of seeds (Bonferroni across the rounds), "
                "each round every row still played against every other (Bonferroni over all their pairs); the "
                "ties at the end are the last round's" % race_rounds.RACE_ROUNDS)
    return ("every row against every other at 95%% confidence, Bonferroni-corrected over the %d pairs of the %d "
            "rows" % (pairs(count), count))


def metric(t, start, by):
    """A row's figure to order by, from its tally (higher is better)."""
    if not t.ended:
        return -math.inf
    if by == "won":
        return t.outcomes.get(WON, 0) / t.ended
    return (t.balance_sum - t.ended * start) / t.ended


def paired(batch, row, top, by, z):
    """The Difference of row minus top over their shared seeds at `z`;
    None when they share no finished seed."""
    sums = batch.pair(row, top)
    n = sums.n
    if n == 0:
        return None
    if by == "won":
        diff = (sums.only_first_won - sums.only_second_won) / n
        variance = max(0.0, (sums.only_first_won + sums.only_second_won) / n - diff * diff) / n
    else:
        diff = sums.diff_sum / n
        variance = (max(0.0, (sums.diff_square_sum - sums.diff_sum * sums.diff_sum / n) / (n - 1)) / n
                    if n > 1 else 0.0)
    half = z * math.sqrt(variance)
    return Difference(diff, diff - half, diff + half)


def scale_of(by):
    return (lambda v: v) if by == "won" else summaries.from_cents


def comparison(against, difference, by, round_):
    """The Comparison that dropped a row in round `round_`, in the rank's units."""
    scale = scale_of(by)
    return Comparison(round=round_, against=against, diff=scale(difference.diff), low=scale(difference.low),
                      high=scale(difference.high))


def beaten_by(batch, row, others, by, z):
    """The strongest Beaten (the lowest upper end) in which one of `others`
    beats `row` at `z`, or None."""
    strongest = None
    for other in others:
        if other == row:
            continue
        difference = paired(batch, row, other, by, z)
        if difference is not None and difference.high < 0 and (strongest is None
                                                               or difference.high < strongest.difference.high):
            strongest = Beaten(other, difference)
    return strongest


def beaten_by_each(batch, rows, others, by, zs):
    """[beaten_by(batch, row, others[k], by, zs[k]) for each k, row of rows]: by
    "won", the pairs compared in native code, double for double."""
    native = pair_sums.won_beaters(batch, rows, others, zs) if by == "won" else [False] * len(rows)
    return [beaten_by(batch, row, others[k], by, zs[k]) if native[k] is False
            else None if native[k] is None else Beaten(native[k][0], Difference(*native[k][1]))
            for k, row in enumerate(rows)]


def order(batch, starts, by, dropped=None):
    """Combination indices best first: the rows played to the end by their
    figure, then the dropped ones, the later dropped first; equal ones in
    the order the flags list them."""
    dropped = dropped or {}
    return sorted(range(len(batch.tallies)),
                  key=lambda i: (-dropped.get(i, math.inf), -metric(batch.tallies[i], starts[i], by), i))


def final_look(batch, runs, dropped=None, rounds=None):
    """The look the ties at the end are judged at: a sweep's single look,
    or a race's last (its spend and the rows it compared)."""
    dropped = dropped or {}
    if rounds is None:
        return sweep_look(len(batch.tallies))
    survivors = [i for i in range(len(batch.tallies)) if i not in dropped]
    played = max((batch.tallies[i].runs for i in survivors), default=0)
    compared = len(survivors)
    if rounds and rounds[-1].last_seed - rounds[0].first_seed + 1 == played:
        compared = rounds[-1].playing
    return race_look(max(1, played), runs, compared)


def rank_rows(batch, starts, by, dropped=None, rounds=None, runs=None):
    """The RankedRows of a batch's rows. A raced batch gives its `rounds`
    and `runs` (seeds per row planned): its ties are its last look's."""
    dropped = dropped or {}
    ordered = order(batch, starts, by, dropped)
    top = ordered[0]
    z = final_look(batch, runs, dropped, rounds).z()
    scale = scale_of(by)
    ranks = {top: Rank(by=by, position=1, diff=scale(0.0), low=scale(0.0), high=scale(0.0), tied_with_top=False)}
    tied = []
    for position, index in enumerate(ordered[1:], start=2):
        difference = paired(batch, index, top, by, z)
        is_tied = difference is not None and difference.holds_zero() and index not in dropped
        if is_tied:
            tied.append(index)
        if difference is None:
            ranks[index] = Rank(by, position, None, None, None, False)
        else:
            ranks[index] = Rank(by, position, scale(difference.diff), scale(difference.low), scale(difference.high),
                                is_tied)
    return RankedRows(ranks, ordered, None if tied else top, [top] + tied if tied else [])


def dropped_by(batch, by, runs, dropped, rounds, label):
    """{index: the Comparison that dropped it, against the other row's
    `label(index)`}: each dropped row's round again, from the rows that
    round compared (their paired sums with it are as they were)."""
    indices, actives, zs = list(dropped), [], []
    for index in indices:
        look = rounds[dropped[index] - 1]
        actives.append([i for i in range(len(batch.tallies)) if dropped.get(i, math.inf) >= dropped[index]])
        played = look.last_seed - rounds[0].first_seed + 1
        zs.append(race_look(played, runs, look.playing).z())
    strongest = beaten_by_each(batch, indices, actives, by, zs)
    return {index: None if beaten is None else comparison(label(beaten.by), beaten.difference, by, dropped[index])
            for index, beaten in zip(indices, strongest)}


def race_drops(by, starts, runs):
    """The race's rule as Batch takes it: (BatchTally, active indices) -> the
    rows that some other active row beats at the round's look (`runs`:
    the seeds every row would play without the race)."""
    def drops(batch, active):
        if len(active) < 2:
            return []
        played = max(batch.tallies[i].runs for i in active)
        z = race_look(played, runs, len(active)).z()
        figure = {i: metric(batch.tallies[i], starts[i], by) for i in active}
        exact = {i for i in active if batch.tallies[i].ended == played}

        def may_beat(other, index):
            # rows that ended every seed played share them all, so the paired
            # difference is the difference of their figures: one not above
            # cannot beat (its interval holds its own difference)
            return not (other in exact and index in exact and starts[other] == starts[index]
                        and figure[other] <= figure[index])

        strongest = beaten_by_each(batch, list(active), [[j for j in active if may_beat(j, index)] for index in active],
                                   by, [z] * len(active))
        return [index for index, beaten in zip(active, strongest) if beaten is not None]
    return drops


def won_lead_needed(batch, candidates, z):
    """A lead in the chance of "Won" below which no candidate can beat
    another at `z`, or None when the candidates did not all finish every
    run on the same seeds (then the shares are not those of their pairs).

    Over the n seeds both finished, a lead d = (only_j - only_i) / n has
    the variance ((only_i + only_j) / n - d*d) / n >= (d - d*d) / n, since
    only_i + only_j >= n*d; d > z*sqrt(that) needs d > z*z / (n + z*z)."""
    tallies = [batch.tallies[i] for i in candidates]
    n = tallies[0].ended if tallies else 0
    if n == 0 or any(t.ended != t.runs or t.ended != n or t.seeds != tallies[0].seeds for t in tallies):
        return None
    return z * z / (n + z * z) - 1e-12  # a hair lower: the shares' rounding never drops a pair that could beat


def frontier(batch, starts, candidates):
    """The candidates (indices) that no other candidate beats on both the
    chance of "Won" and the mean gain, each at 95% corrected over their pairs."""
    z = sweep_look(len(candidates)).z()
    won = {i: metric(batch.tallies[i], starts[i], "won") for i in candidates}
    gain = {i: metric(batch.tallies[i], starts[i], "gain") for i in candidates}
    # The likeliest to beat a row come first: its answer is the same, found sooner.
    strongest_first = sorted(candidates, key=lambda j: (-won[j], -gain[j]))
    least_won_lead = won_lead_needed(batch, candidates, z)
    # most pairs decided in native code; the loop below takes over where they are too close to call there
    settled = pair_sums.frontier_scan(batch, candidates, strongest_first, won, gain, z, least_won_lead)
    out = []
    for i, start in zip(candidates, settled):
        beaten = start == pair_sums.BEATEN
        for j in strongest_first[start:] if start >= 0 else ():
            if least_won_lead is not None and won[j] - won[i] < least_won_lead:
                break  # no row after j leads i by enough on "Won" to beat it
            if j == i or won[j] <= won[i] or gain[j] <= gain[i]:
                continue
            by_won = paired(batch, i, j, "won", z)
            if by_won is None or by_won.high >= 0:
                continue
            by_gain = paired(batch, i, j, "gain", z)
            if by_gain is not None and by_gain.high < 0:
                beaten = True
                break
        if not beaten:
            out.append(i)
    return out
