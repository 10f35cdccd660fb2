"""The paired sums of every pair of a batch's combinations, added a seed at
a time but worked out for many seeds at once, at the speed of the
interpreter's long integers rather than of a loop over every pair of every
seed.

A packed vector holds one value per combination in a 64-bit field of one
long integer (combination j in bits 64j..64j+63). For one seed, the vector
W of who won and the vector B of the final balances (in cents, less the
seed's lowest balance: the paired sums only see differences of balances,
which a shift of every balance of a seed leaves as they are) are made once;
combination i then adds W to its accumulator when it won and b_i * B to
another: one long-integer operation per combination and seed gives its
products with all the others. The five sums of a pair i < j follow from
these accumulators and a few per-combination counts:

    n                 seeds both ended
    i won, j did not  sum w_i e_j - sum w_i w_j
    j won, i did not  sum e_i w_j - sum w_i w_j
    sum of b_i - b_j  sum b_i e_j - sum e_i b_j
    its squares       sum q_i e_j + sum e_i q_j - 2 sum b_i b_j

with e the seed's ended flags, w its "Won" flags (ended runs only), b the
shifted balances and q their squares. On a seed where every combination
played ended, the sums with e reduce to counts per combination; a seed
where some run ended with an error keeps them as packed vectors too.

Every field is a sum of products of non-negative integers, so none borrows
from the next; before a field could pass 2**64 - 1 the accumulators are
added into the batch's flat list of Python integers (`flush`), so the sums
are exact whatever their size. A seed whose balances are too far apart for
even one product to fit a field (more than 2**32 cents) is added pair by
pair instead.
"""
import array
import itertools
import operator

FIELD_BYTES = 8
LARGEST = (1 << (8 * FIELD_BYTES)) - 1
# Combinations whose accumulators start at the same field: the packed
# vectors are shifted once per group, so that the fields of the pairs i < j
# make up most of each accumulator.
GROUP = 32
WIDTH = 5

# the accumulators of a seed where every combination played ended, and those
# added only on a seed where some run ended with an error
ALWAYS = ("ww", "bb")
PARTIAL = ("ee", "ew", "we", "eb", "be", "eq", "qe")


