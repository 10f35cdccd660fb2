"""The table's ledger held to the game's rules, spin by spin, with no
statistics: every spin's stake is the chips on its layout, every chip on
a spot that covers k pockets and holds the result brings back 36/k times
itself (a dozen or a column 3, a number 36, black 2), nothing else comes
back, and the table's balance moves by exactly what it paid less what it
took. A spin that breaks any of these is mis-settled: a fault found from
the ledger alone, whatever the number of runs.

The same pass sums, over the spins that staked, the share of its stake
the table kept, f = (stake - return) / stake, between -2 and 1 for the
engine's spots (a pocket returns at most 3 for 1): whatever the strategy,
its mean given the spins before is 1/37 when the wheel follows the game.
Each f is held in units of 2^-FRACTION_BITS (rounded to the nearest), so
that the sums are integers that merge exactly in any order; the rounding
moves a mean by at most 2^-(FRACTION_BITS + 1). The wheel's line and the
law-of-the-game check are made of these sums (lab/row_bounds.py)."""
import dataclasses

from ..table_rules import POCKETS

FRACTION_BITS = 32
ONE = 1 << FRACTION_BITS

RED = frozenset((1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36))


def pockets(spot):
    """The pockets a spot covers, by the layout of the wheel's numbers."""
    kind, value = spot
    if kind == "dozen":
        return range(12 * value - 11, 12 * value + 1)
    if kind == "column":
        return range(value, 37, 3)
    if kind == "number":
        return (value,)
    if kind == "black":
        return frozenset(range(1, 37)) - RED
    raise ValueError("a spot the game has no rule for: %r" % (spot,))


def due(chips, result):
    """What a layout of (spot, cents) chips is owed for `result`, in cents:
    36/k of each winning chip (a whole number of cents for the spots above)."""
    owed = 0
    for spot, cents in chips:
        covered = pockets(spot)
        if result in covered:
            owed += cents * (POCKETS - 1) // len(covered)
    return owed


@dataclasses.dataclass
class SpinSums:
    mis_settled: int = 0        # spins settled against the game's rules
    staked: int = 0             # spins that staked
    kept: int = 0               # sum of their kept shares f, in units of 1 / ONE
    kept_squares: int = 0       # sum of f^2, in units of 1 / ONE^2


def kept_share(staked, returned):
    """(stake - return) / stake in units of 1 / ONE, rounded to the nearest (halves up)."""
    return ((staked - returned) * 2 * ONE + staked) // (2 * staked)


def check(ledger, start_cents):
    """SpinSums of a table's ledger (its spins in order, each with
    staked_cents, returned_cents, balance_cents, chips and result) from a
    table that opened with `start_cents`."""
    out = SpinSums()
    balance = start_cents
    for entry in ledger:
        staked, returned = entry["staked_cents"], entry["returned_cents"]
        chips = entry["chips"]
        balance += returned - staked
        if (staked != sum(cents for _, cents in chips) or returned != due(chips, entry["result"])
                or balance != entry["balance_cents"]):
            out.mis_settled += 1
            balance = entry["balance_cents"]    # the next spin is judged on its own
        if staked:
            share = kept_share(staked, returned)
            out.staked += 1
            out.kept += share
            out.kept_squares += share * share
    return out
