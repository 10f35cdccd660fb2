"""Name resolution and the order of the engine's own calls and comparisons:
which name is found where, what is asked of an argument and when."""
import builtins
import contextlib
import io
import operator
import textwrap
import traceback
import unittest

from tests.support import qv_support
import Quorvex
import Rulvanta
from tests.support import strategy_tables as st

A = st.SCALED_A


def traceback_names(fn, *args):
    try:
        operator.call(fn, *args)
    except Exception as e:  # noqa: BLE001 - any error will do, its traceback is checked
        return type(e), [frame.name for frame in traceback.extract_tb(e.__traceback__)]
    raise AssertionError("no error from %s" % fn.__name__)


class RestoresNamespace(qv_support.RestoresNamespace, unittest.TestCase):
    pass


class BuiltinNames(RestoresNamespace):
    """After the namespace, names come from the interpreter's builtins, not
    from whatever builtins the calling code happens to run with."""

    CALL = 'result = Quorvex.profit_brut(3, "Scaled Progression A", [0, 0, 0, 2, 0, 0], [1] * 6, [4])'

    def test_caller_with_builtins_of_its_own(self):
        del Quorvex.get_column
        cases = [
            # The interpreter's builtins hold the name; the caller's don't.
            ({"get_column": lambda r: "First Column"}, {}, 6),
            # The caller's builtins hold it, the interpreter's don't.
            ({}, {"get_column": lambda r: "First Column"}, NameError),
        ]
        for in_builtins, in_callers, expected in cases:
            with self.subTest(in_builtins=list(in_builtins), in_callers=list(in_callers)):
                for name, value in in_builtins.items():
                    setattr(builtins, name, value)
                scope = {"__builtins__": dict(in_callers, Quorvex=Quorvex)}
                try:
                    if isinstance(expected, type):
                        with self.assertRaises(expected) as cm:
                            exec(self.CALL, scope)
                        self.assertEqual(str(cm.exception), "name 'get_column' is not defined")
                    else:
                        exec(self.CALL, scope)
                        self.assertEqual(scope["result"], expected)
                finally:
                    for name in in_builtins:
                        delattr(builtins, name)


    def test_first_use_from_a_caller_without_builtins(self):
        # A fresh interpreter whose first engine calls come from code that
        # has no builtins at all: the engine's own round() and sum() are
        # still the interpreter's.
        code = textwrap.dedent("""
            import Quorvex
            scope = {"__builtins__": {}, "Quorvex": Quorvex}
            exec('r = (Quorvex.profit_brut_S(0, "Scaled Progression A", 2, 4, 1), '
                 'Quorvex.bet_amount_per_step("Scaled Progression C", [7, 0, 0, 0, 0, 3], [3, 1, 1, 1, 1, 1]))',
                 scope)
            print(repr(scope["r"]))
        """)
        proc = qv_support.run_python(code)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(proc.stdout, "(360.0, 87)\n")


