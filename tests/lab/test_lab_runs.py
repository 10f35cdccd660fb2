"""The lab's runs: each is the play command's run of the same seed, the
results do not depend on the number of workers, sweeps share their seeds,
and the JSON and CSV hold what the runs did."""
import concurrent.futures
import csv
import json
import os
import subprocess
import unittest

from tests.support import lab_support
from tests.support.folders import temporary_folder
from tests.support.lab_support import lab, lab_json


import dataclasses  # noqa: E402

from quorvex_tools import run_settings  # noqa: E402
from quorvex_tools.lab import html_report, runner, summary, text_summary  # noqa: E402
from quorvex_tools.lab.summary_record import SizingModel  # noqa: E402
from quorvex_tools.lab.rows import Row  # noqa: E402
from quorvex_tools.lab.run_result import RunResult  # noqa: E402

PROGRESSIONS = ("Fibonacci", "Scaled Progression A", "Scaled Progression B", "Scaled Progression C")


class TempDir(unittest.TestCase):
    def setUp(self):
        self.dir = temporary_folder(self, "lab-test-")

    def path(self, name):
        return os.path.join(self.dir, name)


class SameAsPlay(TempDir):
    """Run i of seed S is `play.sh --seed S+i --no-live-stats`: outcome,
    final balance and the table's spins."""

    def compare(self, lab_flags, play_flags, first, runs):
        document = lab_json(self.path("lab.json"), "--json-runs", "--seed", first, "--runs", runs, *lab_flags)
        entries = document["combinations"] if "combinations" in document else [document]
        cases = []
        for entry in entries:
            s = entry["settings"]
            flags = ["--type", s["type"], "--prog", s["prog"], "--window", s["window"]] + list(play_flags)
            for run in entry["runs"]:
                cases.append((flags + ["--seed", run["seed"]], run))
        self.assertEqual(len(cases), len(entries) * runs)

        def play_one(case):
            flags, _ = case
            folder = temporary_folder(self, "lab-play-")
            return lab_support.play(folder, *flags)

        with concurrent.futures.ThreadPoolExecutor(6) as pool:
            played = list(pool.map(play_one, cases))
        outcomes = set()
        for (flags, run), (outcome, final_balance, spins) in zip(cases, played):
            with self.subTest(flags=" ".join(map(str, flags))):
                self.assertIsNone(run["error"])
                self.assertEqual((run["outcome"], run["final_balance"], run["spins"]),
                                 (outcome, final_balance, spins))
                outcomes.add(outcome)
        return outcomes

    def test_every_type_and_progression(self):
        # a goal that is often missed, so that both outcomes come up
        outcomes = self.compare(["--type", "all", "--prog", "all", "--window", "5", "--goal", "30",
                                 "--max-loss", "40"],
                                ["--goal", "30", "--max-loss", "40"], first=11, runs=3)
        self.assertEqual(outcomes, {"Won", "Lost"})

    def test_table_limit_and_refused_windows(self):
        self.compare(["--max-dozen", "4", "--goal", "40", "--base-unit", "0.5"],
                     ["--max-dozen", "4", "--goal", "40", "--base-unit", "0.5"], first=3, runs=3)
        self.compare(["--gate-miss", "0.2", "--close-miss", "0.3", "--goal", "5"],
                     ["--gate-miss", "0.2", "--close-miss", "0.3", "--goal", "5"], first=5, runs=3)


class Workers(TempDir):
    def test_results_do_not_depend_on_the_workers(self):
        flags = ["--runs", 120, "--seed", 40, "--type", "all", "--gate-miss", "0.05", "--close-miss", "0.05"]
        documents = [lab_json(self.path("jobs%d.json" % jobs), "--json-runs", "--jobs", jobs, *flags)
                     for jobs in (1, 3, 7)]
        self.assertEqual(documents[0], documents[1])
        self.assertEqual(documents[0], documents[2])
        seeds = [run["seed"] for run in documents[0]["combinations"][0]["runs"]]
        self.assertEqual(seeds, list(range(40, 160)))


