"""What the lab calls a fault (exit 1, one line each on stderr): a balance
that disagrees with the table's ledger for no reason by design, a spin the
table settled against the game's rules (found from the ledger alone), and
what the wheel kept beyond its edge with nothing to explain it (judged on
a whole study, never on a shard)."""
import dataclasses
import json
import os
import subprocess
import unittest

from tests.support import lab_support
from tests.support.folders import temporary_folder
from tests.support.qv_support import MODULE_DIR
from tests.support.lab_support import lab
from tests.lab.test_lab_tally import FAIR, spun

from quorvex_tools import run_settings
from quorvex_tools.lab import settlement, study, summary
from quorvex_tools.lab.rows import Row

RIGGED = [1] * 30 + [-2] * 7            # 37 spins on a dozen that keep 43% of every stake


def runs_of(shares, count=300, **extra):
    found = [spun(i, shares) for i in range(count)]
    for r in found:
        for name, value in extra.items():
            setattr(r, name, value)
    return found


class Faults(unittest.TestCase):
    def test_fault_lines(self):
        cases = [  # runs, swept, shard, the words of each line (none: no fault)
            (runs_of(FAIR), [], None, []),
            (runs_of(RIGGED), [], None, ["the table kept 43.24% of every unit staked, beyond the wheel's edge of "
                                          "2.70% (1 of 37 pockets) with 99.9% confidence over the study's 1 row"]),
            (runs_of(RIGGED), [], (1, 4), []),                 # a shard leaves the figure to the merge
            (runs_of(RIGGED, refused_windows=1), [], None, []),                       # explained
            (runs_of(RIGGED, unclosed_bets=1), [], None, []),                         # explained
            (runs_of(RIGGED, count=3), [], None, []),                                  # too few spins to tell
            (runs_of(FAIR, count=3, parted="disagree"), [], None, ["3 run(s): the engine's balance disagrees"]),
            (runs_of(FAIR, count=3, parted="disagree"), ["window"], (2, 4), ["3 run(s) (window 6): the engine's"]),
            (runs_of(FAIR, count=5, mis_settled=1), [], (1, 2), ["5 run(s) with a spin the table settled against"]),
        ]
        for found, swept, shard, words in cases:
            settings = dataclasses.replace(run_settings.DEFAULTS)
            row = Row(0, settings, summary.summarize(settings, found))
            lines = study.faults([row], swept, shard)
            with self.subTest(words=words, runs=len(found), shard=shard):
                self.assertEqual(len(lines), len(words))
                for word, line in zip(words, lines):
                    self.assertIn(word, line)
                    self.assertNotIn("\n", line)