def first_slot(i, count):
    """Where the sums of the pair (i, i + 1) start in the flat list."""
    return WIDTH * (i * (2 * count - i - 1) // 2)


def _packed(count, values):
    """The long integer of the fields {index: value} (the rest 0)."""
    fields = array.array("Q", bytes(FIELD_BYTES * count))
    for index, value in values:
        fields[index] = value
    return int.from_bytes(fields, "little")


def _fields(packed, count):
    """The `count` fields of an accumulator, as a list of ints."""
    return memoryview(packed.to_bytes(FIELD_BYTES * count, "little")).cast("Q").tolist()


def _added(*lists):
    lists = [x for x in lists if x is not None]
    if not lists:
        return None
    if len(lists) == 1:
        return lists[0]
    return list(map(sum, zip(*lists)))


class PairSums:
    """Adds seeds' runs into `sums`, the flat list of five sums per pair of
    `count` combinations (tally.BatchTally's), for one set of combinations
    played at a time; `flush()` (also called when the set changes) leaves
    nothing pending."""

    def __init__(self, sums, count):
        self.sums, self.count = sums, count
        self.active = None
        self._clear()

    def _clear(self):
        self.packed = {name: {} for name in ALWAYS + PARTIAL}
        self.full_seeds = 0                 # seeds where every active combination ended
        self.won = [0] * self.count         # on those seeds: wins, balances, squares per combination
        self.balance = [0] * self.count
        self.square = [0] * self.count
        self.bound = 0                      # the most any field can hold now
        self.pending = False

    def add(self, active, ended, won, cents):
        """One seed: `active` the combinations played at it (ascending),
        and for each its ended flag, its "Won" flag and its final balance in
        cents (read only where it ended)."""
        active = tuple(active)
        if active != self.active:
            self.flush()
            self.active = active
        ends = [(i, bool(w), c) for i, e, w, c in zip(active, ended, won, cents) if e]
        if len(ends) < 2:
            return
        low = min(c for _, _, c in ends)
        shifted = [(i, w, c - low) for i, w, c in ends]
        most = max(b for _, _, b in shifted)
        step = max(most * most, 1)
        if step > LARGEST:
            self._add_pair_by_pair(shifted)
            return
        if self.bound + step > LARGEST:
            self.flush()
        self.bound += step
        self.pending = True
        count = self.count
        wins = _packed(count, ((i, 1) for i, w, _ in shifted if w))
        balances = _packed(count, ((i, b) for i, _, b in shifted))
        every = len(ends) == len(active)
        if every:
            self.full_seeds += 1
            for i, w, b in shifted:
                self.won[i] += w
                self.balance[i] += b
                self.square[i] += b * b
        else:
            ended_vector = _packed(count, ((i, 1) for i, _, _ in shifted))
            squares = _packed(count, ((i, b * b) for i, _, b in shifted))
        packed = self.packed
        group, shift = None, 0
        for i, w, b in shifted:
            if i // GROUP != group:
                group = i // GROUP
                shift = 64 * GROUP * group
                w_vec, b_vec = wins >> shift, balances >> shift
                if not every:
                    e_vec, q_vec = ended_vector >> shift, squares >> shift
            if w:
                packed["ww"][i] = packed["ww"].get(i, 0) + w_vec
            if b:
                packed["bb"][i] = packed["bb"].get(i, 0) + b * b_vec
            if not every:
                for name, vector in (("ee", e_vec), ("ew", w_vec), ("eb", b_vec), ("eq", q_vec)):
                    packed[name][i] = packed[name].get(i, 0) + vector
                if w:
                    packed["we"][i] = packed["we"].get(i, 0) + e_vec
                if b:
                    packed["be"][i] = packed["be"].get(i, 0) + b * e_vec
                    packed["qe"][i] = packed["qe"].get(i, 0) + b * b * e_vec

    def _add_pair_by_pair(self, shifted):
        count, sums = self.count, self.sums
        for a, (i, won_i, b_i) in enumerate(shifted):
            row = first_slot(i, count) - WIDTH * (i + 1)
            for j, won_j, b_j in shifted[a + 1:]:
                at = row + WIDTH * j
                d = b_i - b_j
                sums[at] += 1
                if won_i != won_j:
                    sums[at + (1 if won_i else 2)] += 1
                sums[at + 3] += d
                sums[at + 4] += d * d

    def flush(self):
        """Adds what the accumulators hold into the flat list; clears them."""
        if not self.pending:
            return
        count = self.count
        mask = [0] * count
        for i in self.active:
            mask[i] = 1
        every = len(self.active) == count and not any(self.packed[name] for name in PARTIAL)
        for i in self.active:
            m = count - i - 1
            if m > 0:
                fields = self._row_fast(i, m) if every else self._row(i, m, mask[i + 1:])
                at = first_slot(i, count)
                stop = at + WIDTH * m
                for k, values in enumerate(fields):
                    self.sums[at + k:stop:WIDTH] = list(map(operator.add, self.sums[at + k:stop:WIDTH], values))
        self._clear()

    def _values(self, name, i):
        """Row i's fields of accumulator `name` for the combinations after it, or None."""
        found = self.packed[name].get(i)
        if found is None:
            return None
        start = (i // GROUP) * GROUP
        return _fields(found, self.count - start)[i + 1 - start:]

    def _row_fast(self, i, m):
        """The five sums of the pairs (i, j > i) when every combination was
        played at every seed and ended: the counts and two accumulators."""
        zeros = itertools.repeat(0, m)
        ww = self._values("ww", i) or zeros
        bb = self._values("bb", i)
        mine_won, mine_balance, mine_square = self.won[i], self.balance[i], self.square[i]
        n = itertools.repeat(self.full_seeds, m)
        if ww is zeros:
            o1, o2 = itertools.repeat(mine_won, m), self.won[i + 1:]
        else:
            o1 = [mine_won - x for x in ww]
            o2 = list(map(operator.sub, self.won[i + 1:], ww))
        ds = [mine_balance - x for x in self.balance[i + 1:]]
        if bb is None:
            dq = [mine_square + x for x in self.square[i + 1:]]
        else:
            dq = [mine_square + x - 2 * y for x, y in zip(self.square[i + 1:], bb)]
        return n, o1, o2, ds, dq

    def _row(self, i, m, later):
        """The five sums of the pairs (i, j > i) in general: `later` says
        which of the combinations after i were played."""
        ww, bb = self._values("ww", i), self._values("bb", i)
        ee, ew, we, eb, be, eq, qe = (self._values(name, i) for name in PARTIAL)
        full = self.full_seeds
        mine_won, mine_balance, mine_square = self.won[i], self.balance[i], self.square[i]
        n = _added([full * x for x in later] if full else None, ee) or [0] * m
        o1 = _added([mine_won * x for x in later] if mine_won else None, we)
        o2 = _added(self.won[i + 1:], ew)
        if ww is not None:
            o1 = list(map(operator.sub, o1, ww)) if o1 is not None else [-x for x in ww]
            o2 = list(map(operator.sub, o2, ww))
        ds = _added([mine_balance * x for x in later] if mine_balance else None, be)
        minus = _added(self.balance[i + 1:], eb)
        ds = list(map(operator.sub, ds, minus)) if ds is not None else [-x for x in minus]
        dq = _added([mine_square * x for x in later] if mine_square else None, qe, self.square[i + 1:], eq)
        if bb is not None:
            dq = list(map(operator.sub, dq, [2 * x for x in bb]))
        return n, o1 if o1 is not None else [0] * m, o2, ds, dq
