"""A row's own intervals from its tally, made for bounded values
(lab/bounds.py) with the bounds its settings give (lab/run_bounds.py):
the mean final gain, and the share of every stake the wheel keeps, with
the evidence against the wheel's edge that the wheel's line and the
law-of-the-game check read.

The share the wheel keeps is bounded spin by spin: on a spin that staked
s and was paid back r, f = (s - r) / s lies in [-2, 1], and its mean
given the spins before is the rate the wheel keeps (1/37 when it follows
the game, whatever the strategy). Its interval is that rate's, from every
spin's share (each spin weighs the same); the "kept" figure beside it is
the ledger's ratio over the runs (taken less paid, over taken), the same
rate weighed by the stakes."""
import math

from ..money import from_cents
from ..table_rules import EDGE
from . import bounds, run_bounds, settlement

CONFIDENCE = 0.95
# The law-of-the-game check judges a whole study at this error (lab/faults.py);
# its bets are placed for that error over the most rows a study takes.
LAW_ALPHA = 0.001
LAW_BETS_ALPHA = LAW_ALPHA / 2 / 1500
ROUNDING = 0.5 / settlement.ONE


def gain_sums(t, settings):
    """bounds.Sums of the final gains of the tally's runs that ended, in cents."""
    start = round(settings.balance * 100)
    total = t.balance_sum - t.ended * start
    squares = sum((int(b) - start) ** 2 * c for b, c in t.balances.items())
    low, high = run_bounds.gain_span_cents(settings)
    # a run beyond the settings' bounds widens them to it, so that the sums stay within their bounds
    if t.ended:
        gains = [int(b) - start for b, c in t.balances.items() if c]
        low, high = min([low] + gains), max([high] + gains)
    return bounds.Sums(t.ended, total, squares, low, high)


def gain_interval(t, settings):
    """(low, high) in money: the interval of the mean final gain, at 95%."""
    if not t.ended:
        return None, None
    low, high = bounds.interval(gain_sums(t, settings), 1 - CONFIDENCE)
    return from_cents(math.floor(low)), from_cents(math.ceil(high))


def kept_sums(t):
    """bounds.Sums of the share of its stake the table kept on each spin
    that staked, each between 1 - RETURN_MOST and 1 (lab/settlement.py);
    None when the tally holds no spin sums (a part written before them)."""
    if not t.staked_spins:
        return None
    one = settlement.ONE
    return bounds.Sums(t.staked_spins, t.kept_share_sum / one, t.kept_share_square_sum / (one * one),
                       1 - run_bounds.RETURN_MOST, 1)


def kept_interval(sums):
    """(low, high) of the share of every stake the wheel keeps, at 95%;
    the widest one without spin sums. The rounding of each share (half a
    unit of 2^-32) widens it by that much."""
    if sums is None:
        return 1.0 - run_bounds.RETURN_MOST, 1.0
    low, high = bounds.interval(sums, 1 - CONFIDENCE)
    return low - ROUNDING, high + ROUNDING


def evidence(sums):
    """(law, below): the logs of the evidence against the wheel keeping
    EDGE of every stake, as e-values (a fixed grid of bets, so that any
    threshold 1/a is passed with chance at most a when the wheel keeps
    EDGE): law, the average of the capitals bet both ways; below, the
    capital bet on the share being lower. 0 for both without spin sums."""
    if sums is None:
        return 0.0, 0.0
    bets = bounds.grid(LAW_BETS_ALPHA, sums.size())
    up = down = -math.inf
    # the spins' mean share is EDGE to within the rounding: each side tests the edge moved away from it
    s, q = sums.moments(EDGE + ROUNDING)
    if sums.n:
        up = bounds.log_capital(bets, s, q)
    s, q = sums.moments(EDGE - ROUNDING)
    if sums.n:
        down = bounds.log_capital(bets, -s, q)
    top = max(up, down)
    return top + math.log((math.exp(up - top) + math.exp(down - top)) / 2), down


def below_edge(lpu, alpha):
    """True when a row's kept figure (summary's loss_per_unit) is below EDGE with confidence 1 - alpha."""
    return lpu.below >= math.log(1 / alpha)
