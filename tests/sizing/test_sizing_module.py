"""The sizing helper module _quorvex_sizing as a module: what it exports and
binds, how its operations take their arguments, the goal limit the tools
check against, and the base units it refuses as the engine's simulator does."""
import importlib
import math
import operator
import shutil
import subprocess
import sys
import types
import unittest
import unittest.mock
from decimal import Decimal
from fractions import Fraction

from tests.support import qv_support  # the scripted host and the built modules

import Quorvex  # noqa: E402
import _quorvex_sizing as sizing  # noqa: E402
from quorvex_tools import run_settings  # noqa: E402

P = 12 / 37
Q = 25 / 37
OPERATIONS = ("exact_chance", "model_chance")
PARAMETERS = ("base_unit", "initial_balance", "goal", "max_loss")


class ModuleShape(unittest.TestCase):
    @unittest.skipUnless(shutil.which("nm"), "needs nm")
    def test_only_the_init_function_is_exported(self):
        out = subprocess.run(["nm", "-D", "--defined-only", qv_support.module_file("_quorvex_sizing")],
                             capture_output=True, text=True, check=True).stdout
        self.assertEqual([line.split()[-1] for line in out.splitlines() if line.strip()],
                         ["PyInit__quorvex_sizing"])

    def test_namespace(self):
        functions = [name for name, value in vars(sizing).items() if type(value).__name__ == "builtin_function_or_method"]
        self.assertEqual(functions, list(OPERATIONS))
        for name in OPERATIONS:
            with self.subTest(name):
                fn = getattr(sizing, name)
                self.assertEqual(fn.__module__, "_quorvex_sizing")
                self.assertTrue(fn.__doc__.startswith(name + "(" + ", ".join(PARAMETERS) + ")"), fn.__doc__)
        self.assertIsInstance(sizing.__doc__, str)
        self.assertIs(type(sizing.MOST_GOAL_UNITS), int)

    def test_a_second_import_is_the_same_module(self):
        self.assertIs(importlib.import_module("_quorvex_sizing"), sizing)

    def test_arguments_by_position_or_by_name(self):
        amounts = (0.5, 100, 10, 30)
        for name in OPERATIONS:
            fn = getattr(sizing, name)
            want = fn(*amounts)
            self.assertTrue(0 < want < 1, want)
            for given in range(len(PARAMETERS) + 1):
                with self.subTest(name, by_position=given):
                    keywords = dict(zip(PARAMETERS[given:], amounts[given:]))
                    self.assertEqual(operator.call(fn, *amounts[:given], **keywords), want)

    def test_calls_that_do_not_fit_are_type_errors(self):
        cases = [  # positional, keywords, text in the message
            ((1, 100, 10), {}, "takes exactly 4 positional arguments (3 given)"),
            ((1, 100, 10, 30, 5), {}, "takes exactly 4 positional arguments (5 given)"),
            ((), {}, "takes exactly 4 positional arguments (0 given)"),
            ((1, 100), {"goal": 10}, "takes exactly 4 positional arguments (3 given)"),
            ((1, 100, 10, 30), {"base_unit": 1}, "multiple values for keyword argument 'base_unit'"),
            ((1, 100, 10), {"max_loss": 30, "chip": 1}, "unexpected keyword argument 'chip'"),
        ]
        for name in OPERATIONS:
            fn = getattr(sizing, name)
            for args, kwargs, text in cases:
                with self.subTest(name, args=args, kwargs=kwargs):
                    with self.assertRaises(TypeError) as caught:
                        operator.call(fn, *args, **kwargs)
                    self.assertIn(name + "() ", str(caught.exception))
                    self.assertIn(text, str(caught.exception))

    def test_fraction_is_looked_up_at_use(self):
        # The chain in whole units reads the amounts through fractions.Fraction
        # as the import system has it at the call, not as it was at the first.
        calls = []

        def recording(*args):
            calls.append(args)
            return Fraction(*args)

        stand_in = types.ModuleType("fractions")
        stand_in.Fraction = recording
        self.assertAlmostEqual(sizing.model_chance(1, 100, 2, 1), P, places=14)
        with unittest.mock.patch.dict(sys.modules, {"fractions": stand_in}):
            self.assertAlmostEqual(sizing.model_chance(1, 100, 2, 1), P, places=14)
            # Three units to win, one to lose: a win, then a win or a loss and a win.
            self.assertAlmostEqual(sizing.model_chance(1, 100.25, 2.5, 1.5), P * (P + Q * P), places=14)
        self.assertEqual(calls, [(1,), (2,), (1,), (1,), ("2.5",), ("1.5",)])  # unit, goal, loss; floats by text
        self.assertAlmostEqual(sizing.model_chance(1, 100, 2, 1), P, places=14)
        self.assertEqual(len(calls), 6)


class GoalLimit(unittest.TestCase):
    """The tools refuse a goal the solver could not follow, and no other."""

    def test_the_tools_check_the_solvers_limit(self):
        self.assertEqual(run_settings.MOST_GOAL_UNITS, sizing.MOST_GOAL_UNITS)

    def test_the_solver_stops_at_its_limit(self):
        limit = sizing.MOST_GOAL_UNITS
        for unit in (1, 0.25, 0.01):
            for units, solved in ((limit, True), (limit + 1, False)):
                goal = unit * units
                with self.subTest(unit=unit, units=units):
                    if solved:
                        # No loss allowed: the chance is 0, the chain still fills every value.
                        self.assertEqual(sizing.model_chance(unit, 100, goal, 0), 0.0)
                        run_settings.check_goal_units(goal, unit)
                    else:
                        with self.assertRaises(ValueError) as caught:
                            sizing.model_chance(unit, 100, goal, 0)
                        self.assertIn("more than %d base units" % limit, str(caught.exception))
                        with self.assertRaises(run_settings.UsageError):
                            run_settings.check_goal_units(goal, unit)


class SharedRefusals(unittest.TestCase):
    BAD_UNITS = [0, -1, 0.0, -0.0, -2.5, float("inf"), float("-inf"), float("nan"), Decimal("-2"),
                 Decimal("Infinity"), Fraction(-1, 3), -(2 ** 80)]

    def refusal(self, fn, unit):
        with self.assertRaises(ValueError) as caught:
            fn(unit, 100, 10, 50)
        return str(caught.exception)

    def test_the_simulator_and_the_solver_refuse_the_same_base_units_alike(self):
        for unit in self.BAD_UNITS:
            with self.subTest(unit=unit):
                want = self.refusal(Quorvex.Quorvex_Simulator, unit)
                self.assertEqual(want, "base_unit must be a finite number greater than 0, not %r" % (unit,))
                for name in OPERATIONS:
                    self.assertEqual(self.refusal(getattr(sizing, name), unit), want, name)

    def test_usable_base_units_are_taken_by_both(self):
        for unit in (1, 0.5, Decimal("0.5"), Fraction(1, 2), 2 ** 80):
            with self.subTest(unit=unit):
                chance = sizing.model_chance(unit, 100, 10, 50)
                self.assertTrue(0 <= chance <= 1 and not math.isnan(chance), chance)
                self.assertIn(Quorvex.Quorvex_Simulator(unit, 100, 10, 50), ("yes", "no"))


if __name__ == "__main__":
    unittest.main()
