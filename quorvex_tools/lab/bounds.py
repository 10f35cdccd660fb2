"""Confidence bounds for the mean of a bounded variable that hold at any
number of values and at every look at once (a confidence sequence),
whatever the shape of the values between their bounds.

The procedure is a betting confidence sequence (Waudby-Smith and Ramdas,
"Estimating means of bounded random variables by betting", JRSS B 2023)
with constant bets averaged over a fixed grid, each bet's capital bounded
below by the empirical-Bernstein inequality (Fan, Grama and Liu 2015), as
in the empirical-Bernstein confidence sequences of Howard, Ramdas,
McAuliffe and Sekhon ("Time-uniform, nonparametric, nonasymptotic
confidence sequences", Annals of Statistics 2021, Theorem 4). For values
x_1..x_n in [low, high], c = high - low, and a mean m to test, with
y_i = (x_i - m) / c in [-1, 1] and, for a bet l in [0, 1),

    capital(l) = exp(l * sum(y) - psi(l) * sum(y^2)),  psi(l) = -log(1 - l) - l,

exp(l*y - psi(l)*y^2) <= 1 + l*y for y >= -1, so under a true mean of at
most m each capital, and their average over the grid, is a nonnegative
supermartingale from 1: by Ville's inequality it ever reaches 1/alpha with
chance at most alpha, at any n and over all n at once. A mean m whose
average capital reaches 1/alpha is rejected: the true mean is above it.
Betting the other way (y -> -y) bounds it from above. Only n, the sum and
the sum of squares of the values are needed, so the bounds are worked out
from the lab's integer sums.

Each capital falls as m rises when l <= MOST_BET (then 2 psi(l) <= l and
|mean - m| <= c), so the rejected means are one interval below and one
above: each end is found by bisection, and the test of one mean (is a
difference below 0?) is the same answer as the interval holding it.
"""
import math

# How the lab's lines name the procedure.
NAME = ("betting confidence sequences for bounded values (Waudby-Smith and Ramdas 2023), each bet's capital "
        "bounded by the empirical-Bernstein inequality (Howard et al. 2021), from a run's bounds in its settings")

MOST_BET = 0.58             # 2 psi(l) <= l below 0.5828: each capital is monotone in m
EXACT_MOST_BET = 0.9        # an exact capital (Counts) is monotone in m for every bet below 1
BET_STEP = math.sqrt(2)     # the grid's ratio: near any bet, one within 3% of its log capital
GRID_GUESS = 16             # the grid size assumed when placing its lowest bet
BISECTIONS = 60


def psi(bet):
    return -math.log1p(-bet) - bet


def grid(alpha, most_n, most=MOST_BET):
    """The bets of a grid for error `alpha` (one side) over at most `most_n`
    values: from `most` down by BET_STEP to below the bet that a mean just
    rejected at `most_n` values calls for, sqrt(2 log(1/alpha') / n)."""
    lowest = math.sqrt(2 * math.log(GRID_GUESS / alpha) / max(1, most_n)) / BET_STEP
    count = 1 + max(0, math.ceil(math.log(most / min(lowest, most)) / math.log(BET_STEP)))
    return tuple((bet, psi(bet)) for bet in (most / BET_STEP ** k for k in range(count)))


class Sums:
    """n, sum and sum of squares of values in [low, high]."""
    __slots__ = ("n", "total", "squares", "low", "high")

    def __init__(self, n, total, squares, low, high):
        if not low < high:
            raise ValueError("the values' bounds %r, %r hold no range" % (low, high))
        self.n, self.total, self.squares, self.low, self.high = n, total, squares, low, high

    def spread(self):
        """The sum of squares about the sample mean, times n (exact for integer sums)."""
        return max(0, self.squares * self.n - self.total * self.total)

    def moments(self, m):
        """(sum of y, sum of y^2) of the values tested against the mean m."""
        c = self.high - self.low
        if self.n == 0:
            return 0.0, 0.0
        off = self.total - self.n * m
        return off / c, (self.spread() / self.n + off * off / self.n) / (c * c)

    def estimate(self):
        return self.total / self.n

    def size(self):
        return self.n

    def rejects(self, m, side, alpha, bets):
        s, q = self.moments(m)
        s *= side
        threshold = math.log(1 / alpha)
        # each bet's log capital is at most s^2 / (2q) (psi(l) >= l^2 / 2): most tests end here
        if s <= 0 or (q > 0 and s * s / (2 * q) < threshold):
            return False
        return log_capital(bets, s, q) >= threshold


