"""A run's bounds from its settings (lab/run_bounds.py), which every
interval of the lab relies on: the first-step stakes are the engine's own,
and real runs of every progression and type, short and long goals, tight
and loose loss limits, stay within them."""
import dataclasses
import itertools
import unittest

from tests.support import lab_support  # noqa: F401  (puts the package on the path)
from tests.support.qv_support import MODULE_DIR

from quorvex_tools import engine_contract, run_settings
from quorvex_tools.lab import run_bounds, runner
from quorvex_tools.money import to_cents


class Bounds(unittest.TestCase):
    def test_the_first_steps_are_the_engines(self):
        _, _, quorvex = runner.load_modules(MODULE_DIR)
        for prog in engine_contract.PROGRESSIONS:
            found = []
            for scale in range(1, 5):
                try:
                    found.append(quorvex.bet_amount_per_dozens(prog, [1, 0, 0, 0, 0, 0], [scale] * 6)[0])
                except Exception:       # past the last scale of the progression's table
                    break
            with self.subTest(prog=prog):
                self.assertEqual(run_bounds.FIRST_STEP_MOST[prog], max(found))

    def test_real_runs_stay_within_them(self):
        kinds = itertools.product(engine_contract.PROGRESSIONS, engine_contract.TYPES, ((5, 20), (20, 50), (60, 60)))
        with runner.LabHost(MODULE_DIR) as host:
            for prog, kind, (goal, loss) in kinds:
                settings = dataclasses.replace(run_settings.DEFAULTS, prog=prog, type=kind, goal=goal, max_loss=loss,
                                               window=2)
                low, high = run_bounds.gain_span_cents(settings)
                for seed in range(12):
                    result = host.play(settings, seed)
                    if result.error is not None:
                        continue
                    gain = to_cents(result.final_balance) - to_cents(settings.balance)
                    with self.subTest(prog=prog, kind=kind, goal=goal, seed=seed):
                        self.assertLessEqual(low, gain)
                        self.assertLessEqual(gain, high)
                        self.assertLessEqual(result.max_stake_cents, run_bounds.largest_stake_cents(settings))


if __name__ == "__main__":
    unittest.main()
