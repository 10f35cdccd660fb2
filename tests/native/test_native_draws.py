"""The native table's generators against the interpreter's random.Random,
draw for draw, for seeds of every size and sign the interpreter accepts;
and the native runs' round(x, 2) against the interpreter's."""
import math
import random
import struct
import unittest

import _quorvex_lab

# Seeds at the edges of the generator's key: zero, one word, a word's edge,
# two words, the 64-bit edges the lab's seeds reach, far beyond them.
EDGE_SEEDS = (0, 1, -1, 7, 2 ** 31, 2 ** 32 - 1, 2 ** 32, -2 ** 32, 2 ** 32 + 1, 2 ** 63 - 1, -2 ** 63, 2 ** 63,
              2 ** 64 + 5, -(2 ** 100 + 17), 2 ** 521 - 1, 10 ** 40, -(10 ** 200))


def seeds():
    """The edge seeds and a spread of others of every bit length up to 300."""
    pick = random.Random(20240101)
    found = list(EDGE_SEEDS) + list(range(-30, 30))
    for bits in range(1, 301, 3):
        value = pick.getrandbits(bits)
        found.append(value if pick.random() < 0.5 else -value)
    return found


class Draws(unittest.TestCase):
    def test_wheel_is_randrange_37(self):
        # the stand-in table draws its history and its spins as randrange(37)
        for seed in seeds():
            with self.subTest(seed=seed):
                wheel = random.Random(seed)
                self.assertEqual(_quorvex_lab.wheel_draws(seed, 400), [wheel.randrange(37) for _ in range(400)])

    def test_misses_are_random_of_the_text_seed(self):
        # the stand-in seeds its misses generator with the text of ("misses", seed)
        for seed in seeds():
            with self.subTest(seed=seed):
                misses = random.Random(("misses", seed).__repr__())
                self.assertEqual(_quorvex_lab.miss_draws(seed, 60), [misses.random() for _ in range(60)])

    def test_past_the_first_state(self):
        # 624 words a state: the draws go on through several twists
        wheel = random.Random(99)
        self.assertEqual(_quorvex_lab.wheel_draws(99, 5000), [wheel.randrange(37) for _ in range(5000)])

    def test_counts(self):
        self.assertEqual(_quorvex_lab.wheel_draws(3, 0), [])
        for count, error in ((-1, ValueError), (10 ** 8, ValueError), (2.0, TypeError)):
            with self.subTest(count=count):
                with self.assertRaises(error):
                    _quorvex_lab.wheel_draws(3, count)


class Rounding(unittest.TestCase):
    """round_money(x) is round(x, 2), value and sign, on the fast path and
    beyond it (10**13)."""

    HARD = (0.125, 0.375, -0.125, -0.375, 2.5, 0.005, 0.015, 0.025, 1.005, 2.675, -2.675, 0.285, 1.115,
            0.0, -0.0, -0.001, 0.3 * 3, 0.1 + 0.2, 3.9000000000000004 / 13, 36 * 13 / 13 * 0.3,
            123456789.125, 1e12 + 0.125, 1e12 + 0.005, 9999999999999.995, 1e13, 1e13 + 0.125, 5e14 + 0.25,
            2.0 ** 52 + 0.5, 1e300, -1e300, 1e-300, 5e-324, float("inf"), float("-inf"))

    def same(self, x):
        got, want = _quorvex_lab.round_money(x), round(x, 2)
        self.assertEqual(struct.pack("<d", got), struct.pack("<d", want), x)

    def test_hard_cases(self):
        for x in self.HARD:
            with self.subTest(x=x):
                self.same(x)
        self.assertTrue(math.isnan(_quorvex_lab.round_money(float("nan"))))

    def test_many_values(self):
        pick = random.Random(7)
        values = []
        for _ in range(20000):
            # amounts near a cent's half, products and quotients of cents, values of every size
            values.append(pick.randrange(-10 ** 9, 10 ** 9) / 1000)
            values.append(pick.randrange(1, 10 ** 6) / 100 * pick.randrange(1, 200) / pick.choice((1, 12, 13)))
            values.append(pick.uniform(-1, 1) * 10.0 ** pick.randrange(-8, 16))
            values.append((pick.randrange(10 ** 7) + 0.5) / 100)
        for x in values:
            self.same(x)


if __name__ == "__main__":
    unittest.main()
