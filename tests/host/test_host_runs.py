"""Whole live runs of the engine at the simulated table of host/: what the
engine counts and what the table's ledger took and paid must agree."""
import contextlib
import dataclasses
import io
import json
import os
import re
import sqlite3
import types
import unittest

from tests.support import engine_outcomes, qv_support
from tests.support.folders import temporary_folder

qv_support.put_host_first()

import Live_Graph  # noqa: E402
import Rulvanta  # noqa: E402
import Quorvex  # noqa: E402
from quorvex_tools import run_settings, spin_log, stop_reason  # noqa: E402
from quorvex_tools.balance_check import balance_check  # noqa: E402
from quorvex_tools.engine_contract import run_record  # noqa: E402

CASINO, TABLE = "Simulated Casino", "Table 1"

RUNS = [  # type, progression, window, base unit, balance, goal, loss limit, seed, chips
    ("DC", "Fibonacci", 6, 1, 100, 10, 50, 7, None),
    ("DC", "Scaled Progression A", 5, 0.5, 200, 5, 60, 21, None),
    ("DC", "Scaled Progression B", 4, 0.1, 50, 2, 20, 3, [0.1, 0.5, 1, 5, 25]),
    ("DC", "Scaled Progression C", 6, 2, 300, 20, 150, 12, None),
    ("Sections", "Fibonacci", 4, 0.1, 100, 2, 40, 5, None),
    ("Sections", "Scaled Progression A", 4, 0.2, 150, 12, 100, 10, None),
    ("Sections", "Scaled Progression C", 5, 0.1, 80, 2, 60, 33, [0.1, 1, 5]),
]


def money_cents(value):
    return round(value * 100)


