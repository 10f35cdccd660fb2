"""The simulated table's rules that the tools share with it: its defaults,
its wheel and its edge, what a winning chip brings back, how whole cents
read as money text and how a tray's chips make up an amount.
host/sim_table.py, the table itself, takes them from here, and so does the
lab's native table (_quorvex_lab) at each chunk it plays; nothing here
loads a stand-in."""
import math

# The single-zero wheel: 37 pockets, and the house keeps 1 of them.
POCKETS = 37
EDGE = 1 / POCKETS
EDGE_PERCENT = "%.2f%%" % (100 * EDGE)          # "2.70%"
EDGE_POCKETS = "1 of %d pockets" % POCKETS       # the edge as the wheel states it

# The single-zero wheel, clockwise from zero.
WHEEL_ORDER = (0, 32, 15, 19, 4, 21, 2, 25, 17, 34, 6, 27, 13, 36, 11, 30, 8, 23, 10, 5,
               24, 16, 33, 1, 20, 14, 31, 9, 22, 18, 29, 7, 28, 12, 35, 3, 26)
RED = frozenset((1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36))

# What a winning chip brings back, stake included: 2:1, 35:1 and 1:1.
RETURN_FACTOR = {"dozen": 3, "column": 3, "number": 36, "black": 2}

DEFAULT_CHIPS = (0.1, 0.5, 1, 2, 5, 10, 25, 100, 500)
DEFAULT_MAX_BETS = (100, 200, 300, 400, 600, 1000, 2000)
DEFAULT_BALANCE = 1000
HISTORY = 100          # results already on the display when a table opens
DISPLAY_LENGTH = 100   # results the display shows

# Which entry of the table's maximum stakes limits each kind of spot.
MAX_ENTRY = {"number": 0, "dozen": 5, "column": 5, "black": 6}
DOZEN_LIMIT_ENTRY = MAX_ENTRY["dozen"]  # the max_bets entry of a dozen or column

# The environment variable that sets the simulated table's maximum stakes.
MAX_BETS_VARIABLE = "RULVANTA_MAX_BETS"


def amounts_from_text(text):
    """Comma-separated amounts, as the table's environment variables give
    them ("100, 0.5" -> [100, 0.5]); ValueError for one that is no number."""
    values = []
    for part in text.split(","):
        part = part.strip()
        if part:
            number = float(part)
            values.append(int(number) if number.is_integer() else number)
    return values


def max_bets(environ):
    """The simulated table's maximum stakes: MAX_BETS_VARIABLE's when set, else the defaults."""
    text = environ.get(MAX_BETS_VARIABLE, "")
    return amounts_from_text(text) if text.strip() else list(DEFAULT_MAX_BETS)


def cents_text(cents):
    """Whole cents as money text: -1234 -> "-12.34"."""
    sign = "-" if cents < 0 else ""
    cents = abs(cents)
    return "%s%d.%02d" % (sign, cents // 100, cents % 100)


def exact_combination(chip_cents, amount_cents):
    """Chip counts {chip cents: count}, largest chip first, adding up to
    `amount_cents` exactly with as few chips as practical; None when the
    chips cannot make it up."""
    if amount_cents == 0:
        return {}
    step = math.gcd(*chip_cents)
    if amount_cents % step:
        return None
    counts = _fewest_chips(sorted({c // step for c in chip_cents}, reverse=True), amount_cents // step)
    if counts is None:
        return None
    return {chip * step: n for chip, n in counts.items()}


def _fewest_chips(chips, amount):
    # Far above the largest chip every amount of the tray's granularity can
    # be made, so the bulk goes in the largest chip and only a bounded rest
    # needs the exact search.
    bound = chips[0] * max(chips[-1], 1) + chips[0]
    bulk = 0
    if amount > bound:
        bulk = (amount - bound) // chips[0]
    rest = amount - bulk * chips[0]
    # Fewest chips for every amount up to `rest`.
    inf = rest + 1
    fewest = [0] + [inf] * rest
    last = [0] * (rest + 1)
    for total in range(1, rest + 1):
        best = inf
        for chip in chips:
            if chip <= total and fewest[total - chip] + 1 < best:
                best = fewest[total - chip] + 1
                last[total] = chip
        fewest[total] = best
    if fewest[rest] >= inf:
        return None
    counts = {}
    if bulk:
        counts[chips[0]] = bulk
    total = rest
    while total:
        chip = last[total]
        counts[chip] = counts.get(chip, 0) + 1
        total -= chip
    return {chip: counts[chip] for chip in chips if chip in counts}
