"""The native module's frontier_scan and won_beaters (the ranking's pairs
on the normal rule it had, which the bounded rule of lab/bounds.py
replaced; the ranking no longer calls them) refuse arguments that do not
fit their sums, each with a ValueError."""
import unittest

from tests.support.qv_support import module_built

from quorvex_tools.lab import pair_sums, tally


@unittest.skipUnless(module_built("_quorvex_lab"), "the lab's native module is not built")
class NativeFrontier(unittest.TestCase):
    def test_refusals(self):
        native = pair_sums.native()
        sums = [0] * (tally.WIDTH * 3)
        cases = [
            # name, arguments
            ("sums of another count", ([0] * 5, 3, [0, 1], [0, 1], [0.1, 0.2], [0.0, 0.0], 2.0, None)),
            ("a candidate beyond the count", (sums, 3, [0, 3], [0, 3], [0.1, 0.2], [0.0, 0.0], 2.0, None)),
            ("an order of rows that are no candidates", (sums, 3, [0, 1], [2], [0.1, 0.2], [0.0, 0.0], 2.0, None)),
            ("figures of fewer rows", (sums, 3, [0, 1], [0, 1], [0.1], [0.0, 0.0], 2.0, None)),
        ]
        for name, arguments in cases:
            with self.subTest(name):
                with self.assertRaises(ValueError):
                    native.frontier_scan(*arguments)
        for name, arguments in [("sums of another count", ([0] * 5, 3, [0], [[1]], [2.0])),
                                ("a row beyond the count", (sums, 3, [3], [[1]], [2.0])),
                                ("others beyond the count", (sums, 3, [0], [[5]], [2.0])),
                                ("fewer lists of others than rows", (sums, 3, [0, 1], [[1]], [2.0, 2.0]))]:
            with self.subTest(name):
                with self.assertRaises(ValueError):
                    native.won_beaters(*arguments)


if __name__ == "__main__":
    unittest.main()