class Sweeps(TempDir):
    def test_combinations_share_seeds_and_are_sorted(self):
        document = lab_json(self.path("sweep.json"), "--json-runs", "--runs", 40, "--seed", 3, "--window", "3,6",
                            "--goal", "5,20", "--jobs", 4)
        self.assertEqual(document["swept"], ["window", "goal"])
        combos = document["combinations"]
        self.assertEqual(sorted((c["settings"]["window"], c["settings"]["goal"]) for c in combos),
                         [(3, 5), (3, 20), (6, 5), (6, 20)])
        shares = [c["summary"]["outcomes"]["Won"]["share"] for c in combos]
        self.assertEqual(shares, sorted(shares, reverse=True))
        for c in combos:
            self.assertEqual([r["seed"] for r in c["runs"]], list(range(3, 43)))
        # a row of the sweep is the single batch of its settings
        one = combos[-1]["settings"]
        single = lab_json(self.path("single.json"), "--json-runs", "--runs", 40, "--seed", 3, "--window", one["window"],
                          "--goal", one["goal"])
        self.assertEqual(single["runs"], combos[-1]["runs"])
        # ... but for its place in the sweep's ranking
        row = dict(combos[-1]["summary"])
        self.assertEqual(row.pop("rank")["position"], 4)
        self.assertEqual(single["summary"], row)

    def test_seed_ranges_merge_into_the_whole(self):
        flags = ["--window", "3,6", "--gate-miss", "0.1", "--jobs", 3]
        whole = lab_json(self.path("whole.json"), "--seed", 20, "--runs", 30, *flags)
        parts = [self.path("part%d.json" % i) for i in range(3)]
        for path, (seed, runs) in zip(parts, ((20, 12), (32, 1), (33, 17))):
            lab_json(path, "--seed", seed, "--runs", runs, *flags)
        merged = self.path("merged.json")
        proc = subprocess.run(lab_support.tool_command("merge") + [
                               parts[2], parts[0], parts[1], "--json", merged],
                              capture_output=True, text=True, env=lab_support.environment(), timeout=120)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        with open(merged, encoding="utf-8") as f:
            self.assertEqual(json.load(f), whole)
        self.assertIn("each at seeds 20..49", proc.stdout)
        # a seed played twice is refused
        again = subprocess.run(lab_support.tool_command("merge") + [
                                parts[0], parts[0]], capture_output=True, text=True, timeout=120)
        self.assertEqual(again.returncode, 2)
        self.assertIn("more than one part", again.stderr)

    def test_the_terminal_names_the_best(self):
        proc = lab("--runs", 30, "--prog", "all", "--jobs", 2)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn("sweep of prog: 4 combinations, each at seeds 7..36", proc.stdout)
        prog = r"prog (Fibonacci|Scaled Progression [ABC])"
        # the answer first: a pick only when no other row is tied with it; otherwise the tied rows
        self.assertRegex(proc.stdout.splitlines()[1],
                         r'^(pick %s: [\d.]+%% chance of "Won"; every other row is worse with 95%% confidence|'
                         r'no single pick: [2-3] rows cannot be told apart \(%s(; %s)*\): each is [-+][\d.]+%% to '
                         r'[-+][\d.]+%% from the top one\'s [\d.]+%% chance of "Won"|'
                         r'no single pick: no row can be told apart from the top one \(%s, [\d.]+%% chance of '
                         r'"Won"\); the others are [-+][\d.]+%% to [-+][\d.]+%% from it)$' % (prog, prog, prog, prog))