class Counts:
    """Values that take a few known levels, with their counts, in [low,
    high]: the capital of each bet is then exact, the product of
    1 + l (x - m) / c over the values, with c = m - low betting the mean up
    (y >= -1) and c = high - m betting it down. Each factor moves one way
    with m for every bet l < 1, so the grid may bet up to EXACT_MOST_BET."""
    __slots__ = ("levels", "n", "low", "high")

    def __init__(self, levels, low, high):
        if not low < high:
            raise ValueError("the values' bounds %r, %r hold no range" % (low, high))
        self.levels = [(value, count) for value, count in levels if count]
        self.n = sum(count for _, count in self.levels)
        self.low, self.high = low, high

    def estimate(self):
        return sum(value * count for value, count in self.levels) / self.n

    def size(self):
        return self.n

    def rejects(self, m, side, alpha, bets):
        c = m - self.low if side > 0 else self.high - m
        if c <= 0 or self.n == 0:
            return c <= 0 and self.n > 0 and any(side * (v - m) > 0 for v, _ in self.levels)
        ys = [(side * (value - m) / c, count) for value, count in self.levels]
        s = sum(y * count for y, count in ys)
        q = sum(y * y * count for y, count in ys)
        threshold = math.log(1 / alpha)
        # log(1 + u) <= u - u^2 / 6 for |u| <= 1, so no bet's log capital passes 3 s^2 / (2 q)
        if s <= 0 or (q > 0 and max(ys)[0] <= 1 and 3 * s * s / (2 * q) < threshold):
            return False
        exponents = []
        for bet, _ in bets:
            total = 0.0
            for y, count in ys:
                grown = 1 + bet * y
                if grown <= 0:
                    total = -math.inf
                    break
                total += count * math.log(grown)
            exponents.append(total)
        top = max(exponents)
        if top == -math.inf:
            return False
        return top + math.log(sum(math.exp(e - top) for e in exponents) / len(bets)) >= threshold


def log_capital(bets, s, q):
    """log of the average capital of the grid's bets for sum(y) s, sum(y^2) q."""
    exponents = [bet * s - cost * q for bet, cost in bets]
    top = max(exponents)
    return top + math.log(sum(math.exp(e - top) for e in exponents) / len(bets))


def rejects(sums, m, side, alpha, bets):
    """True when the mean is above m (side +1) or below it (side -1) with
    confidence 1 - alpha (`sums`: Sums or Counts)."""
    return sums.rejects(m, side, alpha, bets)


def end(sums, side, alpha, bets):
    """The lower (side +1) or upper (side -1) end at error alpha: the last
    mean rejected on that side, or the bound of the values when none is."""
    outer = sums.low if side > 0 else sums.high
    if sums.n == 0 or not rejects(sums, outer, side, alpha, bets):
        return outer
    inner = min(max(sums.estimate(), sums.low), sums.high)
    for _ in range(BISECTIONS):
        middle = (outer + inner) / 2
        if middle == outer or middle == inner:
            break
        if rejects(sums, middle, side, alpha, bets):
            outer = middle
        else:
            inner = middle
    return outer   # rejected: the interval reaches a hair beyond its exact end, never short of it


def interval(sums, alpha, bets=None):
    """(low, high) holding the mean with confidence 1 - alpha (alpha / 2 on each side)."""
    bets = bets if bets is not None else grid(alpha / 2, sums.size())
    return end(sums, +1, alpha / 2, bets), end(sums, -1, alpha / 2, bets)


def below(sums, m, alpha, bets=None):
    """True when the mean is below m with confidence 1 - alpha (one side)."""
    return rejects(sums, m, -1, alpha, bets if bets is not None else grid(alpha, sums.size()))
