"""Classifiers, missing groups, stake progressions and gross returns."""
import fractions
import operator
import unittest

from tests.support import qv_support  # noqa: F401  (paths)
import Quorvex
import Rulvanta
from tests.support import strategy_tables as st

DOZENS, COLUMNS, SECTIONS = st.DOZEN_OF, st.COLUMN_OF, st.SECTION_OF


class Classifiers(unittest.TestCase):
    def test_every_pocket(self):
        self.assertEqual(sorted(SECTIONS), list(range(37)))
        for n in range(37):
            with self.subTest(n):
                self.assertEqual(Quorvex.get_section(n), SECTIONS[n])
                self.assertEqual(Quorvex.get_dozen(n), DOZENS.get(n, 0))
                self.assertEqual(Quorvex.get_column(n), COLUMNS.get(n, 0))

    def test_no_group_is_the_whole_number_zero(self):
        for value in (37, -1, 2 ** 70, -2 ** 70, 5.5, float("nan"), float("inf"), "5", None, [5], b"5"):
            for fn in (Quorvex.get_section, Quorvex.get_dozen, Quorvex.get_column):
                with self.subTest(fn=fn.__name__, value=value):
                    result = fn(value)
                    self.assertIs(type(result), int)
                    self.assertEqual(result, 0)
        self.assertIs(type(Quorvex.get_dozen(0)), int)

    def test_equality_decides_for_other_numbers(self):
        class Seven(int):
            pass
        cases = [(5.0, st.SECTION_C), (True, st.SECTION_C), (Seven(7), st.SECTION_A),
                 (fractions.Fraction(26, 1), st.SECTION_A), (complex(10, 0), st.SECTION_B)]
        for value, label in cases:
            with self.subTest(value=value):
                self.assertEqual(Quorvex.get_section(value), label)
        self.assertEqual(Quorvex.get_dozen(24.0), "Second Dozen")
        self.assertEqual(Quorvex.get_column(fractions.Fraction(36)), "Third Column")

    def test_comparison_errors_reach_the_caller(self):
        class Bad:
            def __eq__(self, other):
                raise ArithmeticError("no compare")
        with self.assertRaises(ArithmeticError):
            operator.call(Quorvex.get_dozen, Bad())


class MissingGroups(unittest.TestCase):
    def test_cases(self):
        cases = [
            (Quorvex.get_missing_dozens, [], 3, [1, 2, 3]),
            (Quorvex.get_missing_columns, [], 3, [1, 2, 3]),
            (Quorvex.get_missing_dozens, [0, 0, 0], 3, [1, 2, 3]),
            (Quorvex.get_missing_dozens, [5, 30, 14], 2, [1]),
            (Quorvex.get_missing_dozens, [5, 30, 14], 0, []),
            (Quorvex.get_missing_dozens, [5, 30, 14], 10, []),
            (Quorvex.get_missing_columns, [1, 2], 5, [3]),
            (Quorvex.get_missing_columns, [34, 35, 36], 3, []),
            (Quorvex.get_missing_columns, [34, 35, 36], 1, [1, 2]),
            (Quorvex.get_missing_dozens, [37, -1, 99, 12], 4, [2, 3]),
            (Quorvex.get_missing_dozens, (25, 13), 2, [1]),          # any sequence
            (Quorvex.get_missing_columns, [4.0, 2.5], 2, [2, 3]),     # real numbers
            (Quorvex.get_missing_dozens, [12.5], 1, [1, 2, 3]),       # between two dozens
            (Quorvex.get_missing_dozens, [1, 13, 25, 2], -2, [2]),    # results[2:]
        ]
        for fn, results, n, expected in cases:
            with self.subTest(fn=fn.__name__, results=results, n=n):
                self.assertEqual(fn(results, n), expected)

    def test_other_numbers_fall_in_a_group_by_comparison(self):
        # Real numbers, fractions and bools take the comparisons' path: a
        # dozen's range includes both ends, and a column is (num - 1) % 3 + 1
        # in the value's own arithmetic, for 1 <= num <= 36 only.
        half = fractions.Fraction(1, 2)
        dozens = [
            (1.0, [2, 3]), (12.0, [2, 3]), (13.0, [1, 3]), (24.0, [1, 3]), (24 + half, [1, 2, 3]),
            (25.0, [1, 2]), (36.0, [1, 2]), (36.5, [1, 2, 3]), (0.5, [1, 2, 3]), (True, [2, 3]),
            (fractions.Fraction(30), [1, 2]),
        ]
        columns = [
            (1.0, [2, 3]), (2.0, [1, 3]), (36.0, [1, 2]), (36.5, [1, 2, 3]), (0.5, [1, 2, 3]),
            (3.5, [1, 2, 3]), (True, [2, 3]), (fractions.Fraction(35), [1, 3]),
        ]
        for fn, cases in ((Quorvex.get_missing_dozens, dozens), (Quorvex.get_missing_columns, columns)):
            for value, expected in cases:
                with self.subTest(fn=fn.__name__, value=value):
                    self.assertEqual(fn([value], 1), expected)

    def test_does_not_change_the_list(self):
        results = [1, 2, 3]
        Quorvex.get_missing_dozens(results, 2)
        Quorvex.get_missing_columns(results, 2)
        self.assertEqual(results, [1, 2, 3])

    def test_errors(self):
        cases = [
            (Quorvex.get_missing_dozens, (["a"], 1), TypeError),
            (Quorvex.get_missing_columns, ([None], 1), TypeError),
            (Quorvex.get_missing_dozens, ([1], 1.0), TypeError),   # n must be whole
            (Quorvex.get_missing_dozens, (5, 1), TypeError),       # no tail of a number
            (Quorvex.get_missing_columns, ([[1]], 1), TypeError),
        ]
        for fn, args, exc in cases:
            with self.subTest(fn=fn.__name__, args=args):
                with self.assertRaises(exc):
                    operator.call(fn, *args)


