"""Whole numbers wider than 32 bits from the caller behave as the interpreter's
own numbers (or are refused with an error naming the value), on every
platform: on Windows a C `long` has 32 bits, and a value cut down to them
would turn 2**32 + 5 into pocket 5.

Each wide value below is chosen so that its low 32 bits are a meaningful
small number, which a conversion through 32 bits would show."""
import operator
import unittest

from tests.support import qv_support  # noqa: F401  (paths)
import Quorvex
import Rulvanta
import _quorvex_sizing as sizing

# (wide value, the small number its low 32 bits hold)
WIDE = [(2 ** 31 + 5, None), (2 ** 32 + 5, 5), (2 ** 32 + 17, 17), (2 ** 33 + 36, 36), (-(2 ** 32) + 30, 30),
        (2 ** 63 + 13, 13), (2 ** 64 + 1, 1), (-(2 ** 64) + 25, 25)]
Q = 25 / 37


class Classifiers(unittest.TestCase):
    def test_wide_results_are_in_no_group(self):
        for value, low in WIDE:
            for fn in (Quorvex.get_section, Quorvex.get_dozen, Quorvex.get_column):
                with self.subTest(fn=fn.__name__, value=value):
                    self.assertEqual(fn(value), 0)
                    if low is not None:
                        self.assertNotEqual(fn(low), 0)  # the small number alone has a group
        self.assertEqual(Quorvex.get_dozen(float(2 ** 32 + 5)), 0)

    def test_wide_results_miss_every_group(self):
        for value, low in WIDE:
            for fn in (Quorvex.get_missing_dozens, Quorvex.get_missing_columns):
                with self.subTest(fn=fn.__name__, value=value):
                    self.assertEqual(fn([value], 1), [1, 2, 3])
                    self.assertEqual(fn([value, 14], 2), [1, 3])  # 14: second dozen, second column

    def test_wide_windows_slice_as_the_interpreter_does(self):
        results = [5, 17, 30, 2]
        for n in (2 ** 31, 2 ** 32 + 1, 2 ** 64 + 1, -(2 ** 32) + 1, -(2 ** 64)):
            for fn in (Quorvex.get_missing_dozens, Quorvex.get_missing_columns):
                with self.subTest(fn=fn.__name__, n=n):
                    tail = results[-n:]
                    if fn is Quorvex.get_missing_dozens:
                        seen = {(v - 1) // 12 + 1 for v in tail}
                    else:
                        seen = {(v - 1) % 3 + 1 for v in tail}
                    self.assertEqual(fn(results, n), [g for g in (1, 2, 3) if g not in seen])


class Progressions(unittest.TestCase):
    def setUp(self):
        Rulvanta.reset()

    def test_wide_steps_and_scales_are_index_errors_naming_the_value(self):
        # A step or scale of 2**32 + 1 would be step 1 if cut to 32 bits.
        for option in ("Scaled Progression A", "Scaled Progression B", "Scaled Progression C"):
            for value in (2 ** 31 + 1, 2 ** 32 + 1, 2 ** 32 + 2, 2 ** 64 + 1):
                for what, step, scale in (("step", value, 1), ("scale", 1, value)):
                    with self.subTest(option=option, what=what, value=value):
                        with self.assertRaises(IndexError) as caught:
                            operator.call(Quorvex.bet_amount_per_section, option, step, scale, "Section A")
                        self.assertIn("%s has no %s %d" % (option, what, value), str(caught.exception))
                        with self.assertRaises(IndexError) as caught:
                            operator.call(Quorvex.bet_amount_per_dozens, option, [step, 0, 0, 0, 0, 0],
                                          [scale, 1, 1, 1, 1, 1])
                        self.assertIn("%s has no %s %d" % (option, what, value), str(caught.exception))

    def test_a_wide_fibonacci_step_reaches_rulvanta_whole(self):
        Rulvanta.answers["fibonacci"] = lambda k: k
        for step in (2 ** 31 + 1, 2 ** 40, 2 ** 70):
            with self.subTest(step=step):
                self.assertEqual(Quorvex.bet_amount_per_section("Fibonacci", step, 1, "Section B"), (step - 1) * 12)

    def test_wide_indexes_are_not_the_groups_they_would_be_cut_to(self):
        # 5 is in the first dozen (index 1) and the second column (index 5).
        self.assertEqual(Quorvex.profit_brut(5, "Scaled Progression A", [1] * 6, [1] * 6, [1, 5]), 6)
        self.assertEqual(Quorvex.profit_brut(5, "Scaled Progression A", [1] * 6, [1] * 6,
                                             [2 ** 32 + 1, 2 ** 32 + 5]), 0)
        # 7 is in Section A (index 1).
        self.assertEqual(Quorvex.profit_brut_S(7, "Scaled Progression A", 1, 1, 1), round(36 * 13 / 13, 2))
        self.assertEqual(Quorvex.profit_brut_S(7, "Scaled Progression A", 1, 1, 2 ** 32 + 1), 0)


class ExactChance(unittest.TestCase):
    @staticmethod
    def stakes_that_fit(loss_units):
        """How many Fibonacci stakes (1, 1, 2, 3, ...) fit in a row in the loss."""
        stake, following, total, count = 1, 1, 0, 0
        while total + stake <= loss_units:
            total += stake
            count += 1
            stake, following = following, stake + following
        return count

    def test_wide_loss_limits_count_every_stake(self):
        # With a goal of one unit any win reaches it; the run fails only when
        # every stake that fits in the loss limit is lost in a row. A limit
        # cut to 32 bits (2**32 + 7 to 7) would fit 3 stakes instead of 45.
        for loss in (2 ** 31 + 7, 2 ** 32 + 7, 2 ** 40 + 3, 2 ** 62):
            want = 1 - Q ** self.stakes_that_fit(loss)
            for fn in (sizing.exact_chance, sizing.model_chance):
                with self.subTest(fn=fn.__name__, loss=loss):
                    self.assertAlmostEqual(fn(1, 100, 1, loss), want, places=14)
        self.assertEqual(self.stakes_that_fit(2 ** 32 + 7), 45)


if __name__ == "__main__":
    unittest.main()
