"""The figures the report page's risk charts are drawn from: the mean and
the 5th percentile of the final gains with their 95% intervals, and the
rows in their rank's order with the top row and its ties marked."""
import dataclasses
import statistics
import unittest

from quorvex_tools import run_settings
from quorvex_tools.lab import html_report, summary
from quorvex_tools.lab.rows import Row

from tests.browser import ranked_sweep_page  # the hand-made ranked sweep the page's test opens


class Intervals(unittest.TestCase):
    def test_the_mean(self):
        cases = [[1, 2, 3, 4], [-5000, 1000, 1000, 1200, -4700], list(range(-300, 700, 7))]
        for values in cases:
            with self.subTest(values=values[:5]):
                low, mean, high = html_report.mean_interval(values)
                self.assertAlmostEqual(mean, statistics.fmean(values))
                half = 1.959963984540054 * statistics.stdev(values) / len(values) ** 0.5
                self.assertAlmostEqual(high - mean, half)
                self.assertAlmostEqual(mean - low, half)
        self.assertEqual(html_report.mean_interval([7]), [7, 7, 7])
        self.assertIsNone(html_report.mean_interval([]))

    def test_the_quantile(self):
        cases = [  # values, q, [low, quantile, high]
            (list(range(1, 101)), 0.05, [1, 5.95, 10]),         # ranks 5 -+ 4.27: 1 (at least the first) to 10
            (list(range(1, 1001)), 0.05, [36, 50.95, 64]),      # ranks 50 -+ 13.51: 36.49 down to 36, 63.51 up to 64
            (list(range(100, 0, -1)), 0.5, [40, 50.5, 60]),     # ranks 50 -+ 9.8; unsorted values are sorted first
            ([4], 0.05, [4, 4, 4]),
        ]
        for values, q, expected in cases:
            with self.subTest(n=len(values), q=q):
                self.assertEqual([round(v, 4) for v in html_report.quantile_interval(values, q)], expected)
        self.assertIsNone(html_report.quantile_interval([], 0.05))


class Histogram(unittest.TestCase):
    def test_of_every_run_from_the_tallys_counts(self):
        gains = [-5000, -4600, 1000, 1000, 1000, 1800, 0, 7200]
        counted = {}
        for g in gains:
            counted[g] = counted.get(g, 0) + 1
        self.assertEqual(html_report.histogram(counted), html_report.histogram(gains))
        self.assertEqual(html_report.histogram(gains)["runs"], len(gains))
        # the page's top row: its histogram from the balances of all its runs, not only the runs kept for it
        rows = ranked_sweep_page.rows()
        balances = {str(10000 + g): c for g, c in counted.items()}
        data = html_report.page_data(rows, ["window"], 40, False, balances=lambda index: balances)
        top = data["combinations"][0]
        self.assertEqual(top["histogram"], html_report.histogram(gains))
        self.assertGreater(top["histogram"]["edges"][-1] + top["histogram"]["step"], 72)      # the best gain, 72.00
        # every row's 5th percentile on the risk chart is that of all its runs too
        for c in data["combinations"]:
            self.assertAlmostEqual(c["risk"]["p5"][1], summary.percentile(sorted(gains), 0.05) / 100)
        first = next(row for row in rows if row.rank.is_top)
        self.assertEqual(top["bands_runs"], len([r for r in first.runs or () if r.error is None and r.path_cents]))


class RiskRows(unittest.TestCase):
    def test_rank_order_top_and_ties(self):
        rows = ranked_sweep_page.rows()
        data = html_report.page_data(rows, ["window"], 40, False, rounds=[{}, {}])
        got = [(c["label"], c["risk"]["top"], c["risk"]["tied"]) for c in data["combinations"]]
        self.assertEqual(got, [("window 6", True, False), ("window 3", False, True), ("window 9", False, True),
                               ("window 4", False, False)])
        for c in data["combinations"]:
            with self.subTest(row=c["label"]):
                won, mean, p5 = c["risk"]["won"], c["risk"]["mean"], c["risk"]["p5"]
                for low, value, high in (won, mean, p5):
                    self.assertLessEqual(low, value)
                    self.assertLessEqual(value, high)
                summary = next(row.summary for row in rows if row.label(["window"]) == c["label"])
                self.assertEqual(won[1], summary.share("Won"))
                self.assertEqual(mean[1], summary.mean_gain)
        # only the top row carries its summary: the table's cells come from the column model
        self.assertEqual([("summary" in c) for c in data["combinations"]], [True, False, False, False])
        self.assertEqual([r["cells"][0] for r in data["table"]["rows"]], ["6", "3", "9", "4"])
        self.assertEqual(data["ranking"]["rounds"], 2)
        self.assertTrue(data["ranking"]["answer"][0].startswith("no single pick: 3 rows cannot be told apart"))

    def test_no_rank_no_marks(self):
        settings = dataclasses.replace(run_settings.DEFAULTS, window=3)
        found = ranked_sweep_page.runs(20)
        rows = [Row(0, settings, html_report.summaries.summarize(settings, found, None), runs=found)]
        data = html_report.page_data(rows, ["window"], 40, False)
        self.assertIsNone(data["ranking"])
        self.assertEqual((data["combinations"][0]["risk"]["top"], data["combinations"][0]["risk"]["tied"]),
                         (False, False))


if __name__ == "__main__":
    unittest.main()
