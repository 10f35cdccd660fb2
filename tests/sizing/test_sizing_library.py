"""quorvex_tools.sizing: each chip's sizing as a named result, worked out
against an engine whose answers the test chooses; the command only prints."""
import types
import unittest

from tests.support import qv_support  # noqa: F401  (the built modules on the path)
from quorvex_tools import sizing
from quorvex_tools.sizing import Amounts, ChipSizing, ExactChance, Excess

AMOUNTS = Amounts(balance=100, goal=10, max_loss=30)


def engine(exact=0.5, model=None, problem=None, every=2):
    """An engine whose exact chance is `exact` (ValueError(problem) when
    given) and whose simulator reaches the goal on every `every`-th run."""
    calls = []

    def exact_chance(*amounts):
        calls.append(("exact_chance",) + amounts)
        if problem:
            raise ValueError(problem)
        return exact

    def model_chance(*amounts):
        return exact if model is None else model

    runs = iter(range(10 ** 9))
    simulator = lambda *amounts: "yes" if next(runs) % every == 0 else "no"  # noqa: E731
    quorvex = types.SimpleNamespace(Quorvex_Simulator=simulator)
    helper = types.SimpleNamespace(exact_chance=exact_chance, model_chance=model_chance)
    return sizing.Engine(quorvex, helper), calls


class Recording(sizing.Watch):
    def __init__(self):
        self.heard = []

    def exact_started(self, chip):
        self.heard.append(("exact", chip))

    def runs_done(self, chip, count):
        self.heard.append(("runs", chip, count))

    def chip_done(self, chip):
        self.heard.append(("done", chip))


class ChipSizings(unittest.TestCase):
    def test_a_chip_that_does_not_fit_is_not_simulated(self):
        cases = [  # chip, the amounts it passes
            (20, (Excess("the goal", 10),)),
            (50, (Excess("the goal", 10), Excess("the loss limit", 30))),
            (200, (Excess("the goal", 10), Excess("the balance", 100), Excess("the loss limit", 30))),
        ]
        for chip, excess in cases:
            with self.subTest(chip=chip):
                fake, calls = engine()
                watch = Recording()
                self.assertEqual(sizing.size_chip(fake, chip, AMOUNTS, watch), ChipSizing(chip, excess))
                self.assertEqual((calls, watch.heard), ([], []))
        self.assertEqual(sizing.exceeded(10, AMOUNTS), ())  # equal to the goal: it fits

    def test_exact_chance_and_estimate(self):
        cases = [  # engine, exact percent, at decimal values, problem, differs, successes
            (dict(exact=0.25, every=4), 25.0, 25.0, None, False, 2500),
            (dict(exact=0.5, model=0.50004, every=1), 50.0, 50.004, None, False, 10000),
            (dict(exact=0.5, model=0.5001, every=3), 50.0, 50.01, None, True, 3334),
            (dict(problem="too many balances", every=2), None, None, "too many balances", False, 5000),
        ]
        for made, percent, decimal, problem, differs, successes in cases:
            with self.subTest(engine=made):
                fake, calls = engine(**made)
                watch = Recording()
                result = sizing.size_chip(fake, 1, AMOUNTS, watch)
                self.assertEqual(calls, [("exact_chance", 1, 100, 10, 30)])
                self.assertEqual(result.exact.problem, problem)
                self.assertEqual((result.exact.differs, result.fits), (differs, True))
                if percent is None:
                    self.assertIsNone(result.exact.percent)
                else:
                    self.assertAlmostEqual(result.exact.percent, percent)
                    self.assertAlmostEqual(result.exact.at_decimal_values, decimal)
                self.assertEqual((result.estimate.successes, result.estimate.runs), (successes, sizing.RUNS))
                self.assertEqual(result.estimate.percent, round(successes * 100 / sizing.RUNS, 2))
                self.assertLessEqual(result.estimate.low, result.estimate.percent)
                self.assertGreaterEqual(result.estimate.high, result.estimate.percent)
                # The watcher hears the exact chance start, then every run counted once, then the end.
                steps = sizing.RUNS // sizing.PROGRESS_STEP
                self.assertEqual(watch.heard, [("exact", 1), ("runs", 1, 0)]
                                 + [("runs", 1, sizing.PROGRESS_STEP)] * steps + [("done", 1)])

    def test_best_chip(self):
        def sized(chip, percent):
            return ChipSizing(chip, exact=ExactChance(percent, percent) if percent is not None else None)
        cases = [  # the chips' exact chances, the best chip (None: none above 0)
            ([(1, 20.0), (2, 30.0), (5, 10.0)], 2),
            ([(1, 30.0), (2, 30.0)], 1),  # the first of equal ones
            ([(1, ExactChance(problem="too many")), (2, 5.0)], 2),
            ([(20, None), (1, 0.0)], None),
            ([(1, ExactChance(problem="too many"))], None),
        ]
        for chips, best in cases:
            with self.subTest(chips=chips):
                results = [ChipSizing(chip, exact=value) if isinstance(value, ExactChance) else sized(chip, value)
                           for chip, value in chips]
                found = sizing.best_chip(results)
                self.assertEqual(found.chip if found else None, best)


if __name__ == "__main__":
    unittest.main()
