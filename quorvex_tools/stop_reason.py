"""Which run condition ended a live run, with the figures it compared.

The engine tests three conditions before every betting cycle, in this
order, and ends the run at the first that fails:

1. balance >= start - loss limit + next stake: the stake now due still fits
   above the loss floor. This is why a run can be "Lost" at a balance above
   its start: with a large stake due, the balance less that stake would
   fall below the floor;
2. balance < start + goal: the goal is not yet reached;
3. the whole dozens-and-columns stake <= the table's limit on a dozen (under
   the wheel sections this stake is always 0).

Start, goal and loss limit are the values rounded to cents, as the engine
holds them. The next stake is the engine's own figure: `StakeWatch` notes
it from the engine's stake operations while the run plays.
"""
import dataclasses

from . import engine_contract

from .counted import counted
from .money import engine_amount, money_text

GOAL = "goal"
LOSS_FLOOR = "loss floor"
# The conditions named as the outcomes they end a run with, in lower case:
# "table limit" (the engine's "Table Limit") and "spin limit" (the drivers'
# "Spin Limit", not one of the engine's conditions: the table ended the run).
TABLE_LIMIT = engine_contract.TABLE_LIMIT.lower()
SPIN_LIMIT = engine_contract.SPIN_LIMIT.lower()
NONE_FAILED = "none"


@dataclasses.dataclass(frozen=True)
class StopReason:
    condition: str      # GOAL, LOSS_FLOOR, TABLE_LIMIT, SPIN_LIMIT or NONE_FAILED
    text: str           # what follows "stopped: "
    balance: float
    stake: float        # the next stake the engine tested
    floor: float        # start - loss limit
    target: float       # start + goal
    limit: float        # the table's limit on a dozen or column

    def line(self):
        return "stopped: " + self.text

    def as_dict(self):
        return dataclasses.asdict(self)


class StakeWatch:
    """Notes the stakes the engine works out during a run: while it is
    entered, the engine module's stake operations are bound to pass-throughs
    that keep the last result (the engine looks its operations up in its
    module at each use, so it calls them; results are unchanged)."""

    OPERATIONS = ("bet_amount_per_step", "bet_amount_per_section")

    def __init__(self, quorvex):
        self.quorvex = quorvex
        self.last = {name: None for name in self.OPERATIONS}
        self.saved = {}

    def __enter__(self):
        for name in self.OPERATIONS:
            own = getattr(self.quorvex, name)
            self.saved[name] = own
            setattr(self.quorvex, name, self._watching(name, own))
        return self

    def __exit__(self, *exc):
        for name, own in self.saved.items():
            setattr(self.quorvex, name, own)
        self.saved.clear()
        return False

    def _watching(self, name, own):
        def watched(*args, **kwargs):
            result = own(*args, **kwargs)
            self.last[name] = result
            return result
        watched.__name__ = name
        watched.__wrapped__ = own
        return watched

    def stakes(self, settings):
        """(next stake, dozens-and-columns stake) in money, as the engine's
        run conditions last saw them, for a run with `settings`."""
        base_unit = engine_amount(settings.base_unit)
        step = self.last["bet_amount_per_step"]
        section = self.last["bet_amount_per_section"]
        limit_stake = round(step * base_unit, 2) if step is not None else 0
        if settings.type == "DC":
            return limit_stake, limit_stake
        stake = round(section * base_unit, 2) if section is not None else limit_stake
        return stake, limit_stake


def engine_amounts(settings):
    """Start, goal and loss limit as the engine holds them (rounded to cents)."""
    return (round(engine_amount(settings.balance), 2), round(engine_amount(settings.goal), 2),
            round(engine_amount(settings.max_loss), 2))


