"""Bounds for tests that check an error rate by simulation against known
truth: how many of a number of trials may err by chance alone."""
import math


def binomial_upper(n, p, tail):
    """The least k with P(X > k) <= tail for X ~ Binomial(n, p): of n
    trials that each err with chance p, more than k err with chance at most
    `tail`."""
    total = 0.0
    for k in range(n + 1):
        total += math.comb(n, k) * p ** k * (1 - p) ** (n - k)
        if 1 - total <= tail:
            return k
    return n
