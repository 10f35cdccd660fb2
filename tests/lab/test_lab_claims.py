"""Whether any row beats the wheel's edge with corrected confidence, its
error simulated on rows whose truth is the edge; and the top row and its
ties replayed on fresh seeds (--confirm)."""
import dataclasses
import math
import os
import random
import unittest

from tests.support import lab_records
from tests.support.folders import temporary_folder
from tests.support.lab_support import lab, lab_json

from quorvex_tools import run_settings
from quorvex_tools.lab import claims, summary, tally
from quorvex_tools.lab.rows import Row
from tests.lab.test_lab_race_error import binomial_upper

EDGE = 1 / 37
START = 10000


def row(window, kept, ended=2000):
    return Row(window, dataclasses.replace(run_settings.DEFAULTS, window=window),
               lab_records.summary_with(loss_per_unit=kept, ended=ended))


class Wheel(unittest.TestCase):
    def test_the_error_of_the_claim_on_rows_whose_truth_is_the_edge(self):
        """Rows that stake one unit on a dozen at each of ten spins, the
        wheel paying 3 for 1 on 12 of 37 pockets: each keeps exactly 1/37 of
        every unit in truth. A study of 20 such rows may name one below the
        edge at most 5% of the time; a row paid 3.3 for 1 (it keeps -7.0%)
        is named in nearly every study."""
        rng = random.Random(11)

        def flat_row(window, pays):
            t = tally.Tally()
            t.ended = t.runs = 1000
            stake, spins = 100, 10
            left = t.ended
            for wins in range(spins + 1):     # how many runs won `wins` of their spins (a multinomial draw)
                rest = 1 - sum(dozen_wins(spins, k) for k in range(wins))
                runs = left if wins == spins else rng.binomialvariate(left, min(1.0, dozen_wins(spins, wins) / rest))
                left -= runs
                staked = stake * spins
                table = START - staked + round(pays * stake) * wins
                t.staked_sum += runs * staked
                t.staked_square_sum += runs * staked * staked
                t.table_sum += runs * table
                t.table_square_sum += runs * table * table
                t.table_staked_sum += runs * table * staked
            return row(window, summary.loss_per_unit(t, START), ended=t.ended)

        studies = 600
        named_fair = named_rigged = 0
        for _ in range(studies):
            fair = [flat_row(w, 3) for w in range(1, 21)]
            named_fair += bool(claims.below_edge(fair, ["window"])[1])
            rigged = fair[:19] + [flat_row(20, 3.3)]
            named_rigged += "window 20" in [b.label for b in claims.below_edge(rigged, ["window"])[1]]
        print("wheel's edge, 20 fair rows: one named below it in %d of %d studies; a row paid 3.3 for 1 named "
              "in %d" % (named_fair, studies, named_rigged))
        self.assertLessEqual(named_fair, binomial_upper(studies, 0.05, 0.01))
        self.assertGreaterEqual(named_rigged, studies * 0.98)


def dozen_wins(n, k, p=12 / 37):
    """The chance that a dozen wins k of n spins."""
    return math.comb(n, k) * p ** k * (1 - p) ** (n - k)


class Confirm(unittest.TestCase):
    def setUp(self):
        self.dir = temporary_folder(self, "lab-confirm-")

    def test_the_top_row_and_its_ties_on_fresh_seeds(self):
        flags = ["--runs", 120, "--seed", 40, "--window", "2,4,6", "--goal", "5,40", "--jobs", 4]
        document = lab_json(os.path.join(self.dir, "confirmed.json"), "--confirm", 60, *flags)
        confirm = document["ranking"]["confirm"]
        self.assertEqual(confirm["seeds"], [160, 219])          # the 60 seeds after the study's 40..159
        labels = [c["label"] for c in confirm["rows"]]
        self.assertEqual(labels, document["ranking"]["tied"] or [document["ranking"]["best"]])
        self.assertTrue(document["ranking"]["verdicts"][1].startswith("on 60 fresh seeds %s won " % labels[0]))
        # each replayed row is that combination played alone on those seeds
        top = next(c for c in document["combinations"] if c["summary"]["rank"]["position"] == 1)
        alone = lab_json(os.path.join(self.dir, "alone.json"), "--runs", 60, "--seed", 160,
                         "--window", top["settings"]["window"], "--goal", top["settings"]["goal"])
        replay = confirm["rows"][0]["summary"]
        self.assertEqual((replay["first_seed"], replay["last_seed"]), (160, 219))
        for key in ("outcomes", "final_gain", "loss_per_unit", "runs"):
            self.assertEqual(replay[key], alone["summary"][key])
        # the text shows the fresh figures beside the study's
        proc = lab("--confirm", 60, *flags)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn("confirmed on 60 fresh seeds 160..219, none of the study's: the figures to expect",
                      proc.stdout)
        self.assertNotIn("looks better than it is", proc.stdout)
        self.assertIn("confirm: %d runs of %d row(s) on fresh seeds 160..219\n" % (60 * len(labels), len(labels)),
                      proc.stdout)
        plain = lab(*flags)
        self.assertIn("the best of 6 rows looks better than it is", plain.stdout.splitlines()[2])

    def test_refused_in_one_line(self):
        proc = lab("--runs", 10, "--confirm", 0, "--window", "2,4")
        self.assertEqual(proc.returncode, 2)
        self.assertEqual(proc.stderr.strip().count("\n"), 0)
        self.assertIn("--confirm", proc.stderr)


if __name__ == "__main__":
    unittest.main()
