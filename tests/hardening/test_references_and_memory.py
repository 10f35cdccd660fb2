"""References and memory under repeated calls: every operation of both
modules, well-formed and ill-formed, a few hundred times each; a live run
of some thousand host calls; a handful of success percentages. The long
version of the same checks is tests/fuzz/refcheck.py."""
import sys
import unittest

from tests.support import harden_support as hs

import refcheck  # noqa: E402

CALLS = 200 if hs.SANITIZED else 400


class References(unittest.TestCase):
    def test_every_operation_well_and_ill_formed(self):
        lines = []
        findings = refcheck.check_all(CALLS, report=lines.append)
        self.assertEqual(findings, [], "\n".join(lines))
        # Both modules, every operation, each with an ill-formed call too.
        names = {line.split()[0] for line in lines}
        self.assertGreaterEqual(len(names), 19 + (5 if "Add_strategy_Quorvex" in sys.modules else 0))

    def test_a_long_live_run_grows_only_by_its_history(self):
        figs = refcheck.long_live_run(60000)
        self.assertLess(figs["objects per point"], 1)
        self.assertLess(figs["after"][1] - figs["base"][1], 100)
        if not refcheck.MALLOC:
            self.assertLess(figs["blocks per point"], 4)
            # The interpreter's free lists (floats, tuples, frames) keep a
            # few hundred blocks of their own from one run to the next; a
            # leak of the run's state is a block or more per point, thousands.
            self.assertLess(figs["after"][0] - figs["base"][0], 1000)

    def test_success_percentages_keep_memory_flat(self):
        first, last = refcheck.long_sizing_run(4)
        self.assertLess(last[1] - first[1], 100)
        if not refcheck.MALLOC:
            self.assertLess(last[0] - first[0], 200)


if __name__ == "__main__":
    unittest.main()