class Progressions(unittest.TestCase):
    def setUp(self):
        Rulvanta.reset()

    def test_examples(self):
        cases = [
            (Quorvex.bet_amount_per_dozens, (st.SCALED_A, [1, 0, 2, 0, 0, 0], [1, 1, 3, 1, 1, 1]), [1, 0, 6]),
            (Quorvex.bet_amount_per_columns, (st.SCALED_B, [0, 0, 0, 10, 0, 1], [1, 1, 1, 2, 1, 1]), [178, 0, 1]),
            (Quorvex.bet_amount_per_step, (st.SCALED_C, [7, 0, 0, 0, 0, 3], [3, 1, 1, 1, 1, 1]), 87),
            (Quorvex.bet_amount_per_section, (st.SCALED_A, 2, 4, st.SECTION_A), 130),
            (Quorvex.bet_amount_per_section, (st.SCALED_A, 2, 4, st.SECTION_B), 120),
            (Quorvex.bet_amount_per_section, (st.SCALED_C, 7, 3, "anything"), 84 * 12),
            (Quorvex.bet_amount_per_dozens, (st.SCALED_B, [-1, 0, 10, 0, 0, 0], [1, 1, 2, 1, 1, 1]), [0, 0, 178]),
        ]
        for fn, args, expected in cases:
            with self.subTest(fn=fn.__name__, args=args):
                result = fn(*args)
                self.assertEqual(result, expected)
                self.assertIs(type(result), type(expected))
        self.assertEqual(Rulvanta.calls, [])

    def test_whole_tables(self):
        tables = st.TABLES
        for option, rows in tables.items():
            for scale, row in enumerate(rows, 1):
                for step, value in enumerate(row, 1):
                    self.assertEqual(Quorvex.bet_amount_per_dozens(option, [0, step, 0, 0, 0, 0], [1, scale, 1, 1, 1, 1]),
                                     [0, value, 0], (option, scale, step))
                    self.assertEqual(Quorvex.bet_amount_per_columns(option, [0, 0, 0, 0, 0, step], [1, 1, 1, 1, 1, scale]),
                                     [0, 0, value])

    def test_unknown_option_or_no_step_stakes_nothing(self):
        for option in ("", "fibonacci", "Scaled Progression D", None, 3, [st.FIBONACCI]):
            with self.subTest(option=option):
                self.assertEqual(Quorvex.bet_amount_per_dozens(option, [1] * 6, [1] * 6), [0, 0, 0])
                self.assertEqual(Quorvex.bet_amount_per_columns(option, [1] * 6, [1] * 6), [0, 0, 0])
                self.assertEqual(Quorvex.bet_amount_per_step(option, [1] * 6, [1] * 6), 0)
        for option in (st.FIBONACCI, st.SCALED_A, st.SCALED_B, st.SCALED_C):
            self.assertEqual(Quorvex.bet_amount_per_step(option, [0] * 6, [1] * 6), 0)
        self.assertEqual(Rulvanta.calls, [])

    def test_section_without_stake_is_an_error(self):
        for args in ((st.SCALED_A, 0, 1, st.SECTION_A), ("nope", 1, 1, st.SECTION_A),
                     (st.FIBONACCI, -3, 1, st.SECTION_B)):
            with self.subTest(args=args):
                with self.assertRaises(UnboundLocalError):
                    operator.call(Quorvex.bet_amount_per_section, *args)

    def test_fibonacci_comes_from_rulvanta(self):
        Rulvanta.answers["fibonacci"] = lambda k: 10 * (k + 1)
        self.assertEqual(Quorvex.bet_amount_per_dozens(st.FIBONACCI, [1, 0, 3, 0, 0, 0], [9, 9, 9, 9, 9, 9]), [10, 0, 30])
        self.assertEqual(Quorvex.bet_amount_per_section(st.FIBONACCI, 1, 1, st.SECTION_C), 120)
        Rulvanta.calls.clear()
        self.assertEqual(Quorvex.bet_amount_per_step(st.FIBONACCI, [1, 0, 2, 0, 5, 0], [1] * 6), 10 + 20 + 50)
        self.assertEqual(Rulvanta.calls, [("fibonacci", (0,), {}), ("fibonacci", (1,), {}), ("fibonacci", (4,), {})])

    def test_fibonacci_answer_is_used_as_it_comes(self):
        Rulvanta.answers["fibonacci"] = lambda k: 1.5
        self.assertEqual(Quorvex.bet_amount_per_section(st.FIBONACCI, 2, 1, st.SECTION_A), 19.5)
        Rulvanta.answers["fibonacci"] = [ValueError("host says no")]
        with self.assertRaisesRegex(ValueError, "host says no"):
            operator.call(Quorvex.bet_amount_per_dozens, st.FIBONACCI, [1, 0, 0, 0, 0, 0], [1] * 6)

    def test_outside_the_tables_is_an_index_error(self):
        cases = [
            (st.SCALED_A, 6, 1, "step 6"),
            (st.SCALED_A, 1, 5, "scale 5"),
            (st.SCALED_A, 1, 0, "scale 0"),
            (st.SCALED_A, 1, -1, "scale -1"),
            (st.SCALED_B, 11, 1, "step 11"),
            (st.SCALED_B, 1, 3, "scale 3"),
            (st.SCALED_C, 8, 1, "step 8"),
            (st.SCALED_C, 1, 4, "scale 4"),
            (st.SCALED_C, 2 ** 80, 1, "step"),
        ]
        for option, step, scale, fragment in cases:
            with self.subTest(option=option, step=step, scale=scale):
                for fn, args in ((Quorvex.bet_amount_per_section, (option, step, scale, st.SECTION_A)),
                                 (Quorvex.bet_amount_per_dozens, (option, [step, 0, 0, 0, 0, 0], [scale, 1, 1, 1, 1, 1]))):
                    with self.assertRaises(IndexError) as cm:
                        operator.call(fn, *args)
                    self.assertIn(option, str(cm.exception))
                    self.assertIn(fragment, str(cm.exception))
        self.assertEqual(Quorvex.bet_amount_per_section(st.SCALED_B, 10, 2, st.SECTION_A), 178 * 13)

    def test_bad_entries(self):
        cases = [
            ((st.SCALED_A, [1, 0, 0, 0], [1] * 6), IndexError),     # too short
            ((st.SCALED_A, [0] * 6, [1, 1]), IndexError),           # scales too, even unused
            ((st.SCALED_A, [0, 0, 0, "1", 0, 0], [1] * 6), TypeError),
            ((st.SCALED_A, [0, 0, 0, 1.0, 0, 0], [1] * 6), TypeError),
            ((st.SCALED_A, None, [1] * 6), TypeError),
        ]
        for args, exc in cases:
            with self.subTest(args=args):
                with self.assertRaises(exc):
                    operator.call(Quorvex.bet_amount_per_columns, *args)

    def test_step_total_sums_like_the_interpreter(self):
        # The total is sum(dozens) + sum(columns), with the interpreter's sum.
        Rulvanta.answers["fibonacci"] = lambda k: [0.1, 0.2, 0.3][k]
        steps = [1, 2, 3, 1, 2, 3]
        expected = sum([0.1, 0.2, 0.3]) + sum([0.1, 0.2, 0.3])
        self.assertEqual(Quorvex.bet_amount_per_step(st.FIBONACCI, steps, [1] * 6), expected)


