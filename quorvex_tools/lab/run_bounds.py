"""How far one run can go, from its settings alone: the largest stake a
spin can carry and the range of the run's final gain. The lab's intervals
and tests are made for values between known bounds (lab/bounds.py); these
are the bounds, known before any run is played.

The engine tests, before every cycle, that the balance is below the start
plus the goal and that the stake due still fits above the loss floor
(start - loss limit), so the stake due is below goal + loss limit. A scan
can then stake groups that were not staked, each at its first step: at
most the six dozens and columns, or one wheel section of 13 numbers, each
at the largest first-step stake of the progression (its highest scale),
and the per-number rounding of a section (half a cent on each of 13
numbers). So a spin's stake is at most

    largest stake = goal + loss limit + 13 x first step x base unit + 13 cents,

a cycle loses at most its stake and wins at most twice it (a dozen, a
column or a section returns at most 3 for 1 on any pocket), and a run's
final gain, the engine's balance less the start, lies in

    [-(loss limit) - (largest stake - stake due), goal + 2 x largest stake],

taken here as [-(loss limit + 13 x first step x base unit + 13 cents),
goal + 2 x largest stake]. A kept amount (stake less return) of one spin
lies in [-2 x stake, stake].
"""
from ..money import to_cents

# The largest stake of a first step, in base units, over the scales of
# each progression (a scaled table's first column; Fibonacci's first value).
FIRST_STEP_MOST = {"Fibonacci": 1, "Scaled Progression A": 5, "Scaled Progression B": 2,
                   "Scaled Progression C": 4}
NEW_GROUPS_MOST = 13        # the numbers of the largest section (six dozens and columns are fewer)
ROUNDING_CENTS = 13         # half a cent rounded up on each of 13 numbers
RETURN_MOST = 3             # the most a pocket returns per unit staked on the engine's spots


def new_groups_cents(settings):
    """The most a scan can add to the stake due, in cents."""
    unit = to_cents(settings.base_unit)
    return NEW_GROUPS_MOST * FIRST_STEP_MOST.get(settings.prog, 1) * unit + ROUNDING_CENTS


def largest_stake_cents(settings):
    """The largest stake one spin of a run of `settings` can carry, in cents."""
    return to_cents(settings.goal) + to_cents(settings.max_loss) + new_groups_cents(settings)


def gain_span_cents(settings):
    """(low, high): the range of a run's final gain, in cents."""
    return (-(to_cents(settings.max_loss) + new_groups_cents(settings)),
            to_cents(settings.goal) + (RETURN_MOST - 1) * largest_stake_cents(settings))


def kept_most_cents(settings):
    """A bound of |kept - r x stake| of one spin for every rate r in [1 - RETURN_MOST, 1]."""
    return RETURN_MOST * largest_stake_cents(settings)
