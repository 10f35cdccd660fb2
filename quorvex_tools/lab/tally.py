"""The mergeable parts a batch's summary is made of, so that any number of
runs is summed up in memory that does not grow with the runs.

`Tally` is what the runs of ONE combination leave: counts, histograms of
whole cents (the engine's final balance, the table's final money, the
lowest balance is kept as its minimum) and of spins, and integer sums
(among them the runs with a mis-settled spin and, over the spins that
staked, the count and the sums of the share of the stake the table kept
and of its square: lab/settlement.py).
Everything is an integer, so merging is exact and does not depend on the
order the parts arrive in; every percentile of the summary is read back
from a histogram with the same ranks and the same linear step between them
as a sorted list would give.

`BatchTally` is what one chunk, one shard or a whole batch leaves: one
Tally per combination (in the order the flags list the combinations) and,
for every pair of combinations, the paired sums over the seeds both of them
finished (how often each won where the other did not, and the sum and sum
of squares of the differences of their final balances), from which rows
are compared on their shared seeds. A sweep never varies the balance, so
the difference of two final balances is the difference of their gains.

Both have `to_json()` (plain dicts of ints, strings and lists, dict keys
strings) and `from_json()`, `merge()` in place, and `==`.
"""
import collections
import operator

from ..engine_contract import WON
from ..money import to_cents as cents
from . import pair_sums, seed_ranges


def _count(histogram, value, times=1):
    key = str(value)
    histogram[key] = histogram.get(key, 0) + times


def _merge_counts(into, other):
    for key, count in other.items():
        into[key] = into.get(key, 0) + count