class Files(TempDir):
    def test_json_and_csv(self):
        document = lab_json(self.path("runs.json"), "--json-runs", "--runs", 25, "--seed", 9,
                            "--csv", self.path("spins.csv"),
                            "--type", "Sections", "--jobs", 2)
        self.assertEqual(set(document), {"settings", "summary", "runs", "simulator"})
        self.assertEqual(document["simulator"], "native")
        self.assertEqual(document["settings"]["type"], "Sections")
        self.assertEqual((document["settings"]["seed"], document["settings"]["runs"]), (9, 25))
        runs = document["runs"]
        self.assertEqual(len(runs), 25)
        for run in runs:
            self.assertEqual(set(run), {"seed", "outcome", "final_balance", "table_balance", "spins", "staked",
                                        "max_stake", "error", "lowest_balance", "parted", "refused_windows",
                                        "unclosed_bets", "refused_chips", "below_floor", "mis_settled", "spin_sums"})
            self.assertEqual(run["mis_settled"], 0)
            # no window refused and no bet left open: the table's money is the engine's balance
            self.assertEqual(run["table_balance"], run["final_balance"])
        s = document["summary"]
        self.assertEqual(sum(o["runs"] for o in s["outcomes"].values()), 25)
        gains = sorted(round(r["final_balance"] - 100, 2) for r in runs)
        self.assertEqual((s["final_gain"]["worst"], s["final_gain"]["best"]), (gains[0], gains[-1]))
        self.assertEqual(s["largest_stake"], max(r["max_stake"] for r in runs))
        self.assertEqual(s["spins"]["longest"], max(r["spins"] for r in runs))
        self.assertIn("chance", s["model"])
        with open(self.path("spins.csv"), newline="", encoding="utf-8") as f:
            lines = list(csv.reader(f))
        self.assertEqual(lines[0], ["seed", "spin", "result", "stake", "payout", "balance", "table_balance"])
        by_seed = {}
        for line in lines[1:]:
            by_seed.setdefault(int(line[0]), []).append(line)
        for run in runs:
            spins = by_seed[run["seed"]]
            self.assertEqual([int(line[1]) for line in spins], list(range(1, run["spins"] + 1)))
            self.assertEqual(sum(round(float(line[3]) * 100) for line in spins), round(run["staked"] * 100))
            self.assertEqual(spins[-1][5], "%.2f" % run["final_balance"])
            self.assertEqual(spins[-1][6], "%.2f" % run["table_balance"])
            # the table's money moves by what came back less what was staked, spin by spin
            money = 10000
            for line in spins:
                money += round(float(line[4]) * 100) - round(float(line[3]) * 100)
                self.assertEqual(round(float(line[6]) * 100), money)

    def test_money_that_runs_out_at_the_table_ends_no_run_in_error(self):
        # With the whole balance at risk the table refuses chips the balance no longer covers,
        # as a real table does: every run ends by the engine's rules, the refusals counted.
        path = self.path("refused.json")
        proc = lab("--balance", 2, "--max-loss", 2, "--goal", 50, "--runs", 6, "--seed", 0, "--json", path,
                   "--json-runs")
        self.assertEqual(proc.returncode, 0, proc.stderr)
        with open(path, encoding="utf-8") as f:
            document = json.load(f)
        runs, s = document["runs"], document["summary"]
        self.assertEqual([r["error"] for r in runs], [None] * 6)
        self.assertEqual({r["outcome"] for r in runs}, {"Lost"})
        refused = [r for r in runs if r["refused_chips"]]
        self.assertTrue(refused)
        for r in refused:
            self.assertEqual(r["parted"], "design")
            self.assertNotEqual(r["table_balance"], r["final_balance"])
        self.assertEqual((s["errors"]["runs"], s["ended"]), (0, 6))
        self.assertEqual(s["parted"]["refused_chips"], len(refused))
        self.assertRegex(proc.stdout, r"(?m)^ +%d with refused chips: a chip that did not fit the table's balance "
                         r"placed nothing" % len(refused))
        self.assertRegex(proc.stdout, r"(?m)^errors +none$")

    def test_runs_below_their_loss_floor_are_counted_and_explained(self):
        path = self.path("below.json")
        proc = lab("--prog", "Scaled Progression A", "--window", 8, "--goal", 5, "--max-loss", 100,
                   "--runs", 300, "--seed", 800, "--json", path, "--json-runs")
        self.assertEqual(proc.returncode, 0, proc.stderr)
        with open(path, encoding="utf-8") as f:
            document = json.load(f)
        below = [round(0 - r["final_balance"], 2) for r in document["runs"] if r["final_balance"] < 0]
        self.assertTrue(below, "these seeds hold a run that passed its floor of 0")
        self.assertEqual(sorted(below), sorted(r["below_floor"] for r in document["runs"] if r["below_floor"]))
        self.assertEqual(document["summary"]["below_floor"], {"runs": len(below), "most": max(below)})
        self.assertIn("below the floor   %d run(s) ended below the loss floor, by up to %.2f: the engine tests "
                      "the stake due before the scan chooses the cycle's groups" % (len(below), max(below)),
                      proc.stdout)

    def test_runs_that_end_with_an_error(self):
        # a run's own failure is counted apart from the outcomes, with the first error
        calls = []

        def strategy(quorvex, *arguments):
            calls.append(arguments)
            if len(calls) % 2:
                raise RuntimeError("the engine failed at call %d" % len(calls))
            return quorvex.Quorvex_Strategy(*arguments)
        settings = dataclasses.replace(run_settings.DEFAULTS, goal=5, window=5)
        with runner.LabHost(lab_support.MODULE_DIR, strategy=strategy) as host:
            results = [host.play(settings, seed) for seed in range(10, 14)]
        failed = [r for r in results if r.error]
        self.assertEqual([r.seed for r in failed], [10, 12])
        for r in failed:
            self.assertIsNone(r.outcome)
            self.assertIsNone(r.final_balance)
        self.assertEqual(failed[0].error, "RuntimeError: the engine failed at call 1")
        s = summary.summarize(settings, results)
        self.assertEqual(s.errors, summary.Errors(runs=2, first=failed[0].error, first_seed=10))
        self.assertEqual((sum(o.runs for o in s.outcomes.values()), s.ended), (2, 2))
        self.assertRegex(text_summary.single(Row(0, settings, s)),
                         r"(?m)^errors +2 run\(s\) ended with an error, counted in no outcome; "
                         r"the first \(seed 10\): RuntimeError")

    def test_balances_parted_by_design(self):
        path, spins = self.path("parted.json"), self.path("parted.csv")
        proc = lab("--gate-miss", "0.2", "--close-miss", "0.3", "--goal", "5", "--runs", 10, "--json", path,
                   "--json-runs",
                   "--csv", spins)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        with open(path, encoding="utf-8") as f:
            document = json.load(f)
        parted = document["summary"]["parted"]
        # the JSON and the CSV give the engine's balance and the table's money, apart where they parted
        with open(spins, newline="", encoding="utf-8") as f:
            last = {}
            for line in csv.DictReader(f):
                last[int(line["seed"])] = line
        for run in document["runs"]:
            with self.subTest(seed=run["seed"]):
                self.assertEqual(run["parted"] is None, run["table_balance"] == run["final_balance"])
                after_last_spin = float(last[run["seed"]]["table_balance"])
                if run["parted"] is None:
                    self.assertEqual(after_last_spin, run["table_balance"])
                else:
                    # chips of a bet left unclosed are on the layout, out of the table's money
                    self.assertGreaterEqual(after_last_spin, run["table_balance"])
        self.assertGreater(parted["runs"], 0)
        self.assertEqual((parted["by_design"], parted["disagree"]), (parted["runs"], 0))
        self.assertGreater(parted["refused_windows"] + parted["unclosed_bets"], 0)
        self.assertIn("parted from the table's by design", proc.stdout)
        # the table's outcomes under the engine's, and its gains
        self.assertIn("by the money the table's ledger left (the balances parted in %d run(s)):" % parted["runs"],
                      proc.stdout)
        self.assertRegex(proc.stdout, r"(?m)^table's gain +mean -?\d+\.\d\d  median")


