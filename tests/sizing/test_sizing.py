"""Quorvex_Simulator, Quorvex_Percentage and Quorvex_Optimal_Base_Unit.

The engine is checked against hand-worked runs on scripted wheels and
against a line-by-line Python rendering (sizing_rendering) fed the very same
wheel results.
"""
import builtins
import contextlib
import io
import itertools
import operator
import random
import sys
import traceback
import types
import unittest
from decimal import Decimal
from fractions import Fraction

from tests.support import qv_support  # noqa: F401  (the scripted host and the built modules)

import Quorvex  # noqa: E402
import Rulvanta  # noqa: E402
from tests.support import sizing_rendering  # noqa: E402

PROBABILITY_LINE = "Please wait while calculating the probability ...\n"
OPTIMAL_LINE = "Please wait while calculating the optimal base unit ...\n"

RNG = random.Random(20240611)
RESULTS = [RNG.randint(0, 36) for _ in range(100_003)]


def cycle_wheel(results=RESULTS, name="wheel"):
    """A wheel module giving `results` over and over, from C."""
    module = types.ModuleType(name)
    module.spin_wheel = itertools.cycle(results).__next__
    return module


class ScriptedWheel(types.ModuleType):
    """A wheel module that gives exactly `results` and fails past them."""

    def __init__(self, results):
        super().__init__("scripted")
        self.given = 0
        script = iter(results)

        def spin_wheel():
            self.given += 1
            try:
                return next(script)
            except StopIteration:
                raise AssertionError("the run spun past the scripted results") from None

        self.spin_wheel = spin_wheel


def quietly(fn, *args):
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        value = fn(*args)
    return value, out.getvalue()


class SizingCase(unittest.TestCase):
    """Restores every namespace entry that a test may rebind."""

    NAMES = ("Percentages", "Quorvex_Simulator", "Quorvex_Percentage", "Quorvex_Optimal_Base_Unit", "Rulvanta")

    def setUp(self):
        self.saved = {name: getattr(Quorvex, name) for name in self.NAMES}
        self.saved_rendering = sizing_rendering.Percentages
        Rulvanta.reset()

    def tearDown(self):
        for name, value in self.saved.items():
            setattr(Quorvex, name, value)
        sizing_rendering.Percentages = self.saved_rendering
        if hasattr(builtins, "Percentages"):
            del builtins.Percentages

    def same_wheel(self, results=RESULTS):
        """Installs one wheel in the engine and an identical one in the rendering."""
        engine, rendering = cycle_wheel(results), cycle_wheel(results)
        Quorvex.Percentages = engine
        sizing_rendering.Percentages = rendering
        return engine, rendering

    def assertSameAnswers(self, got, want):
        # Long lists of "yes"/"no" are slow to diff: report the first difference.
        if got != want:
            first = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
            self.fail("answers differ from run %d on (%d and %d runs)" % (first, len(got), len(want)))

    def assertSamePosition(self, engine, rendering):
        ahead = [engine.spin_wheel() for _ in range(40)]
        self.assertEqual(ahead, [rendering.spin_wheel() for _ in range(40)], "wheels out of step")