class Tally:
    """The runs of one combination, summed (see the module text)."""

    INTS = ("runs", "ended", "balance_sum", "table_sum", "table_square_sum", "staked_sum",
            "staked_square_sum", "table_staked_sum", "spins_sum", "largest_stake",
            "parted", "by_design", "disagree", "parted_refused", "parted_unclosed",
            "with_refused", "with_unclosed", "errors")
    # added later: a tally written before them reads them as 0
    LATER_INTS = ("parted_chips", "below_floor", "below_floor_most", "mis_settled", "staked_spins",
                  "kept_share_sum", "kept_share_square_sum")
    HISTOGRAMS = ("outcomes", "balances", "tables", "spins")

    def __init__(self):
        for name in self.INTS + self.LATER_INTS:
            setattr(self, name, 0)
        for name in self.HISTOGRAMS:
            setattr(self, name, {})
        self.lowest = None          # the lowest engine balance of any run that ended, in cents
        self.first_error = None     # [seed, "Type: text"] of the error of the lowest seed
        self.seeds = []             # [[first, last], ...]: the seeds held, sorted, not touching

    def add(self, result):
        """Adds one RunResult."""
        seed_ranges.add(self.seeds, result.seed, result.seed)
        self.runs += 1
        self.largest_stake = max(self.largest_stake, result.max_stake_cents)
        self.mis_settled += bool(result.mis_settled)
        if result.error is not None:
            self.errors += 1
            if self.first_error is None or result.seed < self.first_error[0]:
                self.first_error = [result.seed, result.error]
            return
        self.ended += 1
        _count(self.outcomes, result.outcome)
        balance = cents(result.final_balance)
        _count(self.balances, balance)
        self.balance_sum += balance
        table, staked = result.table_cents, result.staked_cents
        _count(self.tables, table)
        self.table_sum += table
        self.table_square_sum += table * table
        self.staked_sum += staked
        self.staked_square_sum += staked * staked
        self.table_staked_sum += table * staked
        self.staked_spins += result.staked_spins
        self.kept_share_sum += result.kept_share
        self.kept_share_square_sum += result.kept_share_squares
        _count(self.spins, result.spins)
        self.spins_sum += result.spins
        if self.lowest is None or result.lowest_cents < self.lowest:
            self.lowest = result.lowest_cents
        if result.parted is not None:
            self.parted += 1
            self.by_design += result.parted == "design"
            self.disagree += result.parted == "disagree"
            self.parted_refused += bool(result.refused_windows)
            self.parted_unclosed += bool(result.unclosed_bets)
            self.parted_chips += bool(result.refused_chips)
        if result.below_floor_cents:
            self.below_floor += 1
            self.below_floor_most = max(self.below_floor_most, result.below_floor_cents)
        self.with_refused += bool(result.refused_windows)
        self.with_unclosed += bool(result.unclosed_bets)

    def merge(self, other):
        """Adds the runs `other` holds (their seeds must not overlap these)."""
        for name in self.INTS + self.LATER_INTS:
            if name in ("largest_stake", "below_floor_most"):
                setattr(self, name, max(getattr(self, name), getattr(other, name)))
            else:
                setattr(self, name, getattr(self, name) + getattr(other, name))
        for name in self.HISTOGRAMS:
            _merge_counts(getattr(self, name), getattr(other, name))
        if other.lowest is not None and (self.lowest is None or other.lowest < self.lowest):
            self.lowest = other.lowest
        if other.first_error is not None and (self.first_error is None
                                              or other.first_error[0] < self.first_error[0]):
            self.first_error = list(other.first_error)
        for first, last in other.seeds:
            seed_ranges.add(self.seeds, first, last)
        return self

    def overlaps(self, other):
        return seed_ranges.overlap(self.seeds, other.seeds)

    def to_json(self):
        d = {name: getattr(self, name) for name in self.INTS + self.LATER_INTS}
        d.update({name: dict(sorted(getattr(self, name).items())) for name in self.HISTOGRAMS})
        d.update(lowest=self.lowest, first_error=self.first_error, seeds=[list(r) for r in self.seeds])
        return d

    @classmethod
    def from_json(cls, d):
        t = cls()
        for name in cls.INTS:
            setattr(t, name, int(d[name]))
        for name in cls.LATER_INTS:
            setattr(t, name, int(d.get(name, 0)))
        for name in cls.HISTOGRAMS:
            setattr(t, name, {str(k): int(v) for k, v in d[name].items()})
        t.lowest = d["lowest"]
        t.first_error = None if d["first_error"] is None else [int(d["first_error"][0]), str(d["first_error"][1])]
        t.seeds = [[int(a), int(b)] for a, b in d["seeds"]]
        return t

    def __eq__(self, other):
        return isinstance(other, Tally) and self.to_json() == other.to_json()

    def first_seed(self):
        return self.seeds[0][0] if self.seeds else None

    def last_seed(self):
        return self.seeds[-1][1] if self.seeds else None


# The most combinations a batch takes: the paired sums grow with the square
# of the combinations (the lab's own process peaked at 209 MiB for 1 000 rows
# with a report, 288 MiB for 1 500, 430 MiB for 2 000), and this many keep
# it under 400 MB.
MOST_COMBINATIONS = 1500

PAIR_FIELDS = ("n", "only_first_won", "only_second_won", "diff_sum", "diff_square_sum")
WIDTH = pair_sums.WIDTH

# The paired sums of two combinations, first and second, over the seeds both
# finished: how many; how often each won where the other did not; the sum of
# the first's final balance minus the second's, and its sum of squares (cents).
Paired = collections.namedtuple("Paired", PAIR_FIELDS)
_tuple_new = tuple.__new__     # a Paired made as a tuple is, without the named tuple's own checks (pair() is hot)


