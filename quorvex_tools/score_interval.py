"""The 95% score (Wilson) interval of a share: how sure a count of
successes in n tries makes us of the chance behind it."""
import math

Z95 = 1.959963984540054


def wilson(successes, n, z=Z95):
    """The interval of successes / n, in percent; (0.0, 0.0) for no tries.

    The bound at a share of 0 (or 1) is exactly 0% (or 100%): the centre and
    the half width are then equal, and their difference in floating point
    would be a stray 1e-17 or a 99.99999999999999."""
    if n == 0:
        return 0.0, 0.0
    share = successes / n
    centre = (share + z * z / (2 * n)) / (1 + z * z / n)
    half = z * math.sqrt(share * (1 - share) / n + z * z / (4 * n * n)) / (1 + z * z / n)
    low = 0.0 if successes == 0 else max(0.0, centre - half) * 100
    high = 100.0 if successes == n else min(1.0, centre + half) * 100
    return low, high