class GrossReturns(unittest.TestCase):
    def setUp(self):
        Rulvanta.reset()

    def test_profit_brut(self):
        A = st.SCALED_A
        cases = [
            ((14, A, [0, 2, 0, 0, 1, 0], [1, 1, 1, 1, 2, 1], [2, 5]), 12),
            ((14, A, [0, 2, 0, 0, 1, 0], [1, 1, 1, 1, 2, 1], [1, 4]), 0),
            ((0, A, [1] * 6, [1] * 6, [1, 2, 3, 4, 5, 6]), 0),
            ((36, A, [0, 0, 5, 0, 0, 4], [1, 1, 4, 1, 1, 2], [3, 6]), 3 * 30 + 3 * 8),
            ((36, A, [0, 0, 5, 0, 0, 4], [1, 1, 4, 1, 1, 2], (3,)), 90),
            ((37, A, [1] * 6, [1] * 6, [1, 2, 3, 4, 5, 6]), 0),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                result = Quorvex.profit_brut(*args)
                self.assertEqual(result, expected)
                self.assertIs(type(result), int)

    def test_profit_brut_asks_the_stakes_only_for_winning_staked_groups(self):
        calls = []
        original = Quorvex.bet_amount_per_dozens
        Quorvex.bet_amount_per_dozens = lambda *a: calls.append(a) or [0, 0, 0]
        try:
            Quorvex.profit_brut(14, st.SCALED_A, [0] * 6, [1] * 6, [1, 3])
            self.assertEqual(calls, [])
            Quorvex.profit_brut(14, st.SCALED_A, [0] * 6, [1] * 6, [2])
            self.assertEqual(len(calls), 1)
        finally:
            Quorvex.bet_amount_per_dozens = original

    def test_profit_brut_s(self):
        B = st.SCALED_B
        cases = [
            ((0, st.SCALED_A, 2, 4, 1), 360.0),
            ((25, B, 3, 2, 2), 216.0),
            ((25, B, 3, 2, 3), 0),
            ((29, st.SCALED_C, 7, 3, 3), 36 * 84.0),
            ((29, st.SCALED_C, 0, 3, 1), 0),     # lost: the stake isn't asked
            ((26, st.FIBONACCI, 2, 1, 1.0), 36.0),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                result = Quorvex.profit_brut_S(*args)
                self.assertEqual(result, expected)
                self.assertIs(type(result), type(expected))

    def test_profit_brut_s_rounds_the_section_return(self):
        Rulvanta.answers["fibonacci"] = lambda k: 0.35
        # 36 * (0.35 * 13) / 13 rounded to 2 places
        self.assertEqual(Quorvex.profit_brut_S(0, st.FIBONACCI, 1, 1, 1), round(36 * (0.35 * 13) / 13, 2))
        Rulvanta.answers["fibonacci"] = lambda k: 1 / 3
        self.assertEqual(Quorvex.profit_brut_S(5, st.FIBONACCI, 1, 1, 3), 12.0)

    def test_stake_errors_reach_the_caller(self):
        with self.assertRaises(IndexError):
            operator.call(Quorvex.profit_brut_S, 0, st.SCALED_A, 6, 1, 1)
        with self.assertRaises(IndexError):
            operator.call(Quorvex.profit_brut, 1, st.SCALED_A, [6, 0, 0, 0, 0, 0], [1] * 6, [1])
        with self.assertRaises(TypeError):
            operator.call(Quorvex.profit_brut, 1, st.SCALED_A, [1] * 6, [1] * 6, 5)


if __name__ == "__main__":
    unittest.main()
