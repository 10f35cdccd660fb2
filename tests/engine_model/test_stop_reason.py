"""Which run condition ended a run, from its figures (quorvex_tools.stop_reason)."""
import dataclasses
import types
import unittest

from quorvex_tools import run_settings, stop_reason
from tests.support import engine_outcomes


def settings(**changes):
    return dataclasses.replace(run_settings.DEFAULTS, **changes)


class Figures(unittest.TestCase):
    def test_conditions_in_the_engines_order(self):
        cases = [  # settings, final balance, next stake, condition, outcome, words
            (settings(goal=20), 120, 1, stop_reason.GOAL, "Won",
             "balance 120.00 against the goal 120.00 (start 100.00 + goal 20.00)"),
            (settings(max_loss=10), 90.5, 1, stop_reason.LOSS_FLOOR, "Lost",
             "stake 1.00, balance 90.50, floor 90.00"),
            # above the start, and still "Lost": the stake due would pass the floor
            (settings(max_loss=10), 104, 15, stop_reason.LOSS_FLOOR, "Lost",
             "the balance less the stake, 89.00, is below the floor"),
            (settings(max_loss=10), 100, 11, stop_reason.LOSS_FLOOR, "Tied", "floor 90.00"),
            (settings(max_dozen=5), 100, 6, stop_reason.TABLE_LIMIT, "Tied",
             "the next stake 6.00 is above the table's limit of 5.00"),
            (settings(max_dozen=5), 104, 8, stop_reason.TABLE_LIMIT, "Table Limit", "8.00"),
            # the stake that just fits: exactly on the floor is still allowed
            (settings(max_loss=10), 95, 5, stop_reason.NONE_FAILED, "Table Limit", "no run condition fails"),
            # the loss floor comes first, also at a balance above the goal
            (settings(max_loss=10, goal=5), 106, 20, stop_reason.LOSS_FLOOR, "Won",
             "stake 20.00, balance 106.00, floor 90.00 (start 100.00 - loss limit 10.00); the balance less "
             "the stake, 86.00, is below the floor; the goal was reached too (balance 106.00 against 105.00)"),
            # amounts rounded to cents as the engine holds them
            (settings(balance=1000, goal=2.67, max_loss=0.12), 1002.67, 0, stop_reason.GOAL, "Won",
             "goal 1002.67"),
        ]
        for run, balance, stake, condition, outcome, words in cases:
            with self.subTest(balance=balance, stake=stake):
                reason = stop_reason.explain(run, balance, stake)
                self.assertEqual(reason.condition, condition, reason.text)
                self.assertIn(words, reason.text)
                self.assertTrue(reason.line().startswith("stopped: "))
                self.assertEqual(engine_outcomes.outcome(run, balance, stake), outcome)

    def test_the_sections_never_meet_the_table_limit(self):
        run = settings(type="Sections", max_dozen=5)
        self.assertEqual(stop_reason.explain(run, 104, 8).condition, stop_reason.NONE_FAILED)
        self.assertEqual(stop_reason.explain(run, 104, 8, limit_stake=6).condition, stop_reason.TABLE_LIMIT)


class BelowTheFloor(unittest.TestCase):
    def test_how_far_and_why(self):
        cases = [  # settings, final balance, cycle start, chips, cents below, words (None: not below)
            (settings(max_loss=50), 47, 55, 10, 300,
             "the run ended at 47.00, 3.00 below its loss floor of 50.00; its last cycle began at 55.00, "
             "5.00 above the floor, and staked 10.00: the engine tests the stake due before the scan"),
            (settings(balance=100, max_loss=100), -3, 17, 20, 300, "below its loss floor of 0.00"),
            (settings(max_loss=10), 89.99, None, None, 1, "0.01 below its loss floor of 90.00: the engine"),
            (settings(max_loss=10), 90, 95, 5, 0, None),          # on the floor is not below it
            (settings(max_loss=10), 120, 100, 5, 0, None),
            (settings(balance=10.05, max_loss=0.1), 9.94, 10, 0.06, 1, "floor of 9.95"),
        ]
        for run, balance, start, chips, cents, words in cases:
            with self.subTest(balance=balance, floor=run.balance - run.max_loss):
                self.assertEqual(stop_reason.below_floor_cents(run, balance), cents)
                below = stop_reason.below_floor(run, balance, start, chips)
                if words is None:
                    self.assertIsNone(below)
                    continue
                self.assertIn(words, below.line())
                self.assertTrue(below.line().startswith("below the floor: "))
                self.assertTrue(below.line().endswith(stop_reason.BELOW_FLOOR_WHY))
                self.assertEqual(below.by, cents / 100)

    def test_the_spin_limit_counts_in_the_right_number(self):
        run = settings(max_spins=1)
        self.assertIn("the spin limit: 1 table spin without", stop_reason.spin_limit(run, 1, 100).text)
        self.assertIn("the spin limit: 2 table spins without", stop_reason.spin_limit(run, 2, 100).text)


class Watch(unittest.TestCase):
    def test_notes_the_last_stakes_and_restores_the_operations(self):
        def per_step(prog, steps, scales):
            return sum(steps)

        def per_section(prog, step, scale, label):
            return 13 * step
        engine = types.SimpleNamespace(bet_amount_per_step=per_step, bet_amount_per_section=per_section)
        watch = stop_reason.StakeWatch(engine)
        with watch:
            self.assertEqual(engine.bet_amount_per_step("Fibonacci", [1, 2, 0, 0, 0, 0], [1] * 6), 3)
            engine.bet_amount_per_step("Fibonacci", [2, 3, 0, 0, 0, 0], [1] * 6)
            engine.bet_amount_per_section("Fibonacci", 2, 1, "Section A")
        self.assertIs(engine.bet_amount_per_step, per_step)
        self.assertIs(engine.bet_amount_per_section, per_section)
        self.assertEqual(watch.stakes(settings(base_unit=0.5)), (2.5, 2.5))
        self.assertEqual(watch.stakes(settings(base_unit=0.1, type="Sections")), (2.6, 0.5))


if __name__ == "__main__":
    unittest.main()