class SimulatedRuns(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.saved_screen = Quorvex.screen
        Quorvex.screen = types.SimpleNamespace(size=lambda: (1920, 1080))
        cls.saved_graph = (Live_Graph.headless, Live_Graph.output_dir)

    @classmethod
    def tearDownClass(cls):
        Quorvex.screen = cls.saved_screen
        Live_Graph.headless, Live_Graph.output_dir = cls.saved_graph

    def setUp(self):
        self.dir = temporary_folder(self, "host-runs-")
        Live_Graph.headless = True
        Live_Graph.output_dir = os.path.join(self.dir, "plots")

    def play(self, kind, prog, window, base_unit, balance, goal, max_loss, seed, chips, live_stats=False):
        settings = dict(Rulvanta._DEFAULTS, seed=seed, balance=balance, data_dir=self.dir)
        if chips:
            settings["chips"] = chips
        Rulvanta.configure(**settings)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            result = Quorvex.Quorvex_Strategy(CASINO, TABLE, "EUR", base_unit, balance, goal, max_loss,
                                              [prog, window, kind], "player@example.com", "sim", live_stats)
        self.assertIsNone(result)
        return Rulvanta.get_table(CASINO, TABLE), out.getvalue()

    def check_run(self, run, live_stats=False):
        kind, prog, window, base_unit, balance, goal, max_loss = run[:7]
        table, out = self.play(*run, live_stats=live_stats)
        record = Rulvanta.last_record
        final = run_record(record).balance
        # the table opened its window on every spin and closed it every time
        self.assertEqual((table.refused_windows, table.unclosed_bets), (0, 0))
        self.assertEqual(table.on_layout_cents(), 0, "no chip left unsettled")
        # what the engine counts is what the table took and paid, to the cent
        self.assertEqual(money_cents(final), table.balance_cents, out[-2000:])
        self.assertEqual(table.balance_cents - money_cents(balance),
                         table.returned_cents - table.staked_cents)
        self.assertGreater(table.staked_cents, 0, "the run staked something")
        outcome = run_record(record).result
        if outcome == "Won":
            self.assertGreaterEqual(final, balance + goal)
        elif outcome == "Tied":
            self.assertEqual(final, balance)
        # the record, the series and the report went where the table keeps them
        spins, balances = Rulvanta.saved_series[-2:]
        self.assertEqual(len(spins), len(balances))
        self.assertEqual(balances[0], balance)
        self.assertEqual(balances[-1], final)
        connection = sqlite3.connect(Rulvanta.database_path())
        try:
            stored = [json.loads(s) for (s,) in connection.execute("SELECT series FROM balance_series")]
            rows = connection.execute("SELECT casino, strategy, balance, result FROM history").fetchall()
        finally:
            connection.close()
        self.assertEqual(stored[-2:], [spins, balances])
        self.assertEqual(rows[-1], (CASINO, "Quorvex", final, outcome))
        self.assertTrue(os.path.isfile(Rulvanta.last_report))
        # the engine's console lines of its type
        hits = r"hits:\[\d+(, \d+){5}\]" if kind == "DC" else r"hits:\[\d+, \d+, \d+\]"
        self.assertRegex(out, r"(?m)^%s$" % hits)
        if kind == "DC":
            self.assertRegex(out, r"(?m)^indexes:\[")
        return table, record, out

    def test_seeded_runs_of_both_types_balance_with_the_ledger(self):
        outcomes = set()
        for run in RUNS:
            with self.subTest(run=run):
                table, record, _ = self.check_run(run)
                outcomes.add(run_record(record).result)
                if run[0] == "Sections":
                    numbers = [spot for e in table.ledger for spot, _ in e["chips"] if spot[0] == "number"]
                    self.assertTrue(numbers, "sections are staked on single numbers")
                else:
                    kinds = {spot[0] for e in table.ledger for spot, _ in e["chips"]}
                    self.assertLessEqual(kinds, {"dozen", "column", "black"})
        self.assertTrue(outcomes & {"Won", "Lost"}, outcomes)

    def test_the_same_seed_plays_the_same_run(self):
        first = self.check_run(RUNS[1])
        second = self.check_run(RUNS[1])
        self.assertEqual([e["result"] for e in first[0].ledger], [e["result"] for e in second[0].ledger])
        self.assertEqual(first[1][3:8], second[1][3:8])
        strip = lambda text: re.sub(r"(?m)^.*\d+h \d+m \d+s.*$", "", text)  # noqa: E731
        self.assertEqual(strip(first[2]), strip(second[2]))

    def test_a_run_with_live_stats_plots_it(self):
        table, record, _ = self.check_run(RUNS[4], live_stats=True)
        path = Live_Graph.last_svg_path
        self.assertTrue(path and path.startswith(os.path.join(self.dir, "plots")), path)
        with open(path, encoding="utf-8") as f:
            svg = f.read()
        self.assertIn("<polyline", svg)
        self.assertIn("balance %s" % Live_Graph._number_text(run_record(record).balance), svg)



class WhatARunKeeps(unittest.TestCase):
    """The run's stop reason, its stored row and its per-spin log, for the
    seeded runs above and for runs that end at each condition."""

    CONDITIONS = {"Won": {stop_reason.GOAL}, "Lost": {stop_reason.LOSS_FLOOR},
                  "Table Limit": {stop_reason.TABLE_LIMIT},
                  "Tied": {stop_reason.LOSS_FLOOR, stop_reason.TABLE_LIMIT}}

    @classmethod
    def setUpClass(cls):
        cls.saved_screen = Quorvex.screen
        Quorvex.screen = types.SimpleNamespace(size=lambda: (1920, 1080))

    @classmethod
    def tearDownClass(cls):
        Quorvex.screen = cls.saved_screen

    def setUp(self):
        self.dir = temporary_folder(self, "host-records-")

    def play(self, settings):
        Rulvanta.configure(**run_settings.table_settings(settings, Rulvanta.settings()["max_bets"], data_dir=self.dir))
        watch = stop_reason.StakeWatch(Quorvex)
        reasons = []

        def explain(record):
            reasons.append(stop_reason.explain(settings, run_record(record).balance, *watch.stakes(settings)))
            return reasons[-1].text
        Rulvanta.begin_run(settings.as_dict(), explain=explain)
        with watch, contextlib.redirect_stdout(io.StringIO()):
            Quorvex.Quorvex_Strategy(*run_settings.strategy_arguments(
                settings, run_settings.settings_list(settings), "player@example.com", False))
        self.assertEqual(Quorvex.bet_amount_per_step.__name__, "bet_amount_per_step")
        self.assertFalse(hasattr(Quorvex.bet_amount_per_step, "__wrapped__"), "the watch is undone")
        return Rulvanta.last_record, reasons[0], Rulvanta.get_table(settings.casino, settings.table), watch

    def settings_of(self, run):
        kind, prog, window, base_unit, balance, goal, max_loss, seed, chips = run
        return run_settings.check(dataclasses.replace(
            run_settings.DEFAULTS, type=kind, prog=prog, window=window, base_unit=base_unit, balance=balance,
            goal=goal, max_loss=max_loss, seed=seed, chips=tuple(chips or run_settings.DEFAULT_CHIPS)))

    def check(self, settings):
        record, reason, table, watch = self.play(settings)
        outcome = run_record(record).result
        self.assertIn(reason.condition, self.CONDITIONS[outcome], reason.text)
        self.assertEqual(engine_outcomes.outcome(settings, run_record(record).balance, watch.stakes(settings)[0]), outcome)
        # the stored row holds the record as handed and the stop reason
        connection = sqlite3.connect(Rulvanta.database_path())
        try:
            stored = connection.execute("SELECT outcome, final_balance, stopped, record, spins FROM runs"
                                        " WHERE id = ?", (Rulvanta.last_run_id,)).fetchone()
        finally:
            connection.close()
        self.assertEqual(stored[:3], (outcome, run_record(record).balance, reason.text))
        self.assertEqual(json.loads(stored[3]), record)
        self.assertEqual(stored[4], table.spins)
        # one log line per spin of the table, with what its ledger took and paid
        rows = spin_log.rows(settings.seed, table, Rulvanta.saved_series)
        self.assertEqual([r[1] for r in rows], list(range(1, table.spins + 1)))
        for row, entry in zip(rows, table.ledger):
            self.assertEqual(row[2:5], (entry["result"], spin_log.cents_text(entry["staked_cents"]),
                                        spin_log.cents_text(entry["returned_cents"])))
        self.assertEqual(rows[-1][5], spin_log.money_text(run_record(record).balance))
        return record, reason, table, rows

    def test_seeded_runs(self):
        for run in RUNS:
            with self.subTest(run=run):
                _, _, table, rows = self.check(self.settings_of(run))
                # no refused window, no missed closing: the engine's balance
                # after every spin is the table's
                self.assertEqual([r[5] for r in rows],
                                 [spin_log.cents_text(e["balance_cents"]) for e in table.ledger])

    def test_each_run_condition(self):
        cases = [  # settings, outcome, condition
            (dict(seed=7, goal=5, window=5), "Won", stop_reason.GOAL),
            (dict(seed=4, max_loss=3, goal=20), "Lost", stop_reason.LOSS_FLOOR),
            (dict(seed=1, max_dozen=5), "Table Limit", stop_reason.TABLE_LIMIT),
            (dict(seed=0, max_dozen=3, goal=30), "Tied", stop_reason.TABLE_LIMIT),
            # the money runs out at the table: a chip that does not fit is refused, the
            # engine plays on and its own floor ends the run
            (dict(seed=923, prog="Scaled Progression A", window=8, goal=5, max_loss=100), "Lost",
             stop_reason.LOSS_FLOOR),
        ]
        for changes, outcome, condition in cases:
            with self.subTest(changes=changes):
                settings = dataclasses.replace(run_settings.DEFAULTS, **changes)
                record, reason, table, _ = self.check(settings)
                self.assertEqual((run_record(record).result, reason.condition), (outcome, condition))
                balance = run_record(record).balance
                below = stop_reason.below_floor(settings, balance)
                if table.refused_chips:
                    # the stake the engine tested fitted; the scan's extra group took it below the floor
                    self.assertEqual((balance, below.by, table.balance_cents), (-3, 3.0, 200))
                    self.assertEqual(table.refused_chip_cents, 500)
                    check = balance_check(balance, table)
                    self.assertEqual((check.agrees, check.explained), (False, True), check.text)
                    self.assertIn("refused 1 chip worth 5.00", check.text)
                    continue
                self.assertIsNone(below, "no other case ends below its floor")
                if condition == stop_reason.LOSS_FLOOR:
                    self.assertGreater(run_record(record).balance, settings.balance, "lost above the start")
                    self.assertLess(run_record(record).balance - reason.stake, reason.floor)
                if condition == stop_reason.TABLE_LIMIT:
                    self.assertGreater(reason.stake, settings.max_dozen)

    def test_the_log_of_a_run_with_refused_windows_and_missed_closings(self):
        settings = dataclasses.replace(run_settings.DEFAULTS, seed=5, goal=5, gate_miss=0.2, close_miss=0.3)
        record, _, table, rows = self.check(settings)
        self.assertTrue(table.refused_windows and table.unclosed_bets)
        self.assertEqual(len(rows), table.spins)
        # a run stopped before it handed its series over: the table's figures, no balance
        unended = spin_log.rows(settings.seed, table, [])
        self.assertEqual([r[:5] for r in unended], [r[:5] for r in rows])
        self.assertEqual({r[5] for r in unended}, {""})


if __name__ == "__main__":
    unittest.main()