def entry(result, chips, staked=None, returned=None, balance=None):
    """A ledger entry as the table writes it, its figures worked out from the chips unless given."""
    paid = sum(c * 36 // len(settlement.pockets(spot)) for spot, c in chips if result in settlement.pockets(spot))
    return {"result": result, "chips": chips, "staked_cents": sum(c for _, c in chips) if staked is None else staked,
            "returned_cents": paid if returned is None else returned, "balance_cents": balance}


def chain(entries, start=10000):
    """The balances after each spin, as a table that settles them rightly leaves them."""
    balance = start
    for e in entries:
        balance += e["returned_cents"] - e["staked_cents"]
        if e["balance_cents"] is None:
            e["balance_cents"] = balance
        balance = e["balance_cents"]
    return entries


class Ledger(unittest.TestCase):
    def test_each_spin_held_to_the_games_rules(self):
        dozen, column, section = ("dozen", 2), ("column", 3), [("number", n) for n in (0, 32, 15)]
        cases = [  # ledger, mis-settled spins
            (chain([entry(17, [(dozen, 500)]), entry(0, [(dozen, 500)]), entry(9, [(column, 100), (dozen, 200)])]),
             0),
            (chain([entry(32, [(spot, 100) for spot in section]), entry(5, [(("black", None), 300)])]), 0),
            (chain([entry(17, [(dozen, 500)], returned=1000)]), 1),              # a dozen paid 2 for 1
            (chain([entry(13, [(dozen, 500)], returned=0)]), 1),                 # a winning chip not paid
            (chain([entry(3, [(column, 100)], returned=301)]), 1),               # a cent too many
            (chain([entry(4, [(column, 100)], returned=300)]), 1),               # 4 is not in the third column
            (chain([entry(32, [(section[1], 100)], returned=3600), entry(1, [(dozen, 100)], staked=90)]), 1),
            # a balance that moves by other than what was paid less what was taken, once
            (chain([entry(1, [(dozen, 100)]), entry(1, [(dozen, 100)], balance=1), entry(30, [(dozen, 100)])]), 1),
        ]
        for ledger, mis_settled in cases:
            with self.subTest(ledger=ledger):
                self.assertEqual(settlement.check(ledger, 10000).mis_settled, mis_settled)

    def test_the_kept_shares_of_the_spins_that_staked(self):
        ledger = chain([entry(17, [(("dozen", 2), 500)]), entry(0, []), entry(0, [(("dozen", 2), 300)])])
        found = settlement.check(ledger, 10000)
        self.assertEqual(found.staked, 2)
        self.assertEqual(found.kept, settlement.kept_share(500, 1500) + settlement.ONE)
        self.assertEqual(found.kept, -settlement.ONE)          # -2 and 1, in units of 1 / ONE
        self.assertEqual(found.kept_squares, 5 * settlement.ONE ** 2)

    def test_a_real_table_settles_every_spin_by_the_rules(self):
        from quorvex_tools.lab import runner
        with runner.LabHost(MODULE_DIR) as host:
            for prog in ("Fibonacci", "Scaled Progression C"):
                for kind in ("DC", "Sections"):
                    settings = dataclasses.replace(run_settings.DEFAULTS, prog=prog, type=kind)
                    for seed in range(20):
                        result = host.play(settings, seed)
                        with self.subTest(prog=prog, kind=kind, seed=seed):
                            self.assertEqual(result.mis_settled, 0)
                            self.assertGreater(result.staked_spins, 0)


if __name__ == "__main__":
    unittest.main()


class WholeStudy(unittest.TestCase):
    """Shards of a study whose wheel keeps far more than its edge (their
    spins' shares set as a rigged wheel leaves them): each shard exits 0,
    leaving the figure to the merge, which judges the whole and exits 1."""

    def setUp(self):
        self.dir = temporary_folder(self, "lab-whole-")

    def test_the_merge_judges_what_the_shards_leave_to_it(self):
        paths = [os.path.join(self.dir, "part-%d.json" % k) for k in (1, 2)]
        for k, path in enumerate(paths, start=1):
            proc = lab("--runs", 400, "--shard", "%d/2" % k, "--json", path)
            self.assertEqual(proc.returncode, 0, proc.stderr)
            with open(path, encoding="utf-8") as f:
                document = json.load(f)
            self.assertIsNone(document["summary"]["loss_per_unit"]["verdict"])      # not a shard's to judge
            for t in document["part"]["tallies"]:
                # every spin keeps 40% of its stake, with no spread: far from 1/37
                t["kept_share_sum"] = round(0.4 * settlement.ONE) * t["staked_spins"]
                t["kept_share_square_sum"] = round(0.4 * settlement.ONE) ** 2 * t["staked_spins"]
            with open(path, "w", encoding="utf-8") as f:
                json.dump(document, f)
        proc = subprocess.run(lab_support.tool_command("merge") + paths, capture_output=True, text=True,
                              env=lab_support.environment())
        self.assertEqual(proc.returncode, 1, proc.stderr)
        self.assertEqual(proc.stderr.count("\n"), 1)
        self.assertIn("beyond the wheel's edge of 2.70% (1 of 37 pockets) with 99.9% confidence", proc.stderr)
