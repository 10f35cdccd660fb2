"""The lab's terminal summary: the wheel's edge beside what was kept of
every unit staked, the table's money beside the engine's where they part,
a batch with no finished run, the sizing model's sentence, and a sweep's
ranked table with its ties, its best row and its race."""
import dataclasses
import unittest

from tests.support.lab_records import loss, shares, summary, sweep_rows
from tests.support.lab_text import cell, line_with, lines_of

from quorvex_tools import run_settings
from quorvex_tools.lab import columns, text_summary
from quorvex_tools.lab.ranking_record import Race, Ranking
from quorvex_tools.lab.rows import Row
from quorvex_tools.lab.summary_record import SizingModel


class Single(unittest.TestCase):
    settings = run_settings.DEFAULTS

    def text(self, s):
        return lines_of(text_summary.single(Row(0, self.settings, s)))

    def test_the_lines_that_matter(self):
        kept = ("the wheel kept    2.71% [2.60%, 2.82%] of every unit staked (its edge is 2.70%: 1 of 37 pockets)")
        trade = " " * 18 + columns.TRADE
        cases = [
            # (name, summary, lines that must be there, texts that must not)
            ("a single batch", summary(),
             ['expect on fresh seeds: 75.40% chance of "Won" [72.64%, 77.97%], mean gain -0.73 (95% intervals)',
              "it does not beat the wheel: the table kept 2.71% [2.60%, 2.82%] of every unit staked (the wheel's "
              "edge: 2.70%)",
              "seeds 7..1006", kept, trade, "staked per run    mean 123.40, 123400.00 in all",
              "balances          the engine's and the table's agree in every run",
              "sizing model      75.83% chance of the goal"],
             ["table's gain", "by the money the table's ledger left", "FAULT", "no run finished"]),
            ("parted balances", summary(parted=40, refused=25, unclosed=15,
                                        table={"Won": 700, "Ahead": 30, "Tied": 4, "Lost": 266},
                                        lpu=loss(0.0402, 0.0350, 0.0455, "explained", 6.1, 25, 15)),
             ["by the engine's balance:",
              "by the money the table's ledger left (the balances parted in 40 run(s)):",
              "Ahead          30   3.00%  [2.11%, 4.25%]",
              "table's gain      mean -0.20  median 10.00  5th pct -46.00  95th pct 15.00  worst -50.00  best 15.00",
              "the wheel kept    4.02% [3.50%, 4.55%] of every unit staked (its edge is 2.70%: 1 of 37 pockets)",
              " " * 18 + "more than the edge because of the 25 run(s) with refused windows and 15 with unclosed "
              "bets: stakes the table did not settle as the wheel settles them",
              "balances          40 run(s) parted from the table's by design"],
             ["FAULT", "agree in every run"]),
            ("unclosed bets only", summary(parted=3, unclosed=3, lpu=loss(0.03, 0.02, 0.04, "explained", 1.0, 0, 3)),
             [" " * 18 + "more than the edge because of the 3 with unclosed bets: stakes the table did not "
              "settle as the wheel settles them"],
             ["refused windows:"]),
            ("a fault", summary(lpu=loss(0.0391, 0.0360, 0.0422, "fault", -7.44)),
             ["the wheel kept    FAULT: 3.91% [3.60%, 4.22%] of every unit staked, beyond the wheel's edge of "
              "2.70% (1 of 37 pockets) with 99.9% confidence over the study's 1 row(s)",
              " " * 18 + "with no refused window or unclosed bet to explain it: the wheel's results or the stakes "
              "counted do not follow the game"],
             [columns.TRADE]),
            # the trade-off is said only of a row that makes it: won more often than not, for a goal below its loss limit
            ("won less often than not", summary(outcomes={"Won": 387, "Lost": 613, "Tied": 0, "Table Limit": 0}),
             [kept], [columns.TRADE]),
            ("nothing staked", summary(lpu=None), ["the wheel kept    nothing was staked"], ["of every unit staked"]),
            ("a spin limit", summary(outcomes={"Won": 5, "Lost": 3, "Tied": 0, "Table Limit": 0, "Spin Limit": 2}),
             ["Spin Limit      2  20.00%  [5.67%, 50.98%]"], []),
            ("no run finished, stopped", summary(outcomes={"Won": 0, "Lost": 0, "Tied": 0, "Table Limit": 0}),
             ["0 runs of " + text_summary.settings_line(self.settings),
              "no run finished: the batch was stopped before the first one ended",
              "sizing model      75.83% chance of the goal"],
             ["[0.00%, 0.00%]", "agree in every run", "seeds", "errors", "the wheel kept"]),
            ("no run finished, errors", summary(outcomes={"Won": 0, "Lost": 0, "Tied": 0, "Table Limit": 0},
                                                errors=6),
             ["no run finished: every one of the 6 ended with an error (below)",
              "errors            6 run(s) ended with an error, counted in no outcome; the first (seed 7): "
              "TableError: no chip"],
             ["[0.00%, 0.00%]", "agree in every run", "final gain"]),
        ]
        for name, s, wanted, unwanted in cases:
            with self.subTest(name):
                lines = self.text(s)
                for line in wanted:
                    self.assertIn(line, lines)
                text = "\n".join(lines)
                for part in unwanted:
                    self.assertNotIn(part, text)

    def test_the_model_reads_as_a_sentence(self):
        cases = [
            ({"chance": 0.7583}, "75.83% chance of the goal"),
            ({"chance": 0.0}, "0.00% chance of the goal"),
            ({"none": "too many balances to follow: the goal is too many base units"},
             "no figure: too many balances to follow (the goal is too many base units)"),
            ({"none": "the sizing helper is not built (No module named '_quorvex_sizing')"},
             "no figure: the sizing helper is not built (No module named '_quorvex_sizing')"),
            (None, "not worked out"),
        ]
        for model, sentence in cases:
            with self.subTest(model=model):
                lines = self.text(summary(model=SizingModel.from_json(model)))
                self.assertEqual(line_with(lines, "sizing model"), "sizing model      " + sentence)
                self.assertEqual(lines[-1], " " * 18 + "(%s)" % text_summary.MODEL_LABEL)


