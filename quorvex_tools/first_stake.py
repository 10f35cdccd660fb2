"""A run's first stake: what it places on each spot, which the table's
maxima must take (else the table refuses it mid-run), how long the run waits
for it, bounded from below, and the warning for settings whose first stake
is expected only beyond the spin limit.

Every progression starts at FIRST_STAKE_UNITS base units on each spot it
stakes: on each dozen or column (type DC), on each number of the wheel
section (type Sections, whose stake is that many units per number of the
section, split evenly over them).
"""
import math

from .engine_contract import POCKETS, SPIN_LIMIT, TRIGGER_GROUP_POCKETS
from .money import to_cents

FIRST_STAKE_UNITS = 1


def first_stake(settings):
    """(the kind of spot, the first stake on each spot in cents) of a run
    with `settings`: "dozen" (a dozen or a column) for DC, "number" for
    Sections."""
    return "dozen" if settings.type == "DC" else "number", to_cents(FIRST_STAKE_UNITS * settings.base_unit)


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