def explain(settings, balance, stake, limit_stake=None):
    """The StopReason of a run with `settings` that ended at `balance` with
    `stake` due next; `limit_stake` is the dozens-and-columns stake of the
    third condition (by default `stake` under DC, 0 under the sections)."""
    if limit_stake is None:
        limit_stake = stake if settings.type == "DC" else 0
    start, goal, max_loss = engine_amounts(settings)
    limit = engine_amount(settings.max_dozen)
    floor = start - max_loss
    target = start + goal
    figures = dict(balance=balance, stake=stake, floor=floor, target=target, limit=limit)
    if not balance >= floor + stake:
        text = ("the next stake could pass the loss floor: stake %s, balance %s, floor %s "
                "(start %s - loss limit %s); the balance less the stake, %s, is below the floor"
                % (money_text(stake), money_text(balance), money_text(floor), money_text(start),
                   money_text(max_loss), money_text(balance - stake)))
        if not balance < target:
            text += "; the goal was reached too (balance %s against %s)" % (money_text(balance),
                                                                          money_text(target))
        return StopReason(LOSS_FLOOR, text, **figures)
    if not balance < target:
        text = ("the goal was reached: balance %s against the goal %s (start %s + goal %s)"
                % (money_text(balance), money_text(target), money_text(start), money_text(goal)))
        return StopReason(GOAL, text, **figures)
    if not limit_stake <= limit:
        text = ("the table limit: the next stake %s is above the table's limit of %s on a dozen "
                "or column" % (money_text(limit_stake), money_text(limit)))
        return StopReason(TABLE_LIMIT, text, **dict(figures, stake=limit_stake))
    text = ("no run condition fails at the final figures (balance %s, next stake %s, floor %s, "
            "goal %s, table limit %s)" % (money_text(balance), money_text(stake), money_text(floor),
                                          money_text(target), money_text(limit)))
    return StopReason(NONE_FAILED, text, **figures)


def spin_limit(settings, spins, table_balance):
    """The StopReason of a run that the table ended at its spin limit after
    `spins` spins, before any run condition failed; `table_balance` is the
    money left at the table (the engine handed no balance)."""
    start, goal, max_loss = engine_amounts(settings)
    text = ("the spin limit: %s without reaching the goal or the loss limit (--max-spins %d); "
            "the table's balance %s (start %s)"
            % (counted(spins, "table spin"), settings.max_spins, money_text(table_balance),
               money_text(start)))
    return StopReason(SPIN_LIMIT, text, balance=table_balance, stake=0, floor=start - max_loss,
                      target=start + goal, limit=engine_amount(settings.max_dozen))


# Why a run can end below its loss floor: the order of the engine's cycle.
BELOW_FLOOR_WHY = ("the engine tests the stake due before the scan chooses the cycle's groups, so a cycle "
                   "that stakes more groups than the one before can pass the floor")


@dataclasses.dataclass(frozen=True)
class BelowFloor:
    balance: float          # the engine's final balance
    floor: float            # start - loss limit
    by: float               # floor - balance, above 0
    cycle_start: object     # the engine's balance as its last cycle began (None when unknown)
    chips: object           # what the last cycle's chips came to at the table (None when unknown)

    def line(self):
        return "below the floor: " + self.text()

    def text(self):
        text = "the run ended at %s, %s below its loss floor of %s" % (
            money_text(self.balance), money_text(self.by), money_text(self.floor))
        if self.cycle_start is not None:
            text += "; its last cycle began at %s, %s above the floor" % (
                money_text(self.cycle_start), money_text(self.cycle_start - self.floor))
            if self.chips is not None:
                text += ", and staked %s" % money_text(self.chips)
        return text + ": " + BELOW_FLOOR_WHY


def below_floor(settings, balance, cycle_start=None, chips=None):
    """A BelowFloor when the engine's final `balance` of a run with
    `settings` is below its loss floor, else None. `cycle_start` is the
    balance the last cycle plotted, `chips` what its chips came to."""
    by = below_floor_cents(settings, balance)
    if not by:
        return None
    start, _, max_loss = engine_amounts(settings)
    return BelowFloor(balance, round(start - max_loss, 2), by / 100, cycle_start, chips)


def below_floor_cents(settings, balance):
    """How far (whole cents, 0 when not) `balance` ended below the loss floor."""
    start, _, max_loss = engine_amounts(settings)
    return max(0, round((start - max_loss) * 100) - round(balance * 100))