class OrderOfCalls(RestoresNamespace):
    def test_profit_brut_asks_indexes_only_after_the_label_holds(self):
        asked = []

        class Indexes:
            def __contains__(self, group):
                asked.append(group)
                return True

        # 14: second dozen and second column; the other four labels don't hold.
        self.assertEqual(Quorvex.profit_brut(14, A, [0, 2, 0, 0, 1, 0], [1, 1, 1, 1, 2, 1], Indexes()), 12)
        self.assertEqual(asked, [2, 5])
        asked.clear()
        self.assertEqual(Quorvex.profit_brut(0, A, [1] * 6, [1] * 6, Indexes()), 0)
        self.assertEqual(asked, [])

    def test_profit_brut_s_classifies_afresh_and_compares_index_only_for_its_section(self):
        classified, compared = [], []
        real = Quorvex.get_section

        def get_section(result):
            classified.append(result)
            return real(result)

        class Index:
            def __eq__(self, other):
                compared.append(other)
                return other == 2
            __hash__ = None

        Quorvex.get_section = get_section
        # 25 is in Section B: only the second test gets as far as the index.
        self.assertEqual(Quorvex.profit_brut_S(25, st.SCALED_B, 3, 2, Index()), 216.0)
        self.assertEqual(classified, [25, 25, 25])
        self.assertEqual(compared, [2])

    def test_step_total_goes_through_the_namespace_dozens_first(self):
        seen = []
        Quorvex.bet_amount_per_dozens = lambda *a: seen.append(("dozens", a)) or (1, 2.5, 3)
        Quorvex.bet_amount_per_columns = lambda *a: seen.append(("columns", a)) or [10, 20, 30]
        steps, scales = [0] * 6, [1] * 6
        total = Quorvex.bet_amount_per_step("anything", steps, scales)
        self.assertEqual(total, 6.5 + 60)
        self.assertIs(type(total), float)
        self.assertEqual(seen, [("dozens", ("anything", steps, scales)), ("columns", ("anything", steps, scales))])
        self.assertIs(seen[0][1][1], steps)

    def test_step_is_compared_before_the_option_is_checked(self):
        # An unknown option stakes nothing, but the step is tested first.
        for fn, args in ((Quorvex.bet_amount_per_dozens, ("nope", ["1", 0, 0, 0, 0, 0], [1] * 6)),
                         (Quorvex.bet_amount_per_columns, ("nope", [0, 0, 0, None, 0, 0], [1] * 6)),
                         (Quorvex.bet_amount_per_section, ("nope", "1", 1, st.SECTION_A))):
            with self.subTest(fn=fn.__name__):
                with self.assertRaises(TypeError):
                    operator.call(fn, *args)

    def test_scale_is_looked_up_before_the_step(self):
        # Both outside the table: the scale (the row) is the one reported.
        for fn, args in ((Quorvex.bet_amount_per_section, (A, 9, 7, st.SECTION_A)),
                         (Quorvex.bet_amount_per_dozens, (A, [9, 0, 0, 0, 0, 0], [7, 1, 1, 1, 1, 1]))):
            with self.subTest(fn=fn.__name__):
                with self.assertRaises(IndexError) as cm:
                    operator.call(fn, *args)
                self.assertIn("scale 7", str(cm.exception))

    def test_classifiers_compare_in_table_order(self):
        compared = []

        class Pocket:
            def __eq__(self, other):
                compared.append(other)
                return False
            __hash__ = None

        wheel = [7, 28, 12, 35, 3, 26, 0, 32, 15, 19, 4, 21, 2,
                 25, 17, 34, 6, 27, 13, 36, 11, 30, 8, 23, 10,
                 5, 24, 16, 33, 1, 20, 14, 31, 9, 22, 18, 29]
        columns = [n for c in (1, 2, 3) for n in range(c, 37, 3)]
        for fn, order in ((Quorvex.get_section, wheel), (Quorvex.get_dozen, list(range(1, 37))),
                          (Quorvex.get_column, columns)):
            with self.subTest(fn=fn.__name__):
                compared.clear()
                self.assertEqual(fn(Pocket()), 0)
                self.assertEqual(compared, order)

    def test_missing_dozens_chained_comparisons(self):
        asked = []

        class Result:
            def __init__(self, value):
                self.value = value

            def __ge__(self, other):        # `other <= self`
                asked.append(("ge", other))
                return self.value >= other

            def __le__(self, other):
                asked.append(("le", other))
                return self.value <= other

        self.assertEqual(Quorvex.get_missing_dozens([Result(30)], 1), [1, 2])
        self.assertEqual(asked, [("ge", 1), ("le", 12), ("ge", 13), ("le", 24), ("ge", 25), ("le", 36)])
        asked.clear()
        self.assertEqual(Quorvex.get_missing_dozens([Result(0)], 1), [1, 2, 3])
        self.assertEqual(asked, [("ge", 1), ("ge", 13), ("ge", 25)])

    def test_optimal_fit_tests_goal_then_balance_then_loss(self):
        asked = []

        class Unit(float):
            def __le__(self, other):
                asked.append(other)
                return float(self) <= other
            __hash__ = float.__hash__

        Quorvex.Quorvex_Percentage = lambda unit, *amounts: 40.0
        cases = [
            (Unit(5), [10, 8, 50], 40.0),   # fits
            (Unit(9), [10, 8], 0.0),        # above the balance: the loss isn't asked
            (Unit(11), [10], 0.0),          # above the goal
        ]
        for unit, order, percentage in cases:
            with self.subTest(unit=float(unit)):
                asked.clear()
                Rulvanta.answers["get_base_units"] = [[unit]]
                with contextlib.redirect_stdout(io.StringIO()):
                    result = Quorvex.Quorvex_Optimal_Base_Unit("c", "t", "EUR", 8, 10, 50)
                self.assertEqual(asked, order)
                self.assertIs(result[0], unit)
                self.assertEqual(result[1], percentage)


class NestedTracebacks(unittest.TestCase):
    def test_each_operation_on_the_way_has_its_entry(self):
        cases = [
            (Quorvex.profit_brut_S, (0, A, 6, 1, 1), IndexError,
             ["Quorvex.profit_brut_S", "Quorvex.bet_amount_per_section"]),
            (Quorvex.profit_brut, (1, A, [6, 0, 0, 0, 0, 0], [1] * 6, [1]), IndexError,
             ["Quorvex.profit_brut", "Quorvex.bet_amount_per_dozens"]),
            (Quorvex.bet_amount_per_step, (A, [0, 0, 0, 0, 0, 9], [1] * 6), IndexError,
             ["Quorvex.bet_amount_per_step", "Quorvex.bet_amount_per_columns"]),
        ]
        for fn, args, exc, tail in cases:
            with self.subTest(fn=fn.__name__):
                kind, names = traceback_names(fn, *args)
                self.assertIs(kind, exc)
                self.assertEqual(names[-len(tail):], tail)


class FixedFormWithTwoFaults(unittest.TestCase):
    def test_the_first_name_in_the_call_decides(self):
        f = Quorvex.get_missing_dozens
        cases = [
            ({"bogus": 1, "results": 1}, "get_missing_dozens() got an unexpected keyword argument 'bogus'"),
            ({"results": 1, "bogus": 1}, "get_missing_dozens() got multiple values for keyword argument 'results'"),
        ]
        for kwargs, text in cases:
            with self.subTest(kwargs=list(kwargs)):
                with self.assertRaises(TypeError) as cm:
                    f([1], 3, **kwargs)
                self.assertEqual(str(cm.exception), text)


if __name__ == "__main__":
    unittest.main()
