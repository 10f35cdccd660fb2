"""How long a run waits for its first stake, bounded from below, and the
warning for settings whose first stake is expected only beyond the spin
limit.

A run stakes once one of its trigger groups (the dozens and columns, or the
wheel sections) has been absent from `window` results in a row. A group of
k pockets is absent from a given run of `window` results with the chance
((37 - k) / 37) ** window; each table spin brings at most one new run of
results to look at (the display's history gives the first). So, whatever
the order of the scans, the chance that some group has triggered within t
spins is at most (t + 1) * p, where p is that chance summed over the
groups, and the expected wait E = sum over t of P(no trigger after t spins)
is at least sum over k = 1..K of (1 - k p), K = floor(1 / p): about
1 / (2 p). (The real wait is longer still: runs of absences overlap.)
"""
import math

from .engine_contract import POCKETS, SPIN_LIMIT, TRIGGER_GROUP_POCKETS


def absent_chances(kind, window):
    """For each trigger group of `kind`, the chance it is absent from `window` results in a row."""
    return [((POCKETS - pockets) / POCKETS) ** window for pockets in TRIGGER_GROUP_POCKETS[kind]]


def expected_wait_at_least(kind, window):
    """A lower bound of the expected table spins before the first trigger."""
    p = sum(absent_chances(kind, window))
    if p >= 1:
        return 0.0
    k = math.floor(1 / p)
    return k - p * k * (k + 1) / 2


def warning(settings):
    """One line when the first stake of a run with `settings` is expected
    only after more spins than its limit, else None."""
    wait = expected_wait_at_least(settings.type, settings.window)
    if wait <= settings.max_spins:
        return None
    group = "dozen or column" if settings.type == "DC" else "wheel section"
    return ("with window %d the first stake is expected only after at least %.3g table spins "
            "(a %s stays absent %d spins in a row with a chance of %.3g at most), beyond the spin "
            "limit of %d (--max-spins): the run will end there as \"%s\""
            % (settings.window, wait, group, settings.window, max(absent_chances(settings.type, settings.window)),
               settings.max_spins, SPIN_LIMIT))