class HandWorkedRuns(SizingCase):
    # (base_unit, initial_balance, goal, max_loss, results, answer)
    CASES = [
        ("goal zero: no spin", 1, 100, 0, 10, [], "yes"),
        ("goal below zero: no spin", 1, 100, -5, 10, [], "yes"),
        ("first stake can't be covered", 1, 100, 10, 0.5, [], "no"),
        ("one win reaches the goal", 1, 100, 2, 10, [5], "yes"),
        # stakes 1, 1, 2 leave 96; 96 >= 90 + 3 so a fourth stake of 3 is
        # made, and it wins: 96 - 3 + 9 = 102.
        ("0, 13, 20 then a win", 1, 100, 2, 10, [0, 13, 20, 5], "yes"),
        # All losses, floor 90: stakes 1, 1, 2, 3 leave 93; 93 < 90 + 5.
        ("list grows from the second loss", 1, 100, 2, 10, [0, 0, 0, 0], "no"),
        # Floor 96: 98 >= 96 + 2 allows the third stake exactly.
        ("stake that lands on the floor is made", 1, 100, 2, 4, [0, 0, 0], "no"),
        # Floor 97: 99, a win at the second 1 gives 101, then stakes 1, 1, 2
        # leave 97 and a stake of 3 can't be made. Without the restart the
        # stake after the win would be 2, then 3, and the run would stop
        # after three spins.
        ("a win restarts the list", 1, 100, 10, 3, [0, 5, 0, 0, 0], "no"),
        ("zero, 13 and 36 lose; 1 and 12 win", 1, 100, 2, 10, [0, 1, 36, 12], "yes"),
        # Amounts are rounded at entry: a goal of 2.004 is 2.
        ("goal rounded at entry", 1, 100.001, 2.004, 10, [5], "yes"),
        # A max loss of 0.996 rounds to 1.0 and covers the first stake.
        ("max loss rounded at entry", 1, 100, 2, 0.996, [5], "yes"),
        # The base unit is not rounded: a stake of 1.004 passes a floor 1 away.
        ("base unit not rounded", 1.004, 100, 2, 1, [], "no"),
    ]

    def test_hand_worked_runs(self):
        for label, base_unit, balance, goal, max_loss, results, answer in self.CASES:
            with self.subTest(label):
                wheel = ScriptedWheel(results)
                Quorvex.Percentages = wheel
                self.assertEqual(Quorvex.Quorvex_Simulator(base_unit, balance, goal, max_loss), answer)
                self.assertEqual(wheel.given, len(results), "spins made")

    def test_answers_are_the_texts(self):
        Quorvex.Percentages = ScriptedWheel([5])
        answer = Quorvex.Quorvex_Simulator(1, 100, 2, 10)
        self.assertIs(type(answer), str)
        Quorvex.Percentages = ScriptedWheel([])
        self.assertEqual(Quorvex.Quorvex_Simulator(1, 100, 2, 0), "no")

    def test_keywords(self):
        Quorvex.Percentages = ScriptedWheel([5])
        self.assertEqual(Quorvex.Quorvex_Simulator(max_loss=10, goal=2, initial_balance=100, base_unit=1), "yes")


class SameAsRendering(SizingCase):
    """Run by run, the engine answers as the rendering does on the same results."""

    AMOUNTS = [
        (1, 100, 10, 50),
        (0.1, 100, 10, 50),
        (0.2, 100.555, 3.333, 20.7),
        (0.25, 99.999, 10.005, 50.015),
        (5, 1000, 100, 300),
        (1, 100.5, 2, 10),
        (0.01, 10, 0.5, 1),
        (3, 100, 7, 20),
        (0.3, 1.1, 0.7, 0.9),
        (1, -50, 10, 20),
        (2.5, 100, 10**6, 40),
        # Runs that leave the range held natively part-way, and amounts
        # beyond it from the start.
        (1, 2**50 - 3, 40, 30),
        (0.5, 2.0**50 - 3, 40.5, 30),
        (2**49, 2**51, 2**52, 2**50),
        (1, 10**20, 10, 50),
        (10**25, 10**30, 10**26, 10**27),
        (1e-300, 1.0, 1e-290, 1e-295),
        # Other number types take the interpreter's arithmetic throughout.
        (Decimal("0.5"), Decimal("100.004"), Decimal("10"), Decimal("50")),
        (Fraction(1, 3), Fraction(301, 3), 10, 50),
        (True, 100, 10, 50),
        (1, True, 2, 3),
        # Amounts that are not finite.
        (1, float("inf"), 10, 50),
        (1, float("nan"), 10, 50),
        (1, 100, float("nan"), 50),
        (1, 100, 10, float("inf")),
    ]

    def test_runs_match(self):
        for amounts in self.AMOUNTS:
            with self.subTest(amounts=amounts):
                engine, rendering = self.same_wheel()
                runs = 300 if isinstance(amounts[0], (Decimal, Fraction)) else 2000
                got = [Quorvex.Quorvex_Simulator(*amounts) for _ in range(runs)]
                want = [sizing_rendering.Quorvex_Simulator(*amounts) for _ in range(runs)]
                self.assertSameAnswers(got, want)
                self.assertSamePosition(engine, rendering)

    def test_results_of_other_types(self):
        # Floats, bools and an int subclass as results: compared as the
        # interpreter compares them.
        class Pocket(int):
            pass

        results = [5.0, True, 0, 36, 12.5, 13, False, 1, 12.0, Pocket(3), Pocket(20), 0.5, 37, -1]
        engine, rendering = self.same_wheel(results)
        got = [Quorvex.Quorvex_Simulator(1, 100, 10, 50) for _ in range(200)]
        want = [sizing_rendering.Quorvex_Simulator(1, 100, 10, 50) for _ in range(200)]
        self.assertSameAnswers(got, want)
        self.assertSamePosition(engine, rendering)

    def test_percentage_matches(self):
        for amounts in [(1, 100, 10, 50), (0.2, 100.555, 3.333, 20.7)]:
            with self.subTest(amounts=amounts):
                self.same_wheel()
                got, _ = quietly(Quorvex.Quorvex_Percentage, *amounts)
                want, _ = quietly(sizing_rendering.Quorvex_Percentage, *amounts)
                self.assertEqual(got, want)
                self.assertIs(type(got), float)
                self.assertNotIn(got, (0.0, 100.0))  # a real estimate

    def test_optimal_matches(self):
        units = [0.1, 0.2, 0.5, 1, 2, 25]
        self.same_wheel()
        Rulvanta.answers["get_base_units"] = [units]
        got, _ = quietly(Quorvex.Quorvex_Optimal_Base_Unit, "casino", "table", "EUR", 100, 10, 30)
        want, _ = quietly(sizing_rendering.Quorvex_Optimal_Base_Unit, units, 100, 10, 30)
        self.assertEqual(got, want)
        self.assertIs(got[0], units[units.index(want[0])])


