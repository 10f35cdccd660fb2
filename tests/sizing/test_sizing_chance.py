"""The exact chance of the sizing runs (the helper module _quorvex_sizing).

Checked against chances worked by hand, against a direct Python recursion
over the run's own states, and against the engine's 10 000-run estimate with
a random wheel.
"""
import contextlib
import functools
import importlib.util
import io
import math
import os
import random
import sys
import types
import unittest
from decimal import Decimal
from fractions import Fraction

from tests.support import qv_support  # noqa: F401  (the scripted host and the built modules)

import Quorvex  # noqa: E402
import _quorvex_sizing as sizing  # noqa: E402

P = 12 / 37
Q = 25 / 37


def recursive_chance(base_unit, initial_balance, goal, max_loss):
    """The chance of "yes", spin by spin, with the amounts' own arithmetic."""
    initial_balance = round(initial_balance, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    fib = [1, 1]
    while len(fib) < 200:
        fib.append(fib[-1] + fib[-2])
    exact = isinstance(base_unit, Fraction)
    p, q = (Fraction(12, 37), Fraction(25, 37)) if exact else (P, Q)

    @functools.lru_cache(maxsize=None)
    def chance(balance, index):
        if not (balance >= (initial_balance - max_loss) + base_unit * fib[index]
                and balance < initial_balance + goal):
            return 1 if balance >= initial_balance + goal else 0
        bet = fib[index] * base_unit
        lost = balance - bet
        return p * chance(lost + bet * 3, 0) + q * chance(lost, index + 1)

    limit = sys.getrecursionlimit()
    sys.setrecursionlimit(20000)
    try:
        return chance(initial_balance, 0)
    finally:
        sys.setrecursionlimit(limit)


def decimal_fraction(x):
    return Fraction(repr(x)) if isinstance(x, float) else Fraction(x)


class HandWorked(unittest.TestCase):
    CASES = [
        ("goal 0", (1, 100, 0, 10), 1.0),
        ("goal below 0", (0.5, 100, -3, 10), 1.0),
        ("first stake can't be covered", (1, 100, 10, 0.99), 0.0),
        ("no loss allowed", (1, 100, 10, 0), 0.0),
        ("one-spin win or nothing", (1, 100, 2, 1), P),
        # Goal one unit: any win reaches it; four stakes (1, 1, 2, 3) fit in 10.
        ("goal one unit", (1, 100, 1, 10), 1 - Q**4),
        # A win (102) then a win, or a win, a loss and a win at the second 1.
        ("two levels", (1, 100, 3, 1), P * (P + Q * P)),
        # Not multiples of the unit: a goal of 2.5 units needs 3, a loss of
        # 1.5 allows 1.
        ("amounts between units", (2, 100, 5, 3), P * (P + Q * P)),
    ]

    def test_hand_worked(self):
        for label, amounts, want in self.CASES:
            with self.subTest(label):
                self.assertAlmostEqual(sizing.exact_chance(*amounts), want, places=14)
                self.assertAlmostEqual(sizing.model_chance(*amounts), want, places=14)

    def test_rounding_at_entry(self):
        # 2.004 rounds to a goal of 2; 0.996 rounds to a loss of 1.
        self.assertAlmostEqual(sizing.exact_chance(1, 100.001, 2.004, 0.996), P, places=14)

    def test_errors(self):
        for unit in [0, -1, 0.0, float("inf"), float("nan"), Decimal("-2")]:
            with self.subTest(unit=unit):
                with self.assertRaises(ValueError) as caught:
                    sizing.exact_chance(unit, 100, 10, 50)
                self.assertIn("base_unit", str(caught.exception))
                with self.assertRaises(ValueError):
                    sizing.model_chance(unit, 100, 10, 50)
        with self.assertRaises(ValueError):
            sizing.exact_chance(0.01, 1e9, 1e6, 1e6)
        with self.assertRaises(TypeError):
            sizing.exact_chance(1, "100", 10, 50)
        with self.assertRaises(TypeError):
            sizing.exact_chance(1, 100, 10)


class AgainstRecursion(unittest.TestCase):
    AMOUNTS = [
        (1, 100, 10, 50),
        (1, 100, 7, 4),
        (0.5, 100, 10, 30),
        (0.25, 100, 10.5, 50.25),
        (0.1, 100, 3, 5),
        (0.2, 100, 4, 6),
        (0.3, 10, 0.9, 0.9),
        (0.7, 100, 2.1, 2.1),
        (0.2, 33.3, 1.4, 0.6),
        (0.1, 0.3, 0.6, 0.3),
        (3, 100.5, 13.37, 20),
        (1, -40, 6, 25),
    ]

    def test_runs_own_arithmetic(self):
        for amounts in self.AMOUNTS:
            with self.subTest(amounts=amounts):
                self.assertAlmostEqual(sizing.exact_chance(*amounts), recursive_chance(*amounts), places=12)

    def test_decimal_model(self):
        # Ties that floats can tip: the model takes 0.3 as three tenths.
        for amounts in self.AMOUNTS:
            with self.subTest(amounts=amounts):
                exact = recursive_chance(*map(decimal_fraction, amounts))
                self.assertAlmostEqual(sizing.model_chance(*amounts), float(exact), places=12)

    def test_float_ties_differ_from_the_model(self):
        # 0.3 * 3 in floats is just below 0.9: the run stops one stake early.
        self.assertLess(sizing.exact_chance(0.3, 10, 0.9, 0.9), sizing.model_chance(0.3, 10, 0.9, 0.9) - 0.05)

    def test_other_number_types(self):
        # Fractions, Decimals and large ints run in exact arithmetic.
        for amounts in [(Fraction(1, 3), 100, 3, 2), (Decimal("0.3"), Decimal("10"), Decimal("0.9"), Decimal("0.9")),
                        (10**20, 10**22, 5 * 10**20, 7 * 10**20)]:
            with self.subTest(amounts=amounts):
                exact = recursive_chance(*map(Fraction, amounts))
                self.assertAlmostEqual(sizing.exact_chance(*amounts), float(exact), places=12)


def real_wheel():
    """Rulvanta's wheel stand-in when the project has it, else a seeded one."""
    path = os.path.join(qv_support.SOURCE_DIR, "host", "Percentages.py")
    if os.path.exists(path):
        spec = importlib.util.spec_from_file_location("host_Percentages", path)
        wheel = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(wheel)
        if hasattr(wheel, "seed"):
            wheel.seed(4096)
        return wheel
    wheel = types.ModuleType("seeded_wheel")
    source = random.Random(4096)
    wheel.spin_wheel = lambda: source.randint(0, 36)
    return wheel


class EstimateWithinItsError(unittest.TestCase):
    AMOUNTS = [
        (1, 100, 10, 50),
        (0.1, 100, 10, 50),
        (0.2, 100, 10, 30),
        (0.5, 100, 10, 30),
        (5, 1000, 100, 300),
        (0.3, 10, 0.9, 0.9),
        (0.25, 100, 10.5, 50.25),
        (2, 50, 20, 10),
        (1, 100, 2, 1),
    ]

    def setUp(self):
        self.saved = Quorvex.Percentages
        Quorvex.Percentages = real_wheel()

    def tearDown(self):
        Quorvex.Percentages = self.saved

    def test_four_standard_errors(self):
        for amounts in self.AMOUNTS:
            with self.subTest(amounts=amounts):
                exact = sizing.exact_chance(*amounts)
                with contextlib.redirect_stdout(io.StringIO()):
                    estimate = Quorvex.Quorvex_Percentage(*amounts) / 100
                error = math.sqrt(exact * (1 - exact) / 10000)
                self.assertLessEqual(abs(estimate - exact), 4 * error + 5e-5,
                                     "estimate %.4f, exact %.6f" % (estimate, exact))


class SizingCommand(unittest.TestCase):
    def run_command(self, *arguments):
        import subprocess
        source = qv_support.SOURCE_DIR
        modules = qv_support.MODULE_DIR
        done = subprocess.run([os.environ.get("QV_PYTHON", sys.executable), "-m", "quorvex_tools.size",
                               "--module-dir", modules, "--progress", "always", *arguments],
                              capture_output=True, text=True, timeout=600, cwd=source)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done

    def test_table_of_chips(self):
        done = self.run_command("--seed", "5", "100", "10", "30", "0.3", "1", "2", "50")
        lines = done.stdout.splitlines()
        rows = {line.split()[0]: line for line in lines if line[:10].strip() in ("0.3", "1", "2", "50")}
        for chip in (0.3, 1, 2):
            exact = sizing.exact_chance(chip, 100, 10, 30) * 100
            self.assertIn("%.2f%%" % exact, rows[str(chip)])
            low, high = (float(text.strip().rstrip("%")) for text in rows[str(chip)].split("[")[1].split("]")[0].split(","))
            self.assertLess(low, high)
        self.assertIn("does not fit", rows["50"])
        best = max((0.3, 1, 2), key=lambda chip: sizing.exact_chance(chip, 100, 10, 30))
        self.assertIn("Best chip by the exact chance: %s " % best, done.stdout)
        self.assertIn("100%", done.stderr)  # the progress bar ran to its end

    def test_same_estimate_as_the_engine(self):
        # With a scripted wheel file the command's estimate is the engine's.
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "wheel.py")
            with open(path, "w") as f:
                f.write("import random\n_rng = random.Random(77)\n"
                        "def spin_wheel():\n    return _rng.randrange(37)\n")
            done = self.run_command("--wheel", path, "100", "10", "50", "1")
        saved = Quorvex.Percentages
        try:
            wheel = types.ModuleType("same")
            source = random.Random(77)
            wheel.spin_wheel = lambda: source.randrange(37)
            Quorvex.Percentages = wheel
            with contextlib.redirect_stdout(io.StringIO()):
                estimate = Quorvex.Quorvex_Percentage(1, 100, 10, 50)
        finally:
            Quorvex.Percentages = saved
        row = next(line for line in done.stdout.splitlines() if line.split()[:1] == ["1"])
        self.assertEqual(float(row.split()[2].rstrip("%")), estimate)


if __name__ == "__main__":
    unittest.main()