class Sweep(unittest.TestCase):
    def text(self, rows, **kw):
        return lines_of(text_summary.sweep_table(rows, ["window"], 7, 100, **kw))

    def test_ties_are_marked_and_no_best_named(self):
        rows = sweep_rows([(6, 77, 0.0, 0.0, 0.0, False), (3, 75, -0.02, -0.041, 0.001, True),
                           (9, 74, -0.03, -0.062, 0.002, True), (4, 60, -0.17, -0.22, -0.12, False)])
        lines = self.text(rows)
        self.assertTrue(lines[0].endswith(', ranked by the chance of "Won"'), lines[0])
        at = lines.index(line_with(lines, "window "))
        self.assertEqual([line.split()[0] for line in lines[at + 1:at + 5]], ["6", "3", "9", "4"])      # the rank's order
        cases = [("6 ", "", "top"), ("3 ", "=", "-2.00% [-4.10%, +0.10%]"),
                 ("9 ", "=", "-3.00% [-6.20%, +0.20%]"), ("4 ", "", "-17.00% [-22.00%, -12.00%]")]
        for start, mark, difference in cases:
            with self.subTest(row=start):
                self.assertEqual(cell(lines, start, "tie"), mark)
                self.assertEqual(line_with(lines, start).split("  ")[-1].strip(), difference)
        # the answer first: the rows not told apart, and how far from the top one they may be
        self.assertEqual(lines[1], 'no single pick: 3 rows cannot be told apart (window 6; window 3; window 9): '
                                   'each is -6.20% to +0.20% from the top one\'s 77.00% chance of "Won"')
        self.assertFalse([line for line in lines if line.startswith(("best:", "pick"))])
        self.assertIn("vs top: the difference from the top row, paired on the shared seeds", lines)
        self.assertIn("=: not distinguishable from the top row (the interval of the difference includes 0)", lines)

    def test_a_clear_best_by_gain(self):
        rows = sweep_rows([(6, 70, 0.0, 0.0, 0.0, False), (3, 75, -0.53, -1.2, -0.14, False)], by="gain")
        lines = self.text(rows)
        self.assertTrue(lines[0].endswith(", ranked by the mean final gain"), lines[0])
        self.assertNotIn(" tie ", line_with(lines, "window "))          # no row ties: no column to mark one
        self.assertTrue(line_with(lines, "3 ").endswith("-0.53 [-1.20, -0.14]"))
        self.assertEqual(lines[1], "pick window 6: mean gain -1.00; every other row is worse with 95% confidence")
        self.assertFalse([line for line in lines if line.startswith("no single pick")])

    def test_the_ranking_given_is_the_one_told(self):
        rows = sweep_rows([(6, 70, 0.0, 0.0, 0.0, False), (3, 69, -0.01, -0.03, 0.01, True)])
        lines = self.text(rows, ranking=Ranking.from_json({"by": "won", "best": None,
                                                           "tied": ["window 6", "window 3"]}))
        self.assertEqual(lines[1], 'no single pick: no row can be told apart from the top one (window 6, 70.00% '
                                   'chance of "Won"); the other is -3.00% to +1.00% from it')

    def test_a_race(self):
        race = [Race(None, 100, None), Race(None, 100, None), Race(2, 40, None), Race(1, 20, None)]
        rows = sweep_rows([(6, 77, 0.0, 0.0, 0.0, False), (3, 75, -0.02, -0.04, 0.001, True),
                           (9, 50, -0.27, -0.3, -0.2, False), (4, 30, -0.47, -0.5, -0.4, False)], race=race)
        lines = self.text(rows, rounds=[{}, {}, {}])
        for start, runs, dropped in (("6 ", "100", "-"), ("9 ", "40", "round 2"),
                                     ("4 ", "20", "round 1")):
            with self.subTest(row=start):
                self.assertEqual(cell(lines, start, "runs"), runs)
                self.assertEqual(cell(lines, start, "dropped"), dropped)
        self.assertIn("race: 3 round(s); 260 runs played against 400 for the full sweep (65.00%)", lines)
        self.assertTrue([line for line in lines if line.startswith("dropped: the round after which")])

    def test_parted_faults_and_models_in_a_sweep(self):
        rows = sweep_rows([(6, 77, 0.0, 0.0, 0.0, False), (3, 60, -0.17, -0.2, -0.1, False)], parted=4,
                          refused=4, table={"Won": 40, "Ahead": 10, "Tied": 0, "Lost": 50},
                          model=SizingModel(why_none="too many balances to follow: the goal is too many base units"))
        rows[0] = dataclasses.replace(rows[0], summary=dataclasses.replace(
            rows[0].summary, loss_per_unit=loss(0.05, 0.045, 0.055, "fault", 9.0)))
        lines = self.text(rows)
        self.assertEqual(cell(lines, "3 ", "table Won"), "40.00%")
        self.assertEqual(cell(lines, "3 ", "table gain"), "-0.20")
        self.assertEqual(cell(lines, "3 ", "kept, 95% interval"), "5.00% [4.50%, 5.50%]!")
        self.assertEqual(cell(lines, "6 ", "kept, 95% interval"), "2.71% [2.60%, 2.82%]")
        self.assertEqual(cell(lines, "6 ", "model"), "-")
        self.assertIn("FAULT: window 3: 5.00% [4.50%, 5.50%] of every unit staked, beyond the wheel's edge of "
                      "2.70% (1 of 37 pockets) with 99.9% confidence over the study's 2 row(s) with no refused "
                      "window or unclosed bet to explain it: the wheel's results or the stakes counted do not "
                      "follow the game", lines)
        self.assertTrue(line_with(lines, "model: ").endswith(
            "; -: no figure: too many balances to follow (the goal is too many base units)"))
        self.assertIn("table Won, table gain: by the money the table's ledger left, where the balances parted",
                      lines)

    def test_columns_only_where_they_say_something(self):
        rows = sweep_rows([(6, 77, 0.0, 0.0, 0.0, False), (3, 60, -0.17, -0.2, -0.1, False)])
        header = line_with(self.text(rows), "window ")
        for heading in ("table Won", "dropped", "Spin Limit"):
            self.assertNotIn(heading, header)
        rows[0] = dataclasses.replace(rows[0], summary=dataclasses.replace(rows[0].summary, outcomes=shares(
            {"Won": 60, "Lost": 30, "Tied": 0, "Table Limit": 0, "Spin Limit": 10})))
        lines = self.text(rows)
        self.assertEqual(cell(lines, "3 ", "Spin Limit"), "10.00%")
        self.assertEqual(cell(lines, "6 ", "Spin Limit"), "-")


if __name__ == "__main__":
    unittest.main()
