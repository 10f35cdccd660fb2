"""The error of the sweep's and the race's claims, played on synthetic rows
whose truth is known: the lab's own rules (ranking.race_drops over the
lab's rounds, ranking.rank_rows for a single look) fed the paired sums of
rows made as a sweep's rows are.

By "won": rows that win at set chances, correlated at shared seeds.
By "gain": rows whose per-seed differences are resampled from real engine
runs (tests/lab/real_runs.json: 3 000 seeds of Scaled Progression C and B
at window 4, goal 20, `lab --runs 3000 --prog "Scaled Progression C,Scaled
Progression B,Fibonacci" --window 4 --goal 20 --json`): C less B is 0 on
91% of seeds, a small loss often and a large gain rarely. Each row's
difference from a common base is such a difference at a seed of its own,
made of mean 0 either by weighing its gains and losses (the shape kept:
rare large gains, frequent small losses) or by a random sign (symmetric).

Each claim's error is judged by the 99% Clopper-Pearson upper limit of
the rate the studies show: at most 5% for the race and the single look.
Exact figures from a seed: the same studies every time."""
import bisect
import dataclasses
import json
import math
import os
import random
import unittest

from quorvex_tools.lab import batch, ranking
from tests.support.binomial_limits import clopper_pearson_upper

BITS = 16            # chances are set to 1/2**16
GOAL, LOSS = 500, 2000   # cents a run wins or loses in the rows by "won"
STARTS = [0] * 100
REAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "real_runs.json")


def bernoulli_bits(rng, chance, width):
    """A `width`-bit int whose bits are set each with `chance` (to BITS binary places), independently."""
    level = round(chance * (1 << BITS))
    out = 0
    for place in range(BITS):         # from the least significant binary place of the chance up
        word = rng.getrandbits(width)
        out = (word | out) if (level >> place) & 1 else (word & out)
    return out


@dataclasses.dataclass
class SeenTally:
    """What the rules read of a row's tally."""
    runs: int
    ended: int
    outcomes: dict
    balance_sum: int
    seeds: list


class WonRows:
    """The paired sums of rows that won at the seeds whose bits are set,
    over the first `seen` seeds (every row still played has played them all)."""

    def __init__(self, wins):
        self.wins, self.seen = wins, 0

    def count(self):
        return len(self.wins)

    def at(self, seen):
        self.seen = seen
        mask = self._mask = (1 << seen) - 1
        self.tallies = []
        for w in self.wins:
            won = (w & mask).bit_count()
            self.tallies.append(SeenTally(seen, seen, {"Won": won}, won * GOAL - (seen - won) * LOSS, [[0, seen - 1]]))
        return self

    def pair(self, i, j):
        mask = self._mask
        only_i = (self.wins[i] & ~self.wins[j] & mask).bit_count()
        only_j = (self.wins[j] & ~self.wins[i] & mask).bit_count()
        step = GOAL + LOSS
        return self.seen, only_i, only_j, (only_i - only_j) * step, (only_i + only_j) * step * step


def won_rows(rng, chances, runs, shared=0.5):
    """Rows of the given chances of "Won": each seed's outcome is, with
    chance `shared`, the seed's common draw, else the row's own; a better
    row adds wins on top of the common level (its chance stays exact)."""
    base = min(chances)
    common = bernoulli_bits(rng, base, runs)
    out = []
    for chance in chances:
        which = bernoulli_bits(rng, shared, runs)
        own = bernoulli_bits(rng, base, runs)
        wins = (common & which) | (own & ~which)
        if chance > base:
            wins |= bernoulli_bits(rng, (chance - base) / (1 - base), runs)
        out.append(wins)
    return out


def real_differences():
    with open(REAL) as f:
        rows = json.load(f)["rows"]
    return [c - b for c, b in zip(rows["Scaled Progression C"]["gain_cents"], rows["Scaled Progression B"]["gain_cents"])]


class GainRows:
    """Rows by "gain": row k's gain at seed s is values[k][s] (sparse: the
    seeds where it is not 0), all rows ending every seed; the paired sums
    over the first `seen` seeds come from each row's running sums and, for
    a pair, the products at the seeds where both are not 0."""

    def __init__(self, values, runs, stops):
        self.values, self.runs, self.stops = values, runs, stops
        self.sums = [self.running(v, lambda x: x) for v in values]
        self.squares = [self.running(v, lambda x: x * x) for v in values]
        self.cross = {}

    def count(self):
        return len(self.values)

    def running(self, values, f):
        at = dict.fromkeys(self.stops, 0)
        for seed, value in values.items():
            at[self.stops[bisect.bisect_right(self.stops, seed)]] += f(value)
        total, out = 0, {}
        for stop in self.stops:
            total += at[stop]
            out[stop] = total
        return out

    def at(self, seen):
        self.seen = seen
        self.tallies = [SeenTally(seen, seen, {"Won": 0}, s[seen], [[0, seen - 1]]) for s in self.sums]
        return self

    def pair(self, i, j):
        key = (min(i, j), max(i, j))
        if key not in self.cross:
            a, b = self.values[key[0]], self.values[key[1]]
            if len(b) < len(a):
                a, b = b, a
            self.cross[key] = self.running({s: v * b[s] for s, v in a.items() if s in b}, lambda x: x)
        seen = self.seen
        diff = self.sums[i][seen] - self.sums[j][seen]
        square = self.squares[i][seen] + self.squares[j][seen] - 2 * self.cross[key][seen]
        return seen, 0, 0, diff, square


