"""What the lab calls a fault (exit 1, one line each on stderr): a balance
that disagrees with the table's ledger for no reason by design, and a loss
per unit staked too far from the wheel's edge with nothing to explain it."""
import dataclasses
import unittest

from tests.support import lab_support  # noqa: F401  (puts the package on the path)

from quorvex_tools import run_settings
from quorvex_tools.lab import study, summary
from quorvex_tools.lab.rows import Row
from quorvex_tools.lab.run_result import RunResult


def runs(count, staked, kept, **extra):
    """`count` runs staking about `staked` cents each, the table keeping `kept` of it."""
    found = []
    for seed in range(count):
        stake = staked + seed % 50 if staked else 0
        table = 10000 - round(stake * kept)
        found.append(RunResult(seed, outcome="Lost", final_balance=table / 100, spins=4, lowest_cents=table,
                                      staked_cents=stake, table_cents=table, **extra))
    return found


class Faults(unittest.TestCase):
    def test_fault_lines(self):
        many = summary.FAULT_LEAST_RUNS
        # the table keeps 1/37 over the runs: it takes all of one run's stake in 37 and of none of the others
        fair = runs(many, 3700, 0)
        for r in fair[::37]:
            r.table_cents -= r.staked_cents
        cases = [  # runs, swept, the words the lines hold (none: no fault)
            (fair, [], []),
            (runs(many, 1000, 0.5), [], ["the table kept 50.00% of every unit staked", "standard errors from"]),
            (runs(many, 1000, 0.5, refused_windows=1), [], []),                       # explained
            (runs(many, 1000, 0.5, unclosed_bets=1), [], []),                     # explained
            (runs(many, 1000, -0.5), [], ["the table kept -50.00% of every unit staked"]),
            (runs(50, 1000, 0.5), [], []),                                          # too few runs to tell
            (runs(3, 0, 0, parted="disagree"), [], ["3 run(s): the engine's balance disagrees"]),
            (runs(3, 0, 0, parted="disagree"), ["window"], ["3 run(s) (window 6): the engine's"]),
        ]
        for found, swept, words in cases:
            settings = dataclasses.replace(run_settings.DEFAULTS)
            s = summary.summarize(settings, found)
            lines = study.faults([Row(0, settings, s)], swept)
            with self.subTest(words=words, runs=len(found)):
                self.assertEqual(len(lines), len(words) and 1)
                for word in words:
                    self.assertIn(word, lines[0])
                for line in lines:
                    self.assertNotIn("\n", line)


if __name__ == "__main__":
    unittest.main()