class WheelLookup(SizingCase):
    """`Percentages.spin_wheel` is looked up, both names, at every spin."""

    def test_rebinding_mid_run(self):
        # After a few spins the wheel rebinds `Percentages` in the namespace
        # it is looked up in: the very next spin uses the new wheel.
        def install(namespace):
            second = cycle_wheel(RESULTS[500:])
            first = types.ModuleType("first")
            source = itertools.cycle(RESULTS)
            count = itertools.count(1)

            def spin_wheel():
                if next(count) == 7:
                    namespace.Percentages = second
                return next(source)

            first.spin_wheel = spin_wheel
            namespace.Percentages = first
            return second

        engine_second = install(Quorvex)
        rendering_second = install(sizing_rendering)
        got = [Quorvex.Quorvex_Simulator(1, 100, 10, 50) for _ in range(50)]
        want = [sizing_rendering.Quorvex_Simulator(1, 100, 10, 50) for _ in range(50)]
        self.assertSameAnswers(got, want)
        self.assertSamePosition(engine_second, rendering_second)

    def test_rebinding_the_attribute_mid_percentage(self):
        # A C-level wheel, replaced in its own module after 1000 spins by a
        # wheel that only loses: the estimate shows the change took effect.
        def install(namespace):
            wheel = types.ModuleType("wheel")
            source = itertools.cycle(RESULTS)
            left = itertools.count(1000, -1)

            def spin_wheel():
                if next(left) == 0:
                    wheel.spin_wheel = itertools.repeat(0).__next__
                return next(source)

            wheel.spin_wheel = spin_wheel
            namespace.Percentages = wheel

        install(Quorvex)
        install(sizing_rendering)
        got, _ = quietly(Quorvex.Quorvex_Percentage, 1, 100, 10, 50)
        want, _ = quietly(sizing_rendering.Quorvex_Percentage, 1, 100, 10, 50)
        self.assertEqual(got, want)
        self.assertLess(got, 5.0)

    def test_rebinding_between_calls(self):
        Quorvex.Percentages = cycle_wheel([0])
        self.assertEqual(Quorvex.Quorvex_Simulator(1, 100, 2, 10), "no")
        Quorvex.Percentages = cycle_wheel([5])
        self.assertEqual(Quorvex.Quorvex_Simulator(1, 100, 2, 10), "yes")
        Quorvex.Percentages.spin_wheel = itertools.repeat(0).__next__
        self.assertEqual(Quorvex.Quorvex_Simulator(1, 100, 2, 10), "no")
        Quorvex.__dict__["Percentages"].__dict__["spin_wheel"] = itertools.repeat(5).__next__
        self.assertEqual(Quorvex.Quorvex_Simulator(1, 100, 2, 10), "yes")

    def test_module_class_reassigned(self):
        # A module's class can change without its dictionary changing.
        class Lucky(types.ModuleType):
            @property
            def spin_wheel(self):
                return lambda: 5

        wheel = types.ModuleType("wheel")
        spins = itertools.count(1)

        def spin_wheel():
            if next(spins) == 400:  # the end of the 100th run of 4 losses
                wheel.__class__ = Lucky
            return 0

        wheel.spin_wheel = spin_wheel
        Quorvex.Percentages = wheel
        value, _ = quietly(Quorvex.Quorvex_Percentage, 1, 100, 2, 10)
        self.assertEqual(value, 99.0)

    def test_wheel_object_with_a_method(self):
        class Wheel:
            def __init__(self):
                self.calls = 0

            def spin_wheel(self):
                self.calls += 1
                return 5

        Quorvex.Percentages = wheel = Wheel()
        self.assertEqual(Quorvex.Quorvex_Simulator(1, 100, 2, 10), "yes")
        self.assertEqual(wheel.calls, 1)

    def test_wheel_module_with_getattr(self):
        wheel = types.ModuleType("lazy")
        wheel.__getattr__ = lambda name: (lambda: 5) if name == "spin_wheel" else None
        Quorvex.Percentages = wheel
        self.assertEqual(Quorvex.Quorvex_Simulator(1, 100, 2, 10), "yes")

    def test_builtins_then_name_error(self):
        del Quorvex.Percentages
        builtins.Percentages = cycle_wheel([5])
        self.assertEqual(Quorvex.Quorvex_Simulator(1, 100, 2, 10), "yes")
        del builtins.Percentages
        with self.assertRaises(NameError) as caught:
            Quorvex.Quorvex_Simulator(1, 100, 2, 10)
        self.assertEqual(str(caught.exception), "name 'Percentages' is not defined")
        # No spin needed: no lookup, no error.
        self.assertEqual(Quorvex.Quorvex_Simulator(1, 100, 0, 10), "yes")

    def test_missing_attribute(self):
        Quorvex.Percentages = types.ModuleType("empty")
        with self.assertRaises(AttributeError):
            Quorvex.Quorvex_Simulator(1, 100, 2, 10)


