"""The lower bound of the wait for a run's first stake, and the warning for
settings whose first stake is expected only beyond the spin limit."""
import dataclasses
import random
import unittest

from tests.support import qv_support  # noqa: F401  (the paths of the package)
from quorvex_tools import first_stake, run_settings
from quorvex_tools.engine_contract import TRIGGER_GROUP_POCKETS

DEFAULTS = run_settings.DEFAULTS


def simulated_wait(kind, window, runs, seed):
    """The mean number of spins until some trigger group has been absent
    `window` results in a row, the first look at `window` results at hand."""
    rng = random.Random(seed)
    groups = []
    if kind == "DC":
        groups = [set(range(12 * k + 1, 12 * k + 13)) for k in range(3)]
        groups += [set(range(k, 37, 3)) for k in (1, 2, 3)]
    else:  # pockets only count here, not which: three blocks of 13, 12, 12
        groups = [set(range(0, 13)), set(range(13, 25)), set(range(25, 37))]
    total = 0
    for _ in range(runs):
        absent = [0] * len(groups)
        spins = -window  # the display's results before the run
        while True:
            result = rng.randrange(37)
            absent = [0 if result in group else run + 1 for group, run in zip(groups, absent)]
            if spins >= 0 and max(absent) >= window:
                break
            spins += 1
        total += spins
    return total / runs


class ExpectedWait(unittest.TestCase):
    def test_absent_chances_of_each_group(self):
        cases = [  # type, window, the chance of each group as worked by hand
            ("DC", 1, [25 / 37] * 6),
            ("DC", 30, [(25 / 37) ** 30] * 6),
            ("Sections", 100, [(24 / 37) ** 100, (25 / 37) ** 100, (25 / 37) ** 100]),
        ]
        for kind, window, chances in cases:
            with self.subTest(kind=kind, window=window):
                got = first_stake.absent_chances(kind, window)
                self.assertEqual(len(got), len(TRIGGER_GROUP_POCKETS[kind]))
                for found, expected in zip(got, chances):
                    self.assertAlmostEqual(found / expected, 1.0, places=12)
        # the section of 13 pockets for 100 spins: about 1e-19
        self.assertLess(first_stake.absent_chances("Sections", 100)[0], 2e-19)

    def test_the_bound_is_below_the_simulated_wait_and_grows_with_the_window(self):
        for kind, window in (("DC", 10), ("DC", 14), ("Sections", 10), ("Sections", 13)):
            with self.subTest(kind=kind, window=window):
                bound = first_stake.expected_wait_at_least(kind, window)
                self.assertGreater(bound, 0)
                self.assertLess(bound, simulated_wait(kind, window, 400, seed=window))
        for kind in TRIGGER_GROUP_POCKETS:
            waits = [first_stake.expected_wait_at_least(kind, w) for w in (5, 10, 20, 40, 100)]
            self.assertEqual(waits, sorted(waits))
        self.assertEqual(first_stake.expected_wait_at_least("DC", 1), 0)  # a trigger at once

    def test_the_warning(self):
        cases = [  # settings, warned
            (dict(), False), (dict(window=20), False),
            (dict(window=30), True), (dict(window=30, max_spins=10 ** 6), False),
            (dict(type="Sections", window=100), True), (dict(type="Sections", window=20, max_spins=50), True),
        ]
        for values, warned in cases:
            settings = dataclasses.replace(DEFAULTS, **values)
            with self.subTest(**values):
                text = first_stake.warning(settings)
                self.assertEqual(text is not None, warned, text)
                if warned:
                    self.assertNotIn("\n", text)
                    self.assertIn("window %d" % settings.window, text)
                    self.assertIn("spin limit of %d (--max-spins)" % settings.max_spins, text)
                    self.assertIn("dozen or column" if settings.type == "DC" else "wheel section", text)


if __name__ == "__main__":
    unittest.main()
