"""The Wilson score interval: its bounds at a share of 0 and of 1 are
exactly 0% and 100%, and its inner bounds are the textbook ones."""
import math
import unittest

from quorvex_tools import score_interval


def textbook(successes, n, z=score_interval.Z95):
    """The interval by the other arrangement of the same formula, in percent."""
    p = successes / n
    denominator = 1 + z * z / n
    centre = p + z * z / (2 * n)
    spread = z * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n))
    return 100 * (centre - spread) / denominator, 100 * (centre + spread) / denominator


class Bounds(unittest.TestCase):
    def test_no_success_and_all_successes_are_exact(self):
        # n = 1000 once gave a lower bound of 2.2e-17, written 1.08e-19 elsewhere
        for n in (1, 10, 37, 200, 1000, 3000, 12345, 10 ** 6):
            with self.subTest(n=n):
                low, high = score_interval.wilson(0, n)
                self.assertEqual(low, 0.0)
                self.assertAlmostEqual(high, textbook(0, n)[1], places=9)
                low, high = score_interval.wilson(n, n)
                self.assertEqual(high, 100.0)
                self.assertAlmostEqual(low, textbook(n, n)[0], places=9)

    def test_inner_shares(self):
        cases = [(754, 1000, 72.64, 77.97), (1, 10, 1.79, 40.42), (9, 10, 59.58, 98.21), (5, 10, 23.66, 76.34)]
        for successes, n, low, high in cases:
            with self.subTest(successes=successes, n=n):
                got = score_interval.wilson(successes, n)
                self.assertEqual((round(got[0], 2), round(got[1], 2)), (low, high))
                for value, expected in zip(got, textbook(successes, n)):
                    self.assertAlmostEqual(value, expected, places=9)

    def test_no_tries(self):
        self.assertEqual(score_interval.wilson(0, 0), (0.0, 0.0))


if __name__ == "__main__":
    unittest.main()
