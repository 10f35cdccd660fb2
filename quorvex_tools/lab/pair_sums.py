"""The paired sums of every pair of a batch's combinations, added a block of
seeds at a time in native code (`_quorvex_lab.add_pair_block`), exact.

For each pair i < j, five sums over the seeds both finished: the seeds, how
often i won where j did not and j where i did not, the sum of i's final
balance less j's, and its sum of squares (cents). A block is the seeds of a
chunk of the batch, each combination's columns as the workers hand them
back (batch.SeedColumns: ended and won flags, final balances). On a seed
where every combination played ended, a pair needs only the wins in common
and one product of balances; the module's text says how.

The native fields are signed 64-bit numbers, one accumulator of five per
pair; each block uses at most its seeds' sum of max(spread^2, 1) of their
room (spread: the seed's largest balance less its lowest), and before they
could pass 2**63 - 1 they are added into the batch's flat list of Python
integers (`flush`), so the sums are exact whatever their size. A block
with a seed whose balances are too far apart for one square to fit a field
(more than about 3 * 10**9 cents) is added seed by seed, such seeds pair by
pair in Python integers (as every seed is where the native module is not
built: the merge of parts run without it).
"""
import array
import importlib

WIDTH = 5
FIELD_BYTES = 8
LARGEST = (1 << (8 * FIELD_BYTES - 1)) - 1


def native():
    """The lab's native module (ImportError when it is not built or not on the path)."""
    return importlib.import_module("_quorvex_lab")


def first_slot(i, count):
    """Where the sums of the pair (i, i + 1) start in the flat list."""
    return WIDTH * (i * (2 * count - i - 1) // 2)


class PairSums:
    """Adds seeds' runs into `sums`, the flat list of five sums per pair of
    `count` combinations (tally.BatchTally's); `flush()` leaves nothing
    pending in the native fields."""

    def __init__(self, sums, count):
        self.sums, self.count = sums, count
        try:
            self.module = native()
        except ImportError:     # the merge of parts without the built modules: seed by seed
            self.module = None
        self.fields = bytearray(FIELD_BYTES * len(sums))
        self.bound = 0          # the most any field can hold now
        self.pending = False

    def add_block(self, active, ended, won, cents):
        """A block of seeds: `active` the combinations played at them
        (ascending), and for each its ended flags and "Won" flags (bytes,
        one per seed) and its final balances in cents (array('q'), read
        only where it ended)."""
        active = list(active)
        if len(active) < 2:
            return
        if self.module is None:
            for k in range(len(ended[0])):
                self.add(active, [e[k] for e in ended], [w[k] for w in won], [c[k] for c in cents])
            return
        add = self.module.add_pair_block
        used = add(self.fields, self.count, LARGEST - self.bound, active, ended, won, cents)
        if used is None and self.bound:
            self.flush()
            used = add(self.fields, self.count, LARGEST, active, ended, won, cents)
        if used is None:
            seeds = len(ended[0])
            for k in range(seeds):
                self.add(active, [e[k] for e in ended], [w[k] for w in won], [c[k] for c in cents])
            return
        self.bound += used
        self.pending = True

    def add(self, active, ended, won, cents):
        """One seed: for each combination of `active` its ended flag, its
        "Won" flag and its final balance in cents."""
        ends = [(i, bool(w), c) for i, e, w, c in zip(active, ended, won, cents) if e]
        if len(ends) < 2:
            return
        low = min(c for _, _, c in ends)
        most = max(c for _, _, c in ends) - low
        if most * most > LARGEST or self.module is None:
            self._add_pair_by_pair(ends)
            return
        rows = [i for i, _, _ in ends]
        self.add_block(rows, [b"\x01"] * len(rows), [bytes([w]) for _, w, _ in ends],
                       [array.array("q", [c - low]) for _, _, c in ends])

    def _add_pair_by_pair(self, ends):
        count, sums = self.count, self.sums
        for a, (i, won_i, b_i) in enumerate(ends):
            row = first_slot(i, count) - WIDTH * (i + 1)
            for j, won_j, b_j in ends[a + 1:]:
                at = row + WIDTH * j
                d = b_i - b_j
                sums[at] += 1
                if won_i != won_j:
                    sums[at + (1 if won_i else 2)] += 1
                sums[at + 3] += d
                sums[at + 4] += d * d

    def flush(self):
        """Adds what the native fields hold into the flat list; clears them."""
        if self.pending:
            self.module.flush_pair_sums(self.fields, self.sums)
            self.pending = False
        self.bound = 0
