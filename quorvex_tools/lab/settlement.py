"""The table's ledger held to the game's rules, spin by spin, with no
statistics: every spin's stake is the chips on its layout, every chip on
a spot that covers k pockets and holds the result brings back 36/k times
itself (a dozen or a column 3, a number 36, black 2), nothing else comes
back, and the table's balance moves by exactly what it paid less what it
took. A spin that breaks any of these is mis-settled: a fault found from
the ledger alone, whatever the number of runs.

The same pass sums, over the spins, what the table kept (k = stake less
return), k^2, k x stake and stake^2: the sums the wheel's line and the
law-of-the-game check are made of (lab/bounds.py's Ratio)."""
import dataclasses

from ..table_rules import POCKETS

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
    kept_squares: int = 0       # sum over the spins of (stake - return)^2, cents^2
    cross: int = 0              # sum of (stake - return) x stake
    staked_squares: int = 0     # sum of stake^2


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
        kept = staked - returned
        out.kept_squares += kept * kept
        out.cross += kept * staked
        out.staked_squares += staked * staked
    return out
