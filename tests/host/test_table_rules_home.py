"""The simulated table takes its defaults and its chip arithmetic from the
package's table_rules, also when host/ is used on its own (without the
project's root on the path), and changes no global state to find them."""
import json
import os
import subprocess
import unittest

from tests.support import qv_support
from tests.support.folders import temporary_folder

qv_support.put_host_first()

import sim_table  # noqa: E402
from quorvex_tools import table_rules  # noqa: E402

SHARED = ("DEFAULT_CHIPS", "DEFAULT_MAX_BETS", "DEFAULT_BALANCE", "HISTORY", "DISPLAY_LENGTH", "MAX_ENTRY",
          "WHEEL_ORDER", "RED", "RETURN_FACTOR", "cents_text", "exact_combination")

# Imports the table's stand-ins with host/ alone on the path and prints what
# they hold and what the import changed.
ON_ITS_OWN = """
import json, sys
path, before = list(sys.path), set(sys.modules)
import Rulvanta, sim_table
table = Rulvanta.get_table("c", "t")
print(json.dumps({
    "path_changed": sys.path != path,
    "package_loaded": any(name.split(".")[0] == "quorvex_tools" for name in set(sys.modules) - before),
    "chips": list(sim_table.DEFAULT_CHIPS), "max_bets": list(sim_table.DEFAULT_MAX_BETS),
    "display": sim_table.DISPLAY_LENGTH, "tray": table.chips,
    "combination": {str(k): v for k, v in table.combination(7.6).items()},
    "text": sim_table.cents_text(-1234),
}))
"""


class TableRulesHome(unittest.TestCase):
    def test_the_table_holds_the_packages_own_rules(self):
        for name in SHARED:
            with self.subTest(name):
                self.assertIs(getattr(sim_table, name), getattr(table_rules, name))

    def test_host_on_its_own_reads_the_rules_from_the_packages_file(self):
        folder = temporary_folder(self, "host-alone-")
        env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
        env["PYTHONPATH"] = qv_support.HOST_DIR
        done = subprocess.run([qv_support.PYTHON, "-c", ON_ITS_OWN], cwd=folder, env=env, capture_output=True,
                              text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        found = json.loads(done.stdout)
        self.assertEqual(found, {
            "path_changed": False, "package_loaded": False,
            "chips": list(table_rules.DEFAULT_CHIPS), "max_bets": list(table_rules.DEFAULT_MAX_BETS),
            "display": table_rules.DISPLAY_LENGTH, "tray": list(table_rules.DEFAULT_CHIPS),
            "combination": {"5": 1, "2": 1, "0.5": 1, "0.1": 1}, "text": "-12.34"})

    def test_the_edge_texts_are_the_edges(self):
        cases = [(table_rules.EDGE, 1 / 37), (table_rules.EDGE_PERCENT, "2.70%"),
                 (table_rules.EDGE_POCKETS, "1 of 37 pockets"), (table_rules.POCKETS, len(sim_table.WHEEL_ORDER))]
        for got, expected in cases:
            with self.subTest(expected=expected):
                self.assertEqual(got, expected)


if __name__ == "__main__":
    unittest.main()