class Figures(unittest.TestCase):
    def test_percentiles_intervals_and_bins(self):
        self.assertEqual(summary.percentile([1, 2, 3, 4], 0.5), 2.5)
        self.assertEqual(summary.percentile([5], 0.05), 5)
        self.assertEqual(summary.percentile([0, 10], 0.05), 0.5)
        low, high = summary.wilson(0, 10)
        self.assertEqual(low, 0.0)
        self.assertAlmostEqual(high, 0.2775, places=4)
        self.assertEqual(summary.wilson(0, 0), (0.0, 0.0))
        cases = [(100, 30, 5), (3.0, 30, 0.1), (0.05, 30, 0.01), (5000, 30, 200)]
        for span, bins, step in cases:
            with self.subTest(span=span):
                self.assertEqual(html_report.round_step(span, bins), step)
        h = html_report.histogram([-5000, -4990, 0, 1000, 1050])
        self.assertEqual(sum(h["counts"]), 5)
        self.assertEqual(h["step"], 5)
        self.assertEqual(h["edges"][0], -50.0)
        bands = html_report.bands([[100, 200], [100, 50, 10]])
        self.assertEqual(bands["0.5"], [1.0, 1.25, 1.05])


class HeatMapGrid(unittest.TestCase):
    """The heat map's axes follow the values' own order, not the rows'
    best-first order, and each cell is its combination's share of "Won"."""

    def test_axes_in_natural_order(self):
        progs = ("Scaled Progression B", "Fibonacci", "Scaled Progression C", "Scaled Progression A")
        goals = (20, 5, 10)
        rows = []
        for k, (prog, goal) in enumerate((p, g) for p in progs for g in goals):
            settings = dataclasses.replace(run_settings.DEFAULTS, prog=prog, goal=goal)
            outcomes = ["Won"] * k + ["Lost"] * (12 - k)          # a different share for every cell
            runs = TerminalColumns.batch(outcomes)
            rows.append(Row(k, settings, summary.summarize(settings, runs), runs=runs))
        rows = lab_support.best_first(rows)
        grid = html_report.heat_map(rows, ["prog", "goal"])
        self.assertEqual(grid["xs"], list(PROGRESSIONS))
        self.assertEqual(grid["ys"], ["goal 5", "goal 10", "goal 20"])
        self.assertEqual((grid["across"], grid["down"]), ("prog", "goal"))
        cells = {(x, y): share for x, y, share in grid["cells"]}
        self.assertEqual(len(cells), 12)
        # Scaled Progression C with goal 5 was the 8th combination made: 7 of 12 won
        self.assertEqual(cells[("Scaled Progression C", "goal 5")], round(100 * 7 / 12, 2))
        self.assertIsNone(html_report.heat_map(rows[:1], []))