class Percentage(SizingCase):
    def test_edges(self):
        for label, amounts, spins, want in [
            ("goal zero", (1, 100, 0, 10), 0, 100.0),
            ("first stake can't be covered", (1, 100, 10, 0.99), 0, 0.0),
            ("every run one winning spin", (1, 100, 2, 10), 10000, 100.0),
        ]:
            with self.subTest(label):
                wheel = cycle_wheel([5])
                counter = itertools.count()
                wheel.spin_wheel = lambda: (next(counter), 5)[1]
                Quorvex.Percentages = wheel
                value, out = quietly(Quorvex.Quorvex_Percentage, *amounts)
                self.assertEqual(value, want)
                self.assertIs(type(value), float)
                self.assertEqual(next(counter), spins)
                self.assertEqual(out, PROBABILITY_LINE)

    def test_replacement_simulator(self):
        seen = []
        answers = itertools.cycle(["yes"] * 5733 + ["no"] * 4267)

        def replacement(*args):
            seen.append(args)
            return next(answers)

        Quorvex.Quorvex_Simulator = replacement
        amounts = (0.5, 100.123, 10, 50)
        value, out = quietly(Quorvex.Quorvex_Percentage, *amounts)
        self.assertEqual(value, 57.33)
        self.assertEqual(len(seen), 10000)
        self.assertTrue(all(all(a is b for a, b in zip(args, amounts)) for args in seen), "amounts passed unchanged")
        self.assertEqual(out, PROBABILITY_LINE)

    def test_answers_compared_with_yes(self):
        class Answer:
            def __eq__(self, other):
                return other == "yes"

        replies = itertools.cycle(["yes", "Yes", True, 1, Answer(), None, b"yes", "no"])
        Quorvex.Quorvex_Simulator = lambda *args: next(replies)
        value, _ = quietly(Quorvex.Quorvex_Percentage, 1, 100, 10, 50)
        self.assertEqual(value, 25.0)

    def test_replacement_bound_mid_estimate(self):
        # The name is looked up for every run: a replacement bound by a run
        # is used for the runs after it, and the engine's own again after that.
        Quorvex.Percentages = wheel = types.ModuleType("wheel")
        engine_simulator = Quorvex.Quorvex_Simulator
        replaced = []
        spins = itertools.count(1)

        def spin_wheel():
            if next(spins) == 100:
                Quorvex.Quorvex_Simulator = replacement
            return 5

        def replacement(*args):
            replaced.append(args)
            if len(replaced) == 50:
                Quorvex.Quorvex_Simulator = engine_simulator
            return "no"

        wheel.spin_wheel = spin_wheel
        value, _ = quietly(Quorvex.Quorvex_Percentage, 1, 100, 2, 10)
        self.assertEqual(len(replaced), 50)
        self.assertEqual(value, 99.5)

    def test_simulator_name_removed(self):
        del Quorvex.Quorvex_Simulator
        with self.assertRaises(NameError) as caught:
            quietly(Quorvex.Quorvex_Percentage, 1, 100, 2, 10)
        self.assertEqual(str(caught.exception), "name 'Quorvex_Simulator' is not defined")

    def test_line_through_sys_stdout(self):
        Quorvex.Percentages = cycle_wheel([5])
        saved = sys.stdout
        try:
            sys.stdout = None
            self.assertEqual(Quorvex.Quorvex_Percentage(1, 100, 2, 10), 100.0)
        finally:
            sys.stdout = saved


