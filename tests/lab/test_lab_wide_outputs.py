"""A wide sweep's outputs stay readable: the terminal's table and its list
of tied rows are cut short, saying how many rows are left out and where
they are; the page carries the full figures of the top row only, and its
heat map is one map, small maps or none, by how many cells can be read."""
import dataclasses
import json
import re
import unittest

from quorvex_tools import engine_contract, run_settings
from quorvex_tools.lab import answer, html_report, sweep, text_summary
from quorvex_tools.lab import summary as summaries
from quorvex_tools.lab.rows import Row

from tests.browser import wide_sweep_page  # the made-up 1 000-row sweep the page's test opens

SWEPT = wide_sweep_page.SWEPT


def wide():
    found, ranking, told = wide_sweep_page.rows()
    return found, ranking, told


def table_rows(lines):
    """The lines of the sweep's own table: after its headings, up to the first blank line or the one
    that says how many rows it left out."""
    start = lines.index("") + 1
    end = next(k for k in range(start + 1, len(lines))
               if not lines[k] or lines[k].startswith(("... and", "on every row", "left out")))
    return lines[start + 1:end]


def settings_cells(row):
    return [sweep.value_text(field, getattr(row.settings, field)) for field in SWEPT]


WHERE = text_summary.on_the_terminal


class TerminalTable(unittest.TestCase):
    def test_a_wide_table_shows_its_head_and_says_where_the_rest_are(self):
        found, ranking, told = wide()
        lines = text_summary.sweep_table(found, SWEPT, 1, wide_sweep_page.RUNS, ranking=ranking,
                                         where=WHERE).splitlines()
        shown = table_rows(lines)
        head = sorted(found, key=lambda row: row.rank.position)[:text_summary.TABLE_HEAD]
        self.assertEqual(len(shown), len(head))
        for line, row in zip(shown, head):
            self.assertEqual(re.split(" {2,}", line)[:len(SWEPT)], settings_cells(row), line)
        labels = [row.label(SWEPT) for row in head]
        tied_left = len([label for label in told["tied"] if label not in labels])
        self.assertEqual(lines[lines.index(shown[-1]) + 1],
                         "... and %d more rows (%d of them tied with the top one): see --json's combinations, or --report"
                         % (1000 - len(head), tied_left))
        # the long list of ties names as many as fit in a short line, and where the rest are
        self.assertTrue(lines[1].startswith("no single pick: 41 rows cannot be told apart (%s; and 40 more: see --json's "
                                            "ranking.tied, or --report): each is " % ranking.tied[0]), lines[1])
        # the rows replayed on fresh seeds, the top one and its ties, cut short as the table is
        replayed = lines.index("confirmed on 40 fresh seeds 41..80, none of the study's: the figures to expect are the "
                               "top row's, the row chosen before the replay")
        # the top row, then the line that says picking among the others is optimistic again, then the others
        confirmed = lines[replayed + 2:replayed + 3] + lines[replayed + 4:replayed + 3 + text_summary.TABLE_HEAD]
        self.assertTrue(lines[replayed + 3].startswith("the 40 row(s) tied with it, replayed on the same seeds"))
        self.assertEqual([line.split("  ")[0] for line in confirmed], told["labels"][:text_summary.TABLE_HEAD])
        self.assertEqual(lines[replayed + 3 + text_summary.TABLE_HEAD],
                         "... and 16 more rows replayed: see --json's ranking.confirm, or --report")
        self.assertLess(len(lines), 90)

    def test_where_the_cut_falls(self):
        found, ranking, told = wide()
        by_rank = sorted(found, key=lambda row: row.rank.position)
        cases = [(text_summary.TABLE_ROWS, text_summary.TABLE_ROWS, None),     # rows, shown, left-out line
                 (text_summary.TABLE_ROWS + 1, text_summary.TABLE_HEAD, 6), (1, 1, None)]
        for count, shown, left in cases:
            with self.subTest(rows=count):
                rows = by_rank[:count]
                lines = text_summary.sweep_table(rows, SWEPT, 1, 40).splitlines()
                self.assertEqual(len(table_rows(lines)), shown)
                cut = [line for line in lines if line.startswith("... and")]
                self.assertEqual(cut, [] if left is None else
                                 ["... and %d more rows (%d of them tied with the top one): see --json's "
                                  "combinations, or --report" % (left, left)])

    def test_the_tied_list(self):
        short = ["window %d" % k for k in range(1, 41)]
        long = ["prog Scaled Progression %s, window %d, goal 5, max loss 50" % (p, w) for p in "AB" for w in (1, 2)]
        cases = [  # the labels, the text
            (short[:1], "window 1"),
            (short[:7], "window 1; window 2; window 3; window 4; window 5; window 6; window 7"),
            (short[:8], "window 1; window 2; window 3; window 4; window 5; and 3 more: WHERE tied"),
            (short, "window 1; window 2; window 3; window 4; window 5; and 35 more: WHERE tied"),
            # long labels: as many as fit in a short line, at least one
            (long[:1], long[0]),
            (long[:3], long[0] + "; and 2 more: WHERE tied"),
        ]
        for labels, text in cases:
            with self.subTest(labels=len(labels), long=labels is not short):
                self.assertEqual(answer.named(labels, "tied", "WHERE {}".format), text)


