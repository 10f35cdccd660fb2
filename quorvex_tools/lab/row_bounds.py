"""A row's own intervals from its tally, made for bounded values
(lab/bounds.py) with the bounds its settings give (lab/run_bounds.py):
the mean final gain, and what the wheel kept of every unit staked with
the evidence against the wheel's edge that the law-of-the-game check reads."""
import math

from ..money import from_cents
from ..table_rules import EDGE
from . import bounds, run_bounds

CONFIDENCE = 0.95
# The law-of-the-game check judges a whole study at this error (lab/faults.py);
# its bets are placed for that error over the most rows a study takes.
LAW_ALPHA = 0.001
LAW_BETS_ALPHA = LAW_ALPHA / 2 / 1500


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


def kept_ratio(t, start_cents, settings):
    """bounds.Ratio of what the table kept of every cent staked, spin by
    spin; None when the tally holds no spin sums (a part written before them)."""
    if not t.spin_staked_square_sum:
        return None
    most = max(run_bounds.kept_most_cents(settings), run_bounds.RETURN_MOST * t.largest_stake)
    kept = t.ended * start_cents - t.table_sum
    return bounds.Ratio(kept, t.staked_sum, t.spin_kept_square_sum, t.spin_kept_staked_sum,
                        t.spin_staked_square_sum, most, 1 - run_bounds.RETURN_MOST, 1)


def kept_interval(ratio):
    """(low, high) of the rate the wheel keeps, at 95%; the widest one without spin sums."""
    if ratio is None:
        return 1 - run_bounds.RETURN_MOST, 1.0
    return bounds.interval(ratio, 1 - CONFIDENCE)


def evidence(ratio):
    """(law, below): the logs of the evidence against the wheel keeping
    EDGE of every stake, as e-values (a fixed grid of bets, so that any
    threshold 1/a is passed with chance at most a when the wheel keeps
    EDGE): law, the average of the capitals bet both ways; below, the
    capital bet on the rate being lower. 0 for both without spin sums."""
    if ratio is None:
        return 0.0, 0.0
    bets = bounds.grid(LAW_BETS_ALPHA, ratio.size())
    s, q = ratio.moments(EDGE)
    up, down = bounds.log_capital(bets, s, q), bounds.log_capital(bets, -s, q)
    top = max(up, down)
    return top + math.log((math.exp(up - top) + math.exp(down - top)) / 2), down


def below_edge(lpu, alpha):
    """True when a row's kept figure (summary's loss_per_unit) is below EDGE with confidence 1 - alpha."""
    return lpu["below"] >= math.log(1 / alpha)