class Errors(SizingCase):
    BAD_UNITS = [0, 0.0, -1, -0.5, float("inf"), float("-inf"), float("nan"), Decimal("0"), Decimal("Infinity"),
                 Fraction(-1, 2)]

    def test_base_unit_refused(self):
        Quorvex.Percentages = ScriptedWheel([])
        for unit in self.BAD_UNITS:
            with self.subTest(unit=unit):
                with self.assertRaises(ValueError) as caught:
                    Quorvex.Quorvex_Simulator(unit, 100, 10, 50)
                self.assertIn("base_unit", str(caught.exception))
                self.assertIn(repr(unit), str(caught.exception))
                with self.assertRaises(ValueError):
                    quietly(Quorvex.Quorvex_Percentage, unit, 100, 10, 50)

    def test_traceback_names_the_operations(self):
        Quorvex.Percentages = ScriptedWheel([])
        try:
            quietly(operator.call, Quorvex.Quorvex_Percentage, 0, 100, 10, 50)
        except ValueError as error:
            names = [frame.name for frame in traceback.extract_tb(error.__traceback__)]
        else:
            self.fail("no ValueError")
        self.assertIn("Quorvex.Quorvex_Simulator", names)
        self.assertIn("Quorvex.Quorvex_Percentage", names)

    def test_wheel_errors_reach_the_caller(self):
        failure = RuntimeError("wheel jammed")
        Quorvex.Percentages = types.ModuleType("jamming")
        script = iter([0, 0])

        def spin_wheel():
            for value in script:
                return value
            raise failure

        Quorvex.Percentages.spin_wheel = spin_wheel
        with self.assertRaises(RuntimeError) as caught:
            operator.call(Quorvex.Quorvex_Simulator, 1, 100, 10, 50)
        self.assertIs(caught.exception, failure)
        # An exhausted C-level wheel: its StopIteration as raised.
        Quorvex.Percentages = cycle_wheel([])
        with self.assertRaises(StopIteration):
            operator.call(Quorvex.Quorvex_Simulator, 1, 100, 10, 50)

    def test_result_not_comparable(self):
        for result in ["5", None, [5]]:
            with self.subTest(result=result):
                Quorvex.Percentages = cycle_wheel([result])
                with self.assertRaises(TypeError):
                    operator.call(Quorvex.Quorvex_Simulator, 1, 100, 10, 50)

    def test_amounts_not_numbers(self):
        Quorvex.Percentages = cycle_wheel([5])
        for amounts in [(1, "100", 10, 50), (1, 100, None, 50), (1, 100, 10, [50]), ("1", 100, 10, 50),
                        (Decimal("1"), 100.0, 10, 50)]:
            with self.subTest(amounts=amounts):
                with self.assertRaises(TypeError):
                    operator.call(Quorvex.Quorvex_Simulator, *amounts)