def row_of(settings, won, runs=12):
    played = wide_sweep_page.runs(settings, won)[:runs]
    return Row(0, settings, summaries.summarize(settings, played), runs=played)


def grid(values):
    """A row per combination of `values` ({field: [values]}), each with a different share of "Won"."""
    rows = []
    fields = list(values)

    def walk(settings, rest):
        if not rest:
            rows.append(row_of(settings, len(rows) % 13))
            return
        for value in values[rest[0]]:
            walk(dataclasses.replace(settings, **{rest[0]: value}), rest[1:])
    walk(run_settings.DEFAULTS, fields)
    return rows, fields


class HeatMapLayout(unittest.TestCase):
    def test_one_map_small_maps_or_none(self):
        progs = list(engine_contract.PROGRESSIONS)
        cases = [  # the swept values, the layout, the maps, the small maps' axes
            ({"prog": progs, "goal": [5, 10, 20]}, "single", None, None),
            ({"window": list(range(1, 17)), "goal": list(range(5, 105, 5))}, "single", None, None),
            ({"window": list(range(1, 18))}, "none", None, None),
            ({"prog": progs, "window": list(range(1, 11)), "goal": [5, 10, 20, 40, 60, 80]}, "small", 4,
             ("window", "goal")),
            ({"prog": progs, "window": list(range(1, 11)), "goal": [5, 10, 20, 40, 60],
              "max_loss": [20, 30, 40, 50, 60]}, "small", 20, ("window", "goal")),
            ({"window": list(range(1, 11)), "goal": list(range(5, 130, 5))}, "none", None, None),
        ]
        for values, layout, maps, axes in cases:
            with self.subTest(values={k: len(v) for k, v in values.items()}):
                rows, fields = grid(values)
                h = html_report.heat_map(rows, fields)
                self.assertEqual(h["layout"], layout)
                if layout == "none":
                    self.assertIn("too many to read", h["why"])
                    self.assertIn("the table sorts and filters the %d combinations" % len(rows), h["why"])
                    continue
                cells = h["cells"] if layout == "single" else [c for m in h["maps"] for c in m["cells"]]
                self.assertEqual(len(cells), len(rows))
                if layout == "small":
                    self.assertEqual(len(h["maps"]), maps)
                    self.assertEqual((h["across"], h["down"]), tuple(f.replace("_", " ") for f in axes))
                    self.assertEqual(h["xs"], [str(v) for v in values[axes[0]]])
                    self.assertEqual(h["ys"], [str(v) for v in values[axes[1]]])
                    # each small map holds one cell per pair of its two settings
                    for m in h["maps"]:
                        self.assertEqual(len(m["cells"]), len(values[axes[0]]) * len(values[axes[1]]))
                        self.assertEqual(len({(x, y) for x, y, _ in m["cells"]}), len(m["cells"]))


class WidePageData(unittest.TestCase):
    def test_only_the_top_row_carries_its_charts(self):
        found, ranking, told = wide()
        data = html_report.page_data(found, SWEPT, 40, False, ranking=ranking)
        combinations = data["combinations"]
        self.assertEqual([c["label"] for c in combinations], told["labels"])
        self.assertEqual([c["label"] for c in combinations if c["risk"]["top"]], told["labels"][:1])
        self.assertEqual([c["label"] for c in combinations if c["risk"]["tied"]], told["tied"])
        self.assertEqual([c["label"] for c in combinations if c["risk"]["frontier"]], told["frontier"])
        charts = ("bands", "paths", "histogram")
        self.assertTrue(all(key in combinations[0] for key in charts))
        self.assertFalse([c["label"] for c in combinations[1:] if any(key in c for key in charts)])
        self.assertEqual(data["ranking"]["frontier"], told["frontier"])
        self.assertEqual(data["ranking"]["answer"], told["answer"])
        second = data["table"]["rows"][1]
        self.assertEqual((second["cells"][:4], second["keys"][:4]), (["Fibonacci", "8", "5", "60"], [0, 8, 5, 60]))
        # about 1 kB a row
        self.assertLess(len(json.dumps(data)), 1_500_000)

    def test_the_mean_gain_interval_over_every_run_when_the_summary_has_it(self):
        settings = run_settings.DEFAULTS
        row = row_of(settings, 9, runs=40)
        row = dataclasses.replace(row, runs=row.runs[:20])          # a sample kept of the 40 runs

        def with_gain(**interval):
            return dataclasses.replace(row, summary=dataclasses.replace(
                row.summary, final_gain=dataclasses.replace(row.summary.final_gain, **interval)))

        without = with_gain(low=None, high=None)
        own = html_report.risk_point(without, row.runs)["mean"]
        self.assertEqual(own[1], round(sum(r.final_balance - 100 for r in row.runs) / 20, 2))
        self.assertEqual(html_report.risk_point(with_gain(low=-3.5, high=1.25), row.runs)["mean"],
                         [-3.5, row.summary.mean_gain, 1.25])


if __name__ == "__main__":
    unittest.main()
