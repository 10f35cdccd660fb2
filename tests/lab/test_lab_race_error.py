"""The race's error, played on synthetic rows whose truth is known: the
lab's own rule (ranking.race_drops, over the lab's rounds) fed the paired
sums of rows that win at set chances, correlated at shared seeds as the
rows of a sweep are. Among rows of equal chance a study may drop some row
at most 5% of the time; a row truly better by 2 points is almost never
dropped. Exact figures from a seed: the same studies every time."""
import dataclasses
import math
import random
import unittest

from quorvex_tools.lab import batch, ranking, tally

BITS = 16            # chances are set to 1/2**16
GOAL, LOSS = 500, 2000   # cents a run wins or loses: the gain follows "Won"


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
    """What the rule reads of a row's tally."""
    runs: int
    ended: int
    outcomes: dict
    balance_sum: int


class SyntheticBatch:
    """The paired sums of rows that won at the seeds whose bits are set,
    over the first `seen` seeds (every row still played has played them all)."""

    def __init__(self, wins, start):
        self.wins, self.start, self.seen = wins, start, 0

    def at(self, seen):
        self.seen = seen
        mask = (1 << seen) - 1
        self.tallies = []
        for w in self.wins:
            won = (w & mask).bit_count()
            self.tallies.append(SeenTally(seen, seen, {"Won": won},
                                          seen * self.start + won * GOAL - (seen - won) * LOSS))
        self._mask = mask
        return self

    def pair(self, i, j):
        mask = self._mask
        only_i = (self.wins[i] & ~self.wins[j] & mask).bit_count()
        only_j = (self.wins[j] & ~self.wins[i] & mask).bit_count()
        step = GOAL + LOSS
        return tally.Paired(self.seen, only_i, only_j, (only_i - only_j) * step, (only_i + only_j) * step * step)


def rows_of(rng, chances, runs, shared):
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


def race(rule, wins, runs, start=10000):
    """Plays the lab's rounds; {row: round it was dropped in}."""
    played = SyntheticBatch(wins, start)
    active, dropped = list(range(len(wins))), {}
    for number, (_, stop) in enumerate(batch.rounds(0, runs, batch.RACE_ROUNDS), start=1):
        out = rule(played.at(stop), active)
        for index in out:
            dropped[index] = number
        active = [i for i in active if i not in out]
    return dropped


def old_rule(by, starts):
    """The rule the lab had: against the sample's top row only, Bonferroni over the rows, at every round."""
    def drops(b, active):
        top = max(active, key=lambda i: (ranking.metric(b.tallies[i], starts[i], by), -i))
        z = ranking.z_for(0.95, len(active) - 1)
        none = ranking.Difference(0, 0, 0)
        return [i for i in active if i != top and (ranking.paired(b, i, top, by, z) or none).high < 0]
    return drops


def binomial_upper(n, p, tail):
    """The least k with P(X > k) <= tail for X ~ Binomial(n, p)."""
    total = 0.0
    for k in range(n + 1):
        total += math.comb(n, k) * p ** k * (1 - p) ** (n - k)
        if 1 - total <= tail:
            return k
    return n


ROWS, RUNS, STUDIES = 20, 2000, 300


class RaceError(unittest.TestCase):
    def studies(self, rule_of, chances, by, seed):
        rng = random.Random(seed)
        rule = rule_of(by, [10000] * len(chances))
        return [race(rule, rows_of(rng, chances, RUNS, shared=0.5), RUNS) for _ in range(STUDIES)]

    def test_equal_rows_drop_some_row_at_most_five_percent_of_the_time(self):
        # a rule whose error were exactly 5% would exceed this count in 1% of such tables of studies
        allowed = binomial_upper(STUDIES, ranking.ALPHA, 0.01)
        for chance, by, seed in ((0.5, "won", 1), (0.85, "won", 2), (0.5, "gain", 3)):
            with self.subTest(chance=chance, by=by):
                found = self.studies(lambda b, s: ranking.race_drops(b, s, RUNS), [chance] * ROWS, by, seed)
                some = sum(1 for dropped in found if dropped)
                print("equal rows at %.2f by %s: some row dropped in %d of %d studies (allowed %d)"
                      % (chance, by, some, STUDIES, allowed))
                self.assertLessEqual(some, allowed)

    def test_a_row_best_by_two_points_is_almost_never_dropped(self):
        for chance, by, seed in ((0.5, "won", 4), (0.85, "won", 5), (0.5, "gain", 6)):
            with self.subTest(chance=chance, by=by):
                chances = [chance] * (ROWS - 1) + [chance + 0.02]
                found = self.studies(lambda b, s: ranking.race_drops(b, s, RUNS), chances, by, seed)
                best = sum(1 for dropped in found if ROWS - 1 in dropped)
                print("best by 2 points at %.2f by %s: dropped in %d of %d studies" % (chance, by, best, STUDIES))
                self.assertLessEqual(best, 3)

    def test_the_old_rule_fails_the_same_table(self):
        # the simulation tells a rule that does not hold: the lab's rule before, against the top row only
        found = self.studies(old_rule, [0.5] * ROWS, "won", 1)
        some = sum(1 for dropped in found if dropped)
        print("old rule, equal rows: some row dropped in %d of %d studies" % (some, STUDIES))
        self.assertGreater(some, 4 * binomial_upper(STUDIES, ranking.ALPHA, 0.01))


if __name__ == "__main__":
    unittest.main()