class TerminalColumns(unittest.TestCase):
    """Every right-aligned figure of the terminal's tables ends under the
    end of its column's heading, whatever the width of the share (0.00% to
    100.00%)."""

    @staticmethod
    def batch(outcomes):
        return [RunResult(seed, outcome=name, final_balance=110 if name == "Won" else 50,
                                 spins=20, lowest_cents=9000, max_stake_cents=300)
                for seed, name in enumerate(outcomes, start=7)]

    def assertColumns(self, header, rows, headings):
        for heading in headings:
            end = header.index(heading) + len(heading)
            for row in rows:
                with self.subTest(heading=heading, row=row):
                    self.assertNotEqual(row[end - 1], " ")
                    self.assertTrue(end == len(row) or row[end] == " ")

    def assertLeftColumns(self, header, rows, headings):
        for heading in headings:
            start = header.index(heading)
            for row in rows:
                with self.subTest(heading=heading, row=row):
                    self.assertNotEqual(row[start], " ")
                    self.assertEqual(row[start - 1], " ")

    def test_figures_under_their_headings(self):
        cases = [  # the outcomes of the runs of each combination
            ["Won"] * 3,                                  # 100.00% and 0.00%
            ["Won", "Lost", "Tied"],                      # 33.33%
            ["Lost"] * 19 + ["Table Limit"],              # 95.00% and 5.00%
        ]
        rows = []
        for window, outcomes in enumerate(cases, start=1):
            settings = dataclasses.replace(run_settings.DEFAULTS, window=window)
            rows.append(Row(window - 1, settings,
                            summary.summarize(settings, self.batch(outcomes), SizingModel(chance=0.5))))
        for row in rows:
            lines = text_summary.single(row).splitlines()
            at = next(i for i, line in enumerate(lines) if line.startswith("outcome"))
            self.assertColumns(lines[at], lines[at + 1:at + 5], ("runs", "share"))
        lines = text_summary.sweep_table(rows, ["window"], 7, 3).splitlines()
        at = next(i for i, line in enumerate(lines) if line.startswith("window "))
        self.assertColumns(lines[at], lines[at + 1:at + 4],
                           ("Won", "Lost", "Tied", "Table Limit", "worst", "errors"))
        # the gain and its interval start under their heading
        self.assertLeftColumns(lines[at], lines[at + 1:at + 4], ("mean gain, 95% interval", "95% interval"))


if __name__ == "__main__":
    unittest.main()