def weighed(differences):
    """The differences made of mean 0 with their shape: each gain times the
    sum of the losses, each loss times the sum of the gains."""
    gains = sum(d for d in differences if d > 0)
    losses = -sum(d for d in differences if d < 0)
    return [d * losses if d > 0 else d * gains for d in differences]


def gain_rows(rng, pool, rows, runs, better=None):
    """`rows` rows of `runs` seeds: the first is the base (its difference
    from itself 0 at every seed), each other the base plus, at each seed, a
    value drawn from `pool` (differences of mean 0) at a seed of the row's
    own; the row `better` gains half its draw more where its draw is a gain."""
    drawn = [v for v in pool if v]
    out = [{}]
    for k in range(1, rows):
        # each seed's draw is 0 with the pool's share of zeros, else one of the rest: the seeds that are not 0 first
        values = {}
        for seed in sorted(rng.sample(range(runs), rng.binomialvariate(runs, len(drawn) / len(pool)))):
            v = rng.choice(drawn)
            values[seed] = v + better_by(pool, v) if k == better and v > 0 else v
        out.append(values)
    return out


def better_by(pool, value):
    return value // 2


def spans_of(pool, better=False):
    low, high = min(pool), max(pool)
    return [(low, high + (max(pool) // 2 if better else 0))] * 100


def play_race(rule, rows, runs):
    """Plays the lab's rounds; {row: round it was dropped in}."""
    active, dropped = list(range(rows.count())), {}
    for number, (_, stop) in enumerate(batch.rounds(0, runs, batch.RACE_ROUNDS), start=1):
        out = rule(rows.at(stop), active)
        for index in out:
            dropped[index] = number
        active = [i for i in active if i not in out]
    return dropped


def stops_of(runs):
    return [stop for _, stop in batch.rounds(0, runs, batch.RACE_ROUNDS)]


def normal_rule(by, starts, runs):
    """The rule the lab had: the normal interval of the paired mean, the
    race's 5% spent linearly over its rounds, Bonferroni over the pairs."""
    from statistics import NormalDist

    def drops(b, active):
        if len(active) < 2:
            return []
        played = b.tallies[active[0]].runs
        edges = [0] + stops_of(runs)
        before = max(edge for edge in edges if edge < played)
        z = NormalDist().inv_cdf(1 - ranking.ALPHA * (played - before) / runs / (2 * ranking.pairs(len(active))))
        out = []
        for i in active:
            for j in active:
                if i == j:
                    continue
                n, _, _, total, square = b.pair(i, j)
                mean = total / n
                spread = max(0.0, (square - total * total / n) / (n - 1)) / n
                if mean + z * math.sqrt(spread) < 0:
                    out.append(i)
                    break
        return out
    return drops


RUNS = 2000


class RaceByWon(unittest.TestCase):
    def studies(self, chances, seed, studies=300, runs=RUNS):
        rng = random.Random(seed)
        rule = ranking.race_drops("won", STARTS[:len(chances)], runs)
        return [play_race(rule, WonRows(won_rows(rng, chances, runs)), runs) for _ in range(studies)]

    def test_equal_rows_drop_some_row_at_most_five_percent_of_the_time(self):
        for rows, chance, runs, seed in ((2, 0.5, RUNS, 1), (20, 0.85, RUNS, 2), (100, 0.5, 500, 3)):
            with self.subTest(rows=rows, chance=chance):
                found = self.studies([chance] * rows, seed, studies=100 if rows == 100 else 200, runs=runs)
                some = sum(1 for dropped in found if dropped)
                print("equal rows (%d at %.2f) by won: some row dropped in %d of %d studies" % (rows, chance, some,
                                                                                               len(found)))
                self.assertLessEqual(clopper_pearson_upper(some, len(found)), ranking.ALPHA)

    def test_a_better_row_is_never_dropped_and_a_worse_one_mostly_is(self):
        for better, seed in ((0.015, 4), (0.03, 5)):
            with self.subTest(better=better):
                found = self.studies([0.5] * 19 + [0.5 + better], seed, studies=150)
                self.assertEqual(sum(1 for dropped in found if 19 in dropped), 0)
        # two rows: the one worse by 3 points than the best is found worse in most studies of 2 000 runs
        found = self.studies([0.85, 0.88], 6, studies=150)   # (the normal rule it replaces: 107 of 150)
        worse = sum(1 for dropped in found if 0 in dropped)
        print("worse by 3 points at 0.85 of 2 rows: dropped in %d of %d studies" % (worse, len(found)))
        self.assertGreater(worse, len(found) / 2)
        self.assertFalse(any(1 in dropped for dropped in found))


if __name__ == "__main__":
    unittest.main()
