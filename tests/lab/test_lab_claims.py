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
from quorvex_tools.lab import claims, settlement, summary, tally
from quorvex_tools.lab.rows import Row
from tests.support.binomial_limits import clopper_pearson_upper

EDGE = 1 / 37
START = 10000


def row(window, kept, ended=2000):
    return Row(window, dataclasses.replace(run_settings.DEFAULTS, window=window),
               lab_records.summary_with(loss_per_unit=kept, ended=ended))


class Wheel(unittest.TestCase):
    def test_the_error_of_the_claim_on_rows_whose_truth_is_the_edge(self):
        """Rows whose runs stake on a dozen, two dozens or a section of 13
        numbers at each of their spins, the wheel paying 36 for 1 on the
        numbers staked: each keeps exactly 1/37 of every stake in truth,
        from shares of very different shapes (a rare -1.77 among 1s, or a
        frequent -0.5). Few runs (100 of 10 spins) and many (2000): a study
        of 20 such rows may name one below the edge at most 5% of the
        time (its 99% Clopper-Pearson upper limit at most 5%); a row whose
        wheel favours the staked dozen (13 pockets of 37) is named in
        nearly every study of 2000 runs."""
        rng = random.Random(11)
        layouts = {  # pockets that win, return per unit staked on a win
            "dozen": (12, 3), "two dozens": (24, 1.5), "section": (13, 36 / 13)}

        def flat_row(window, layout, runs, spins=10, pockets=None):
            covered, pays = layouts[layout]
            covered = covered if pockets is None else pockets
            t = tally.Tally()
            t.ended = t.runs = runs
            staked = 1300 * spins
            wins = sum(rng.random() < covered / 37 for _ in range(runs * spins))
            win_share = settlement.kept_share(1300, round(1300 * pays))
            t.staked_spins = runs * spins
            t.kept_share_sum = wins * win_share + (runs * spins - wins) * settlement.ONE
            t.kept_share_square_sum = wins * win_share ** 2 + (runs * spins - wins) * settlement.ONE ** 2
            t.staked_sum = runs * staked
            t.table_sum = runs * START - (runs * staked - wins * round(1300 * pays))
            return row(window, summary.loss_per_unit(t, START, run_settings.DEFAULTS), ended=t.ended)

        studies = 300
        for runs in (100, 2000):
            named_fair = named_rigged = 0
            for _ in range(studies):
                fair = [flat_row(w, list(layouts)[w % 3], runs) for w in range(1, 21)]
                named_fair += bool(claims.below_edge(fair, ["window"])[1])
                if runs == 2000:
                    rigged = fair[:19] + [flat_row(20, "dozen", runs, pockets=13)]
                    named_rigged += "window 20" in [b.label for b in claims.below_edge(rigged, ["window"])[1]]
            print("wheel's edge, 20 fair rows of %d runs: one named below it in %d of %d studies; a row whose "
                  "wheel favours the dozen named in %d" % (runs, named_fair, studies, named_rigged))
            self.assertLessEqual(clopper_pearson_upper(named_fair, studies), 0.05)
            if runs == 2000:
                self.assertGreaterEqual(named_rigged, studies * 0.98)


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
        self.assertIn("confirmed on 60 fresh seeds 160..219, none of the study's: the figures to expect are the top "
                      "row's, the row chosen before the replay", proc.stdout)
        if len(labels) > 1:
            self.assertIn("the %d row(s) tied with it, replayed on the same seeds: picking the best of them is "
                          "optimistic again" % (len(labels) - 1), proc.stdout)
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