def pair_slot(i, j, count):
    """Where the sums of combinations i < j start in the flat list of pairs."""
    return WIDTH * (i * (2 * count - i - 1) // 2 + (j - i - 1))


class BatchTally:
    """The tallies of every combination of a batch and their paired sums."""

    def __init__(self, count):
        self.tallies = [Tally() for _ in range(count)]
        # the five sums of every pair i < j, in the order (0, 1), (0, 2), .., (1, 2), ..:
        # one flat list, so that merging a chunk is one pass over plain ints
        self._sums = [0] * (WIDTH * count * (count - 1) // 2)
        self._pending = None    # pair_sums.PairSums of seeds added but not yet in _sums

    @property
    def sums(self):
        if self._pending is not None:
            self._pending.flush()
        return self._sums

    @sums.setter
    def sums(self, values):
        self.sums[:] = values

    def add_seed(self, results):
        """Adds the runs of one seed: {combination index: RunResult} for the
        combinations played at it."""
        for index, result in results.items():
            self.tallies[index].add(result)
        active = sorted(results)
        played = [results[i] for i in active]
        self.add_pairs(active, [r.error is None for r in played], [r.outcome == WON for r in played],
                       [cents(r.final_balance) if r.error is None else 0 for r in played])

    def add_pairs(self, active, ended, won, balance_cents):
        """Adds one seed to the paired sums only (its tallies are added
        elsewhere): the combinations played at it (ascending), and of each
        whether it ended, whether it won and its final balance in cents."""
        if self._pending is None:
            self._pending = pair_sums.PairSums(self._sums, len(self.tallies))
        self._pending.add(active, ended, won, balance_cents)

    def add_block(self, active, columns):
        """Adds a block of seeds to the paired sums only: the combinations
        played at them (ascending) and, for each, its batch.SeedColumns."""
        if self._pending is None:
            self._pending = pair_sums.PairSums(self._sums, len(self.tallies))
        self._pending.add_block(active, [c.ended for c in columns], [c.won for c in columns],
                                [c.cents for c in columns])

    def merge(self, other):
        if len(other.tallies) != len(self.tallies):
            raise ValueError("the parts hold %d and %d combinations" % (len(self.tallies), len(other.tallies)))
        for mine, theirs in zip(self.tallies, other.tallies):
            mine.merge(theirs)
        mine = self.sums
        mine[:] = map(operator.add, mine, other.sums)
        return self

    def merge_tallies(self, parts):
        """Adds {combination index: Tally} (a chunk's runs; their paired
        sums are added by add_pairs)."""
        for index, part in parts.items():
            self.tallies[index].merge(part)

    def overlaps(self, other):
        return any(a.overlaps(b) for a, b in zip(self.tallies, other.tallies))

    def pair(self, i, j):
        """The Paired sums of i (first) and j (second) over the seeds both finished."""
        # read by the ranking and the race for every pair they compare: kept to one call
        pending = self._pending
        sums = self.sums if pending is not None and pending.pending else self._sums
        count = len(self.tallies)
        if i < j:
            at = WIDTH * (i * (2 * count - i - 1) // 2 + (j - i - 1))
            return _tuple_new(Paired, sums[at:at + WIDTH])
        if i == j:
            raise ValueError("a combination is not paired with itself")
        at = WIDTH * (j * (2 * count - j - 1) // 2 + (i - j - 1))
        n, only_first, only_second, diff_sum, square_sum = sums[at:at + WIDTH]
        return _tuple_new(Paired, (n, only_second, only_first, -diff_sum, square_sum))

    def to_json(self):
        """The tallies, and the pairs that share a finished seed as
        [i, j, n, i won alone, j won alone, sum of i - j, its sum of squares]."""
        count, pairs, sums = len(self.tallies), [], self.sums
        for i in range(count):
            for j in range(i + 1, count):
                at = pair_slot(i, j, count)
                if sums[at]:
                    pairs.append([i, j] + sums[at:at + WIDTH])
        return {"tallies": [t.to_json() for t in self.tallies], "pairs": pairs}

    @classmethod
    def from_json(cls, d):
        b = cls(len(d["tallies"]))
        b.tallies = [Tally.from_json(t) for t in d["tallies"]]
        for i, j, *sums in d["pairs"]:
            if not 0 <= i < j < len(b.tallies) or len(sums) != WIDTH:
                raise ValueError("a pair of combinations %r that the part does not hold" % ([i, j],))
            at = pair_slot(int(i), int(j), len(b.tallies))
            b.sums[at:at + WIDTH] = [int(v) for v in sums]
        return b

    def __eq__(self, other):
        return isinstance(other, BatchTally) and self.to_json() == other.to_json()