class OptimalBaseUnit(SizingCase):
    def run_optimal(self, units, balance=100, goal=10, max_loss=50):
        Rulvanta.answers["get_base_units"] = [units]
        return quietly(Quorvex.Quorvex_Optimal_Base_Unit, "casino", "table", "EUR", balance, goal, max_loss)

    def recording_simulator(self):
        simulated = []

        def replacement(base_unit, *amounts):
            simulated.append(base_unit)
            return "yes"

        Quorvex.Quorvex_Simulator = replacement
        return simulated

    def test_only_fitting_units_are_simulated(self):
        simulated = self.recording_simulator()
        result, out = self.run_optimal([0.1, 0.2, 0.5, 1], 100, 10, 0.3)
        self.assertEqual(sorted(set(simulated)), [0.1, 0.2])
        self.assertEqual(len(simulated), 20000)
        self.assertEqual(result, (0.1, 100.0))
        self.assertEqual(out, OPTIMAL_LINE)
        self.assertEqual(Rulvanta.calls, [("get_base_units", ("casino", "table", "EUR"), {})])

    def test_fit_tests_each_amount(self):
        simulated = self.recording_simulator()
        # Too big for the goal, for the balance, for the loss; then fitting.
        self.run_optimal([20, 15, 14, 12, 5], balance=14, goal=16, max_loss=13)
        self.assertEqual(set(simulated), {12, 5})

    def test_unusable_units_are_passed_over(self):
        simulated = self.recording_simulator()
        units = [0, -1, float("-inf"), float("nan"), 0.5]
        result, _ = self.run_optimal(units)
        self.assertEqual(set(simulated), {0.5})
        self.assertEqual(result, (0.5, 100.0))

    def test_ties_and_nothing_above_zero(self):
        table = {0.1: 30.0, 0.5: 50.0, 1: 50.0, 5: 10.0}
        Quorvex.Quorvex_Percentage = lambda unit, *amounts: table[unit]
        self.assertEqual(self.run_optimal([0.1, 0.5, 1, 5])[0], (0.5, 50.0))
        Quorvex.Quorvex_Percentage = lambda *args: 0.0
        self.assertEqual(self.run_optimal([5, 1, 0.5])[0], (5, 0.0))
        result, _ = self.run_optimal([25, 50, 100], balance=100, goal=10, max_loss=50)
        self.assertEqual(result, (25, 0.0))
        self.assertIs(type(result[1]), float)

    def test_replacement_percentage(self):
        calls = []

        def replacement(*args):
            calls.append(args)
            print("replacement speaking")
            return 12.5

        Quorvex.Quorvex_Percentage = replacement
        result, out = self.run_optimal((1, 2, 500), balance=100.5, goal=10, max_loss=50)
        self.assertEqual(calls, [(1, 100.5, 10, 50), (2, 100.5, 10, 50)])
        self.assertEqual(result, (1, 12.5))
        self.assertEqual(out, OPTIMAL_LINE + "replacement speaking\n" * 2)

    def test_own_percentage_is_quiet(self):
        Quorvex.Percentages = cycle_wheel()
        result, out = self.run_optimal([0.5, 1, 2])
        self.assertEqual(out, OPTIMAL_LINE)
        self.assertIn(result[0], (0.5, 1, 2))
        self.assertGreater(result[1], 0.0)

    def test_base_units_by_position(self):
        simulated = self.recording_simulator()
        units = (Decimal("0.5"), 2)
        result, _ = self.run_optimal(units)
        self.assertIs(result[0], units[0])
        self.assertEqual(len(simulated), 20000)

    def test_errors(self):
        with self.assertRaises(ValueError):
            operator.call(self.run_optimal, [])
        with self.assertRaises(TypeError):
            operator.call(self.run_optimal, ["a"])
        failure = ConnectionError("table gone")
        Rulvanta.answers["get_base_units"] = [failure]
        with self.assertRaises(ConnectionError) as caught:
            quietly(operator.call, Quorvex.Quorvex_Optimal_Base_Unit, "c", "t", "EUR", 100, 10, 50)
        self.assertIs(caught.exception, failure)

    def test_rulvanta_looked_up_now(self):
        other = types.ModuleType("other")
        other.get_base_units = lambda casino, table, currency: [currency]
        Quorvex.Rulvanta = other
        Quorvex.Quorvex_Percentage = lambda *args: 1.0
        result, _ = quietly(Quorvex.Quorvex_Optimal_Base_Unit, "c", "t", 3, 100, 10, 50)
        self.assertEqual(result, (3, 1.0))


if __name__ == "__main__":
    unittest.main()
