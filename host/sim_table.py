"""The simulated single-zero roulette table behind the Rulvanta stand-in.

A table has a seeded wheel, a result display, a betting window, a chip tray
and a ledger. Money is held in whole cents throughout, so that what the
table took and paid can be compared to the cent with a player's balance.

How the table advances: after each spin the betting window of the next spin
opens at once. `close_betting()` closes it, the ball drops, the result is
shown and every chip on the layout is settled; then the next window opens.
Optional misses (a window that does not accept stakes, a closing that does
not happen) are drawn from the table's own generator so a run stays
reproducible for a given seed.

Money runs out as at a real table: a chip that is larger than the table's
balance is refused (the click places nothing, and the player goes on); the
table counts such chips and their value, for the whole run and for each
spin's window in its ledger.
"""
import importlib.util
import os
import random


def project_module(name):
    """The project's quorvex_tools.NAME (a module that imports only the
    standard library); read from its file beside host/ when the package is
    not on the path (host/ used on its own), with no change to sys.path or
    sys.modules."""
    try:
        return importlib.import_module("quorvex_tools." + name)
    except ModuleNotFoundError:
        path = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "quorvex_tools",
                            name + ".py")
        spec = importlib.util.spec_from_file_location("quorvex_tools." + name, path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        return module


_rules = project_module("table_rules")
DEFAULT_CHIPS, DEFAULT_MAX_BETS, DEFAULT_BALANCE = _rules.DEFAULT_CHIPS, _rules.DEFAULT_MAX_BETS, _rules.DEFAULT_BALANCE
HISTORY, DISPLAY_LENGTH, MAX_ENTRY = _rules.HISTORY, _rules.DISPLAY_LENGTH, _rules.MAX_ENTRY
cents_text, exact_combination = _rules.cents_text, _rules.exact_combination
POCKETS = _rules.POCKETS
WHEEL_ORDER, RED, RETURN_FACTOR = _rules.WHEEL_ORDER, _rules.RED, _rules.RETURN_FACTOR
amounts_from_text, max_bets_from_environment = _rules.amounts_from_text, _rules.max_bets
BLACK = frozenset(range(1, POCKETS)) - RED


# The results each spot wins on, for whole-number results.
WINNERS = {}
for _n in (1, 2, 3):
    WINNERS[("dozen", _n)] = frozenset(range(12 * _n - 11, 12 * _n + 1))
    WINNERS[("column", _n)] = frozenset(range(_n, POCKETS, 3))
for _n in range(POCKETS):
    WINNERS[("number", _n)] = frozenset((_n,))
WINNERS[("black", None)] = BLACK
del _n

# Below this size a whole number's cents are exact and pass the check at once.
_SMALL_INT = 2 ** 900
# Cents of the real numbers seen so far (chips, stakes), so that the same
# amount is checked once; bounded, and only values that were accepted.
_FLOAT_CENTS = {}
_FLOAT_CENTS_LIMIT = 4096


class TableError(Exception):
    """An action the table refuses (an unknown chip, a spot at its maximum...).
    A chip that does not fit the balance is no error: it is not placed."""


class SpinLimitReached(Exception):
    """The table has played the most spins a run may last (`max_spins`): it
    is raised from that spin, once it is settled, and ends the run."""

    def __init__(self, spins, limit):
        super().__init__("the table has played %d spins, the run's limit" % spins)
        self.spins = spins
        self.limit = limit


def to_cents(value, what="amount"):
    """The whole number of cents in `value`; refuses anything finer than a cent."""
    kind = type(value)
    if kind is int and -_SMALL_INT < value < _SMALL_INT:
        return value * 100
    if kind is float:
        known = _FLOAT_CENTS.get(value)
        if known is not None:
            return known
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError("%s must be a number, not %r" % (what, value))
    cents = round(value * 100)
    if abs(value * 100 - cents) > 1e-6 * max(1.0, abs(value)):
        raise ValueError("%s %r is not a whole number of cents" % (what, value))
    cents = int(cents)
    if kind is float:
        if len(_FLOAT_CENTS) >= _FLOAT_CENTS_LIMIT:
            _FLOAT_CENTS.clear()
        _FLOAT_CENTS[value] = cents
    return cents


# pockets_around's answers for (centre, count) of plain whole numbers.
_POCKETS = {}


def pockets_around(centre, count):
    """The `count` pockets of the wheel centred on `centre`, in wheel order."""
    plain = type(centre) is int and type(count) is int
    if plain:
        known = _POCKETS.get((centre, count))
        if known is not None:
            return list(known)
    if centre not in WHEEL_ORDER:
        raise ValueError("%r is not a pocket of the wheel" % (centre,))
    if not isinstance(count, int) or count < 1 or count > POCKETS or count % 2 == 0:
        raise ValueError("a wheel click covers an odd number of pockets from 1 to %d, not %r"
                         % (POCKETS, count))
    at = WHEEL_ORDER.index(centre)
    half = count // 2
    pockets = [WHEEL_ORDER[(at + offset) % POCKETS] for offset in range(-half, half + 1)]
    if plain:
        _POCKETS[(centre, count)] = tuple(pockets)  # at most POCKETS x 19 entries
    return pockets


def spot_wins(spot, result):
    kind, value = spot
    if kind == "dozen":
        return 1 <= result <= 36 and (result - 1) // 12 + 1 == value
    if kind == "column":
        return 1 <= result <= 36 and (result - 1) % 3 + 1 == value
    if kind == "number":
        return result == value
    if kind == "black":
        return result in BLACK
    raise ValueError("unknown spot %r" % (spot,))


def spot_text(spot):
    kind, value = spot
    return kind if value is None else "%s %s" % (kind, value)


# Table.combination's answers for (chips, amount) already asked; bounded.
_COMBINATIONS = {}
_COMBINATIONS_LIMIT = 4096


class Table:
    def __init__(self, casino, table, *, seed=None, chips=DEFAULT_CHIPS, max_bets=DEFAULT_MAX_BETS,
                 balance=DEFAULT_BALANCE, history=HISTORY, display_length=DISPLAY_LENGTH, gate_miss=0.0, close_miss=0.0,
                 light_polls=0, spin_seconds=0.0, sleep=None, say=None, max_spins=None):
        self.casino = casino
        self.table = table
        self.wheel = random.Random(seed)
        self.misses = random.Random(None if seed is None else ("misses", seed).__repr__())
        self.chips = list(chips)
        if not self.chips:
            raise ValueError("a table needs at least one chip value")
        self.chip_cents = [to_cents(chip, "chip value") for chip in self.chips]
        if min(self.chip_cents) <= 0:
            raise ValueError("chip values must be above 0")
        self.max_bets = list(max_bets)
        self.balance_cents = to_cents(balance, "balance")
        self.display_length = display_length
        self.gate_miss = gate_miss
        self.close_miss = close_miss
        self.light_polls = light_polls
        self.max_spins = max_spins  # None: no limit
        self.spin_seconds = spin_seconds
        self.sleep = sleep
        self.say = say or (lambda text: None)
        self.results = _draws(self.wheel, history)  # oldest first
        self.spins = 0              # spins played since the table was opened here
        self.reference = None       # spin count recorded by save_last_results
        self.selected = None        # index of the chip in the tray
        self.layout = []            # chips on the layout: (spot, cents), in placing order
        self.ledger = []            # one entry per spin: what was on the layout and what came back
        self.staked_cents = 0
        self.returned_cents = 0
        self.undone = 0
        self.refused_windows = 0
        self.unclosed_bets = 0
        self.closings = 0               # closings that came (close_betting true)
        self.refused_chips = 0          # chips refused because they did not fit the balance
        self.refused_chip_cents = 0     # what those chips were worth
        self.window_refused = [0, 0]    # (chips, cents) refused while the layout now on the table was placed
        self.muted = False
        self.light_left = light_polls
        self.clicks = 0
        self._open_window()

    # betting window -----------------------------------------------------
    def _open_window(self):
        self.accepting = not (self.gate_miss and self.misses.random() < self.gate_miss)

    def can_bet(self):
        if not self.accepting:
            self.refused_windows += 1
        return self.accepting

    def close_betting(self):
        """Closes the window and spins; False when the closing did not come."""
        if self.close_miss and self.misses.random() < self.close_miss:
            self.unclosed_bets += 1
            return False
        self.closings += 1
        if self.spin_seconds and self.sleep:
            self.sleep(self.spin_seconds)
        self.spin()
        return True

    def spin(self):
        wheel = self.wheel
        if type(wheel) is random.Random:
            result = _draw(wheel.getrandbits)
        else:
            result = wheel.randrange(POCKETS)
        self.results.append(result)
        self.spins += 1
        layout = self.layout
        staked = 0
        for _, cents in layout:
            staked += cents
        returned = 0
        plain_result = type(result) is int
        for spot, cents in layout:
            winners = WINNERS.get(spot) if plain_result else None
            if result in winners if winners is not None else spot_wins(spot, result):
                returned += cents * RETURN_FACTOR[spot[0]]
        self.balance_cents += returned
        self.returned_cents += returned
        refused_chips, refused_cents = self.window_refused
        self.ledger.append({"spin": self.spins, "result": result, "staked_cents": staked,
                            "returned_cents": returned, "balance_cents": self.balance_cents,
                            "chips": list(layout), "refused_chips": refused_chips,
                            "refused_cents": refused_cents})
        say = self.say
        # A `say` may tell, by an `enabled()` of its own, that it drops its
        # lines for now: they are then not even made.
        enabled = getattr(say, "enabled", None)
        if enabled is None or enabled():
            if layout:
                say("table: spin %d -> %d %s; staked %s, paid %s, table balance %s"
                    % (self.spins, result, colour(result), cents_text(staked),
                       cents_text(returned), cents_text(self.balance_cents)))
            else:
                say("table: spin %d -> %d %s" % (self.spins, result, colour(result)))
        self.layout = []
        self.window_refused = [0, 0]
        self.selected = None
        self._open_window()
        if self.max_spins is not None and self.spins >= self.max_spins:
            raise SpinLimitReached(self.spins, self.max_spins)
        return result

    # result display ---------------------------------------------------------
    def display(self):
        return self.results[-self.display_length:][::-1]  # newest first

    def result_at(self, position):
        if type(position) is not int and (isinstance(position, bool) or not isinstance(position, int)):
            raise TypeError("position must be a whole number, not %r" % (position,))
        results = len(self.results)
        shown = self.display_length if self.display_length < results else results  # min()
        if not 1 <= position <= shown:
            raise IndexError("the display shows positions 1 to %d, not %d" % (shown, position))
        return self.results[-position]

    # chips ------------------------------------------------------------------
    def select_chip(self, chip):
        cents = to_cents(chip, "chip value")
        if cents not in self.chip_cents:
            raise TableError("no chip of %s on this table's tray (%s)"
                             % (cents_text(cents), ", ".join(cents_text(c) for c in self.chip_cents)))
        self.selected = self.chip_cents.index(cents)

    def combination(self, amount):
        cents = to_cents(amount)
        if cents < 0:
            raise ValueError("cannot stake a negative amount (%r)" % (amount,))
        key = (tuple(self.chip_cents), cents)
        counts = _COMBINATIONS.get(key, _UNKNOWN)
        if counts is _UNKNOWN:
            counts = exact_combination(self.chip_cents, cents)
            if len(_COMBINATIONS) >= _COMBINATIONS_LIMIT:
                _COMBINATIONS.clear()
            _COMBINATIONS[key] = counts
        if counts is None:
            raise ValueError("the chips %s cannot make up %s exactly"
                             % (", ".join(cents_text(c) for c in sorted(self.chip_cents)),
                                cents_text(cents)))
        return {self.chips[self.chip_cents.index(c)]: n for c, n in counts.items()}

    def place(self, spot):
        """Puts the selected chip on `spot`; True when it was placed, False
        when the table refused it for want of money."""
        if self.selected is None:
            raise TableError("no chip is selected")
        cents = self.chip_cents[self.selected]
        if cents > self.balance_cents:
            self.refused_chips += 1
            self.refused_chip_cents += cents
            self.window_refused[0] += 1
            self.window_refused[1] += cents
            return False
        entry = MAX_ENTRY[spot[0]]
        if entry < len(self.max_bets):
            limit = to_cents(self.max_bets[entry], "maximum stake")
            on_spot = 0
            for s, c in self.layout:
                if s == spot:
                    on_spot += c
            if on_spot + cents > limit:
                raise TableError("%s would exceed the table maximum of %s on %s"
                                 % (cents_text(on_spot + cents), cents_text(limit), spot_text(spot)))
        self.layout.append((spot, cents))
        self.balance_cents -= cents
        self.staked_cents += cents
        return True

    def undo(self):
        if self.layout:
            _, cents = self.layout.pop()
            self.balance_cents += cents
            self.staked_cents -= cents
            self.undone += 1

    def on_layout_cents(self):
        return sum(cents for _, cents in self.layout)


_UNKNOWN = object()


def _draw(getrandbits):
    """random.Random.randrange(POCKETS) from the generator's getrandbits, the
    very draws it makes: 6 bits at a time until they give a pocket."""
    r = getrandbits(6)
    while r >= POCKETS:
        r = getrandbits(6)
    return r


def _draws(wheel, count):
    if type(wheel) is not random.Random:
        return [wheel.randrange(POCKETS) for _ in range(count)]
    getrandbits = wheel.getrandbits
    draws = []
    for _ in range(count):  # _draw's loop, written out for the whole history
        r = getrandbits(6)
        while r >= POCKETS:
            r = getrandbits(6)
        draws.append(r)
    return draws


def colour(result):
    return "green" if result == 0 else ("red" if result in RED else "black")
