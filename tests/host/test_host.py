"""The simulated table and the other host modules of host/, on their own."""
import email
import email.policy
import json
import os
import shutil
import socket
import sqlite3
import subprocess
import sys
import threading
import time
import unittest
import xml.etree.ElementTree as ET

from tests.support import qv_support
from tests.support.folders import temporary_folder
from tests.support.qv_support import HOST_DIR, PYTHON, virtual_display

qv_support.put_host_first()

import Live_Graph  # noqa: E402
import Percentages  # noqa: E402
import Rulvanta  # noqa: E402
import sim_table  # noqa: E402

C, T = "Test Casino", 7

SECTION_A = {7, 28, 12, 35, 3, 26, 0, 32, 15, 19, 4, 21, 2}
SECTION_B = {25, 17, 34, 6, 27, 13, 36, 11, 30, 8, 23, 10}
SECTION_C = {5, 24, 16, 33, 1, 20, 14, 31, 9, 22, 18, 29}


class FixedWheel:
    """Stands in for a table's generator: the results to come, in order."""

    def __init__(self, results):
        self.results = list(results)

    def randrange(self, n):
        return self.results.pop(0)


class TableCase(unittest.TestCase):
    def setUp(self):
        self.dir = temporary_folder(self, "rulvanta-test-")
        Rulvanta.configure(**dict(Rulvanta._DEFAULTS, seed=11, balance=100, data_dir=self.dir))

    def table(self):
        return Rulvanta.get_table(C, T)

    def spin_to(self, result):
        self.table().wheel = FixedWheel([result])
        self.assertTrue(Rulvanta.bet_time_closed(C, T))
        self.assertEqual(Rulvanta.result_check(C, T, 1), result)

    def chip(self, value):
        Rulvanta.click_at_base_unit(C, T, "EUR", value, 100, 100, "v")


class Ledger(TableCase):
    def test_each_spot_pays_its_real_odds(self):
        def dozen(n):
            return lambda: Rulvanta.click_on_twelve(C, T, n)

        def column(n):
            return lambda: Rulvanta.click_on_column(C, T, n)

        def number(n):
            return lambda: Rulvanta.click_on_number(C, T, n)

        black = lambda: Rulvanta.click_on_black(C, T)  # noqa: E731
        cases = [  # (what is clicked, result, cents that come back for a 0.50 chip)
            (dozen(1), 12, 150), (dozen(2), 13, 150), (dozen(3), 36, 150), (dozen(2), 12, 0),
            (dozen(1), 0, 0), (column(1), 34, 150), (column(2), 35, 150), (column(3), 36, 150),
            (column(1), 35, 0), (column(3), 0, 0), (number(17), 17, 1800), (number(0), 0, 1800),
            (number(17), 18, 0), (black, 2, 100), (black, 1, 0), (black, 0, 0), (black, 35, 100),
        ]
        for click, result, back in cases:
            with self.subTest(result=result, back=back):
                Rulvanta.configure(seed=1, balance=100, data_dir=self.dir)
                self.chip(0.5)
                click()
                self.assertEqual(self.table().balance_cents, 9950)
                self.spin_to(result)
                entry = self.table().ledger[-1]
                self.assertEqual((entry["staked_cents"], entry["returned_cents"]), (50, back))
                self.assertEqual(self.table().balance_cents, 9950 + back)
                self.assertEqual(self.table().layout, [], "settled chips leave the layout")

    def test_several_chips_settle_together_and_undo_takes_only_the_last(self):
        self.chip(1)
        Rulvanta.click_on_twelve(C, T, 2)       # wins on 14: 3.00
        Rulvanta.click_on_column(C, T, 2)       # wins on 14: 3.00
        self.chip(0.1)
        Rulvanta.click_on_number(C, T, 14)      # wins on 14: 3.60
        Rulvanta.click_on_black(C, T)           # 14 is red: lost
        Rulvanta.click_on_black(C, T)
        Rulvanta.click_at_undo(C, T, 100, 100)  # takes one black chip back
        self.assertEqual(self.table().balance_cents, 10000 - 220)
        self.spin_to(14)
        self.assertEqual(self.table().ledger[-1]["staked_cents"], 220)
        self.assertEqual(self.table().balance_cents, 10000 - 220 + 300 + 300 + 360)
        Rulvanta.click_at_undo(C, T, 100, 100)  # nothing on the layout: no change
        self.assertEqual(self.table().balance_cents, 10000 - 220 + 960)

    def test_black_and_undo_leaves_the_balance_as_it_was(self):
        self.chip(min(Rulvanta.get_base_units(C, T, "EUR")))
        Rulvanta.click_on_black(C, T)
        Rulvanta.click_at_undo(C, T, 100, 100)
        self.spin_to(2)
        self.assertEqual(self.table().balance_cents, 10000)
        self.assertEqual(self.table().ledger[-1]["staked_cents"], 0)

    def test_refusals(self):
        with self.assertRaisesRegex(sim_table.TableError, "no chip is selected"):
            Rulvanta.click_on_twelve(C, T, 1)
        with self.assertRaisesRegex(sim_table.TableError, "no chip of 0.30"):
            self.chip(0.3)
        self.chip(1)
        for click, arg in ((Rulvanta.click_on_twelve, 4), (Rulvanta.click_on_column, 0),
                           (Rulvanta.click_on_number, 37), (Rulvanta.click_on_twelve, 1.0)):
            with self.subTest(click=click.__name__, arg=arg):
                with self.assertRaises(ValueError):
                    click(C, T, arg)
        Rulvanta.configure(balance=100, max_bets=[2, 1, 1, 1, 1, 3, 1], data_dir=self.dir)
        self.chip(2)
        Rulvanta.click_on_twelve(C, T, 1)
        with self.assertRaisesRegex(sim_table.TableError, "maximum of 3.00 on dozen 1"):
            Rulvanta.click_on_twelve(C, T, 1)
        Rulvanta.click_on_twelve(C, T, 2)  # another spot has its own maximum

    def test_a_chip_that_does_not_fit_the_balance_places_nothing(self):
        # as at a real table: the click is refused, counted, and play goes on
        Rulvanta.configure(balance=1.5, data_dir=self.dir)
        self.chip(1)
        Rulvanta.click_on_black(C, T)
        Rulvanta.click_on_black(C, T)
        Rulvanta.click_on_twelve(C, T, 2)
        t = self.table()
        self.assertEqual((t.balance_cents, t.layout), (50, [(("black", None), 100)]))
        self.assertEqual((t.refused_chips, t.refused_chip_cents), (2, 200))
        self.chip(0.5)
        Rulvanta.click_on_twelve(C, T, 2)  # a chip that fits still goes down
        self.assertEqual(t.balance_cents, 0)
        Rulvanta.adjust_length_section(C, T, 3)
        Rulvanta.click_on_the_wheel(C, T, 0)  # every pocket of the click refused
        self.assertEqual((t.refused_chips, t.refused_chip_cents), (5, 350))
        self.spin_to(13)  # black and the second dozen both win
        entry = t.ledger[-1]
        self.assertEqual((entry["staked_cents"], entry["returned_cents"], entry["refused_chips"],
                          entry["refused_cents"]), (150, 350, 5, 350))
        self.assertEqual(t.balance_cents, 350)
        # the next window starts with nothing refused
        self.chip(5)
        Rulvanta.click_on_twelve(C, T, 1)
        self.assertEqual(t.window_refused, [1, 500])
        self.spin_to(0)
        self.assertEqual((t.ledger[-1]["refused_chips"], t.refused_chips, t.balance_cents), (1, 6, 350))


class Chips(TableCase):
    def assert_exact(self, counts, amount, tray):
        self.assertTrue(set(counts) <= set(tray), counts)
        total = sum(round(chip * 100) * n for chip, n in counts.items())
        self.assertEqual(total, round(amount * 100))
        self.assertTrue(all(isinstance(n, int) and n > 0 for n in counts.values()), counts)
        self.assertEqual(list(counts), sorted(counts, reverse=True), "largest chip first")

    def test_combinations_add_up_to_the_cent(self):
        cases = [  # (tray, amount, fewest chips when known)
            ((0.1, 0.5, 1, 2, 5, 10, 25, 100, 500), 13, 3),
            ((0.1, 0.5, 1, 2, 5, 10, 25, 100, 500), 13.3, 6),
            ((0.1, 0.5, 1, 2, 5, 10, 25, 100, 500), 0.1, 1),
            ((0.1, 0.5, 1, 2, 5, 10, 25, 100, 500), 0.7000000000000001, 3),
            ((0.1, 0.5, 1, 2, 5, 10, 25, 100, 500), 12345.6, None),
            ((0.25, 0.1), 0.3, 3),      # the largest chip first would leave 0.05
            ((0.02, 0.05), 0.07, 2),
            ((3, 7), 13, 3),            # 3 + 3 + 7
            ((0.01, 1, 5, 25), 1234.56, None),
        ]
        for tray, amount, fewest in cases:
            with self.subTest(tray=tray, amount=amount):
                Rulvanta.configure(chips=list(tray), data_dir=self.dir)
                counts = Rulvanta.find_best_combination(C, T, "EUR", amount, "v")
                self.assert_exact(counts, amount, tray)
                if fewest is not None:
                    self.assertEqual(sum(counts.values()), fewest, counts)

    def test_the_chips_given_are_the_trays_own_values(self):
        Rulvanta.configure(chips=[0.5, 1, 5], data_dir=self.dir)
        counts = Rulvanta.find_best_combination(C, T, "EUR", 6.5, "v")
        self.assertEqual(counts, {5: 1, 1: 1, 0.5: 1})
        for chip in counts:  # each can be selected as it came
            self.chip(chip)
        self.assertEqual(Rulvanta.find_best_combination(C, T, "EUR", 0, "v"), {})

    def test_amounts_the_chips_cannot_make(self):
        cases = [((0.1, 0.5, 1), 0.05, "cannot make up 0.05 exactly"),
                 ((3, 7), 11, "cannot make up 11.00 exactly"),
                 ((0.1, 1), 0.125, "not a whole number of cents"),
                 ((0.1, 1), -1, "negative"),
                 ((0.1, 1), "5", "must be a number")]
        for tray, amount, message in cases:
            with self.subTest(amount=amount):
                Rulvanta.configure(chips=list(tray), data_dir=self.dir)
                with self.assertRaisesRegex((ValueError, TypeError), message):
                    Rulvanta.find_best_combination(C, T, "EUR", amount, "v")


class Wheel(TableCase):
    def test_pockets_around_a_centre_follow_the_wheel(self):
        cases = [(0, 13, SECTION_A, None), (13, 11, SECTION_B, 10), (20, 11, SECTION_C, 29)]
        for centre, length, section, single in cases:
            with self.subTest(centre=centre):
                pockets = sim_table.pockets_around(centre, length)
                self.assertEqual(len(pockets), length)
                self.assertEqual(pockets[length // 2], centre)
                self.assertEqual(set(pockets) | ({single} if single is not None else set()), section)
        self.assertEqual(sim_table.pockets_around(26, 3), [3, 26, 0])  # across the zero
        self.assertEqual(sim_table.pockets_around(0, 3), [26, 0, 32])
        self.assertEqual(sorted(sim_table.pockets_around(5, 37)), list(range(37)))
        for bad in (0, 2, 39, 1.0):
            with self.assertRaises(ValueError):
                sim_table.pockets_around(0, bad)

    def test_a_wheel_click_covers_the_adjusted_pockets(self):
        with self.assertRaisesRegex(sim_table.TableError, "section length"):
            self.chip(0.1)
            Rulvanta.click_on_the_wheel(C, T, 13)
        Rulvanta.adjust_length_section(C, T, 11)
        Rulvanta.click_on_the_wheel(C, T, 13)
        Rulvanta.click_on_number(C, T, 10)
        spots = [spot for spot, _ in self.table().layout]
        self.assertEqual({n for _, n in spots}, SECTION_B)
        self.assertEqual(len(spots), 12)
        self.spin_to(30)  # in the section: one number of twelve wins 35:1
        self.assertEqual(self.table().balance_cents, 10000 - 120 + 360)

    def test_the_display_and_the_windows(self):
        shown = [Rulvanta.result_check(C, T, p) for p in range(1, 6)]
        self.assertTrue(all(0 <= r <= 36 for r in shown))
        Rulvanta.save_last_results(C, T)
        self.assertFalse(Rulvanta.is_there_a_difference(C, T))
        for _ in range(3):
            self.assertTrue(Rulvanta.can_I_bet(C, T))
            self.assertTrue(Rulvanta.can_I_bet(C, T), "the same window answers again")
            self.assertTrue(Rulvanta.bet_time_closed(C, T))
            self.assertTrue(Rulvanta.is_there_a_difference(C, T))
        newest = [e["result"] for e in self.table().ledger][::-1]
        self.assertEqual([Rulvanta.result_check(C, T, p) for p in range(1, 9)], newest + shown)
        Rulvanta.save_last_results(C, T)
        self.assertFalse(Rulvanta.is_there_a_difference(C, T))
        for bad in (0, 101):
            with self.assertRaises(IndexError):
                Rulvanta.result_check(C, T, bad)

    def test_a_seed_replays_the_table(self):
        def play(seed):
            Rulvanta.configure(seed=seed, data_dir=self.dir)
            for _ in range(20):
                Rulvanta.bet_time_closed(C, T)
            return [Rulvanta.result_check(C, T, p) for p in range(1, 100)]

        self.assertEqual(play(5), play(5))
        self.assertNotEqual(play(5), play(6))

    def test_the_spin_limit_ends_the_run_from_the_spin_that_reaches_it(self):
        for limit, before in ((1, 0), (3, 2), (5, 4)):
            with self.subTest(limit=limit):
                Rulvanta.configure(max_spins=limit, data_dir=self.dir)
                for _ in range(before):
                    self.assertTrue(Rulvanta.bet_time_closed(C, T))
                self.chip(1)
                Rulvanta.click_on_twelve(C, T, 1)
                with self.assertRaises(Rulvanta.SpinLimitReached) as raised:
                    Rulvanta.bet_time_closed(C, T)
                self.assertEqual((raised.exception.spins, raised.exception.limit), (limit, limit))
                table = self.table()
                # that spin was played and settled before the run was ended
                self.assertEqual((table.spins, len(table.ledger)), (limit, limit))
                self.assertEqual(table.ledger[-1]["staked_cents"], 100)
                self.assertEqual(table.on_layout_cents(), 0)
                self.assertEqual(table.balance_cents, 100 * 100 - 100 + table.ledger[-1]["returned_cents"])
        Rulvanta.configure(max_spins=None, data_dir=self.dir)
        for _ in range(10):
            Rulvanta.bet_time_closed(C, T)  # no limit: no end
        self.assertEqual(self.table().spins, 10)

    def test_misses_and_light(self):
        Rulvanta.configure(seed=3, gate_miss=0.5, close_miss=0.5, light_polls=2, data_dir=self.dir)
        self.assertEqual([Rulvanta.is_light(C, T) for _ in range(4)], [True, True, False, False])
        t = self.table()
        gates = closings = 0
        for _ in range(200):
            gates += not Rulvanta.can_I_bet(C, T)
            self.chip(1)
            Rulvanta.click_on_black(C, T)
            before = t.spins
            if not Rulvanta.bet_time_closed(C, T):
                closings += 1
                self.assertEqual(t.spins, before, "no spin while the betting time is open")
                self.assertTrue(t.layout, "the chips stay on the table")
        self.assertEqual((t.refused_windows, t.unclosed_bets), (gates, closings))
        self.assertTrue(40 < gates < 160 and 40 < closings < 160, (gates, closings))
        self.assertEqual(t.spins, 200 - closings)
        self.assertEqual(t.staked_cents, 20000)


class Helpers(TableCase):
    def test_fibonacci_and_format_time(self):
        self.assertEqual([Rulvanta.fibonacci(k) for k in range(10)], [1, 1, 2, 3, 5, 8, 13, 21, 34, 55])
        self.assertEqual(Rulvanta.fibonacci(40), 165580141)
        for bad in (-1, 1.0, True):
            with self.assertRaises(ValueError):
                Rulvanta.fibonacci(bad)
        for seconds, text in ((0, "0h 0m 0s"), (65, "0h 1m 5s"), (3600, "1h 0m 0s"), (86399, "23h 59m 59s")):
            self.assertEqual(Rulvanta.format_time(seconds), text)

    def test_screen_clicks_and_messages(self):
        Rulvanta.click_at(960.0, 540.0)
        Rulvanta.click_at(960, 540)
        self.assertEqual(Rulvanta.clicks, [(960.0, 540.0), (960, 540)])
        with self.assertRaises(TypeError):
            Rulvanta.click_at("960", 540)
        Rulvanta.mute(C, T)
        self.assertTrue(self.table().muted)
        self.assertEqual(Rulvanta.max_bets(C, T)[5], 1000)

    def test_history_goes_to_sqlite(self):
        Rulvanta.save_balance([1, 2, 3])
        Rulvanta.save_balance([100, 98.5, 104])
        record = ["07/03/2026", C, "Quorvex", 1, 100, 10, 104, "Won", "0h 0m 3s"]
        Rulvanta.save_data(record)
        Rulvanta.save_data(record)  # appended, not replaced
        with self.assertRaisesRegex(ValueError, "9 values"):
            Rulvanta.save_data(record[:8])
        connection = sqlite3.connect(os.path.join(self.dir, "rulvanta.sqlite3"))
        try:
            series = [row[0] for row in connection.execute("SELECT series FROM balance_series ORDER BY id")]
            rows = connection.execute("SELECT date, casino, strategy, base_unit, initial_balance, goal,"
                                      " balance, result, total_time FROM history").fetchall()
        finally:
            connection.close()
        self.assertEqual(series, ["[1, 2, 3]", "[100, 98.5, 104]"])
        self.assertEqual(rows, [tuple(record)] * 2)
        self.assertEqual(Rulvanta.last_record, record)

    def report(self, **extra):
        return Rulvanta.send_email(C, T, "player@example.com", "Lost", "EUR", 0.5, 100, 88.5, 20,
                                   "0h 2m 1s", "Quorvex", **extra)

    def test_report_goes_to_the_outbox(self):
        os.environ.pop("RULVANTA_SMTP_HOST", None)
        path = self.report(from_addr="engine@example.org")
        self.assertEqual(os.path.dirname(path), os.path.join(self.dir, "outbox"))
        with open(path, "rb") as f:
            message = email.message_from_binary_file(f, policy=email.policy.default)
        self.assertEqual(message["From"], "engine@example.org")
        self.assertEqual(message["To"], "player@example.com")
        self.assertIn("Lost", message["Subject"])
        body = message.get_content()
        for line in ("Result:          Lost", "Final balance:   88.5 EUR", "Initial balance: 100 EUR",
                     "Duration:        0h 2m 1s", "Base unit:       0.5 EUR"):
            self.assertIn(line, body)
        with self.assertRaisesRegex(ValueError, "sender"):
            self.report()

    def test_report_goes_over_smtp_when_a_server_is_named(self):
        server = MiniSMTP()
        self.addCleanup(server.close)
        env = {"RULVANTA_SMTP_HOST": "127.0.0.1", "RULVANTA_SMTP_PORT": str(server.port)}
        saved = {k: os.environ.get(k) for k in env}
        os.environ.update(env)
        try:
            where = self.report(from_addr="engine@example.org")
        finally:
            for key, value in saved.items():
                if value is None:
                    os.environ.pop(key, None)
                else:
                    os.environ[key] = value
        server.done.wait(10)
        self.assertIn("127.0.0.1", where)
        self.assertEqual(server.envelope, ("<engine@example.org>", ["<player@example.com>"]))
        message = email.message_from_bytes(server.data, policy=email.policy.default)
        self.assertIn("Final balance:   88.5 EUR", message.get_content())
        self.assertFalse(os.path.exists(os.path.join(self.dir, "outbox")) and
                         os.listdir(os.path.join(self.dir, "outbox")), "nothing in the outbox")


OLD_SCHEMA = """
CREATE TABLE balance_series (id INTEGER PRIMARY KEY AUTOINCREMENT, saved_at TEXT NOT NULL, series TEXT NOT NULL);
CREATE TABLE history (id INTEGER PRIMARY KEY AUTOINCREMENT, date TEXT, casino TEXT, strategy TEXT,
    base_unit REAL, initial_balance REAL, goal REAL, balance REAL, result TEXT, total_time TEXT);
INSERT INTO balance_series (saved_at, series) VALUES ('2026-01-01T00:00:00', '[1, 2]');
INSERT INTO history (date, casino, strategy, base_unit, initial_balance, goal, balance, result, total_time)
    VALUES ('01/01/2026', 'Old Casino', 'Quorvex', 1, 100, 10, 90, 'Lost', '0h 0m 1s');
"""
RUN = {"type": "DC", "prog": "Scaled Progression B", "window": 5, "base_unit": 0.5, "balance": 100,
       "goal": 10, "max_loss": 40, "seed": 3, "casino": C, "table": T, "currency": "EUR", "chips": [0.5, 1]}
RECORD = ["07/03/2026", C, "Quorvex", 0.5, 100, 10, 98.5, "Lost", "0h 0m 3s"]
STRICT = email.policy.default.clone(raise_on_defect=True)


class RunStore(TableCase):
    """A run named with begin_run is kept in the table runs under one id,
    with its series and its history row; older files are migrated in place."""

    def database(self):
        return sqlite3.connect(os.path.join(self.dir, "rulvanta.sqlite3"))

    def save_run(self, explain=lambda record: "the stop reason"):
        Rulvanta.begin_run(RUN, explain=explain)
        for _ in range(4):
            Rulvanta.bet_time_closed(C, T)
        Rulvanta.save_balance([0, 1, 2, 4])
        Rulvanta.save_balance([100, 99, 98.5, 98.5])
        Rulvanta.save_data(RECORD)
        return Rulvanta.last_run_id

    def test_a_run_is_kept_with_every_setting_under_one_id(self):
        run_id = self.save_run()
        connection = self.database()
        try:
            row = connection.execute(
                "SELECT strategy_type, progression, trigger_window, base_unit, initial_balance, goal, max_loss,"
                " seed, casino, table_name, currency, outcome, final_balance, spins, spins_staked, total_time,"
                " stopped, record, settings, started_at, ended_at FROM runs WHERE id = ?", (run_id,)).fetchone()
            series = connection.execute("SELECT series FROM balance_series WHERE run_id = ? ORDER BY id",
                                        (run_id,)).fetchall()
            history = connection.execute("SELECT result, run_id FROM history").fetchall()
        finally:
            connection.close()
        self.assertEqual(row[:11], ("DC", "Scaled Progression B", 5, 0.5, 100, 10, 40, 3, C, str(T), "EUR"))
        # 4 spins of the table, 3 read by the run (its last x is its spin counter, one more)
        self.assertEqual(row[11:17], ("Lost", 98.5, 4, 3, "0h 0m 3s", "the stop reason"))
        self.assertEqual(json.loads(row[17]), RECORD)  # whole numbers stay whole, as handed
        self.assertEqual(json.loads(row[18])["chips"], [0.5, 1])
        self.assertTrue(row[19] and row[20])
        self.assertEqual([json.loads(s) for (s,) in series], [[0, 1, 2, 4], [100, 99, 98.5, 98.5]])
        self.assertEqual(history, [("Lost", run_id)])

    def test_a_run_its_driver_ended_is_stored_with_its_outcome(self):
        Rulvanta.begin_run(RUN)
        for _ in range(3):
            Rulvanta.bet_time_closed(C, T)
        self.chip(1)
        Rulvanta.click_on_twelve(C, T, 2)
        self.spin_to(0)  # the chip is lost: the table holds 99.00
        run_id = Rulvanta.end_run("Spin Limit", "the spin limit: 4 table spins")
        self.assertEqual(run_id, Rulvanta.last_run_id)
        connection = self.database()
        try:
            row = connection.execute("SELECT outcome, final_balance, spins, stopped, record, ended_at FROM runs"
                                     " WHERE id = ?", (run_id,)).fetchone()
            history = connection.execute("SELECT COUNT(*) FROM history").fetchone()
        finally:
            connection.close()
        self.assertEqual(row[:5], ("Spin Limit", 99.0, 4, "the spin limit: 4 table spins", None))
        self.assertTrue(row[5])
        self.assertEqual(history, (0,))  # the engine handed no record
        Rulvanta.reset()
        self.assertIsNone(Rulvanta.end_run("Spin Limit", "no run named"))

    def test_without_a_named_run_the_old_tables_fill_as_before(self):
        Rulvanta.save_balance([0, 1])
        Rulvanta.save_data(RECORD)
        connection = self.database()
        try:
            self.assertEqual(connection.execute("SELECT count(*) FROM runs").fetchone(), (0,))
            self.assertEqual(connection.execute("SELECT run_id FROM history").fetchall(), [(None,)])
        finally:
            connection.close()
        self.assertIsNone(Rulvanta.last_run_id)

    def test_an_older_file_is_migrated_in_place(self):
        connection = self.database()
        connection.executescript(OLD_SCHEMA)
        connection.close()
        run_id = self.save_run()
        connection = self.database()
        try:
            # what readers of the older files ask still answers, old rows first
            series = connection.execute("SELECT series FROM balance_series ORDER BY id").fetchall()
            history = connection.execute("SELECT date, casino, strategy, base_unit, initial_balance, goal,"
                                         " balance, result, total_time FROM history ORDER BY id").fetchall()
            run_ids = connection.execute("SELECT run_id FROM history ORDER BY id").fetchall()
            runs = connection.execute("SELECT id FROM runs").fetchall()
        finally:
            connection.close()
        self.assertEqual(series, [("[1, 2]",), ("[0, 1, 2, 4]",), ("[100, 99, 98.5, 98.5]",)])
        self.assertEqual(history, [("01/01/2026", "Old Casino", "Quorvex", 1, 100, 10, 90, "Lost", "0h 0m 1s"),
                                   tuple(RECORD)])
        self.assertEqual(run_ids, [(None,), (run_id,)])
        self.assertEqual(runs, [(run_id,)])

    def test_the_report_names_the_run_and_stays_well_formed(self):
        self.save_run(explain=lambda record: "the next stake could pass the loss floor: stake 8.00")
        path = Rulvanta.send_email("Casino\nBcc: all@example.com", T, "player@example.com", "Lost", "EUR", 0.5,
                                   100, 98.5, 10, "0h 0m 3s", "Quorvex", from_addr="engine@example.org")
        with open(path, "rb") as f:
            message = email.message_from_binary_file(f, policy=STRICT)
        self.assertEqual(message["Subject"], "Quorvex at Casino Bcc: all@example.com, table 7: Lost")
        self.assertIsNone(message["Bcc"])
        body = message.get_content()
        for line in ("Type:            DC", "Progression:     Scaled Progression B", "Trigger window:  5 spins",
                     "Loss limit:      40 EUR", "Spins:           4 played, 3 staked on",
                     "Stopped:         the next stake could pass the loss floor: stake 8.00"):
            self.assertIn(line + "\n", body)
        for to_addr in ("player@example.com\nBcc: all@example.com", " "):
            with self.subTest(to_addr=to_addr), self.assertRaisesRegex(ValueError, "one address on one line"):
                Rulvanta.send_email(C, T, to_addr, "Lost", "EUR", 0.5, 100, 98.5, 10, "0h 0m 3s", "Quorvex",
                                    from_addr="engine@example.org")
        self.assertEqual(os.listdir(os.path.join(self.dir, "outbox")), [os.path.basename(path)])


class MiniSMTP:
    """Just enough of an SMTP server to take one message."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(1)
        self.port = self.sock.getsockname()[1]
        self.envelope = None
        self.data = b""
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        conn, _ = self.sock.accept()
        with conn, conn.makefile("rb") as rfile:
            def say(text):
                conn.sendall(text.encode() + b"\r\n")

            say("220 mini")
            sender, recipients = None, []
            while True:
                line = rfile.readline().decode().rstrip("\r\n")
                verb = line[:4].upper()
                if verb in ("EHLO", "HELO"):
                    say("250 mini")
                elif verb == "MAIL":
                    sender = line.split(":", 1)[1].split()[0]
                    say("250 ok")
                elif verb == "RCPT":
                    recipients.append(line.split(":", 1)[1].split()[0])
                    say("250 ok")
                elif verb == "DATA":
                    say("354 go on")
                    lines = []
                    while True:
                        data = rfile.readline()
                        if data in (b".\r\n", b""):
                            break
                        lines.append(data[1:] if data.startswith(b"..") else data)
                    self.data = b"".join(lines)
                    self.envelope = (sender, recipients)
                    say("250 queued")
                elif verb == "QUIT" or not line:
                    say("221 bye")
                    break
                else:
                    say("250 ok")
        self.done.set()

    def close(self):
        self.sock.close()


class WheelSimulator(unittest.TestCase):
    def test_seeded_uniform_results(self):
        Percentages.seed(42)
        first = [Percentages.spin_wheel() for _ in range(3700)]
        Percentages.seed(42)
        self.assertEqual([Percentages.spin_wheel() for _ in range(3700)], first)
        self.assertEqual(set(first), set(range(37)))
        counts = [first.count(n) for n in range(37)]
        self.assertTrue(min(counts) > 50 and max(counts) < 160, counts)

    def test_seed_from_the_environment(self):
        code = "import Percentages; print([Percentages.spin_wheel() for _ in range(20)])"
        env = dict(os.environ, PYTHONPATH=HOST_DIR, PERCENTAGES_SEED="9")
        runs = [subprocess.run([PYTHON, "-c", code], env=env, capture_output=True, text=True, check=True)
                .stdout for _ in range(2)]
        Percentages.seed(9)
        self.assertEqual(runs[0], runs[1])
        self.assertEqual(runs[0].strip(), str([Percentages.spin_wheel() for _ in range(20)]))


class Graph(unittest.TestCase):
    def setUp(self):
        self.dir = temporary_folder(self, "live-graph-test-")
        self.saved = (Live_Graph.output_dir, Live_Graph.headless, Live_Graph.close_after)
        Live_Graph.output_dir = self.dir
        self.addCleanup(self.restore)

    def restore(self):
        Live_Graph.output_dir, Live_Graph.headless, Live_Graph.close_after = self.saved

    def run_with_a_display(self, code):
        """Runs `code` in a fresh interpreter that sees the host's modules and
        a virtual display, with this test's folder as its argument."""
        with virtual_display() as display:
            env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
            env.update(DISPLAY=display, PYTHONPATH=HOST_DIR)
            return subprocess.run([PYTHON, "-c", code, self.dir], env=env, capture_output=True, text=True,
                                  timeout=60)

    def check_svg(self, path, points, caption):
        root = ET.parse(path).getroot()
        ns = {"s": "http://www.w3.org/2000/svg"}
        lines = root.findall("s:polyline", ns)
        self.assertEqual(len(lines), 1)
        coords = [tuple(map(float, p.split(","))) for p in lines[0].get("points").split()]
        self.assertEqual(len(coords), len(points))
        # higher balances are drawn higher up, later spins further right
        for (x1, y1), (x2, y2), (s1, b1), (s2, b2) in zip(coords, coords[1:], points, points[1:]):
            self.assertLess(x1, x2)
            self.assertEqual(y1 < y2, b1 > b2)
            self.assertEqual(y1 == y2, b1 == b2)
        texts = "".join(t.text or "" for t in root.iter("{http://www.w3.org/2000/svg}text"))
        self.assertIn(caption, texts)

    def test_without_a_display_the_plot_goes_to_svg(self):
        Live_Graph.headless = True
        graph = Live_Graph.LiveGraph("Live Stats", "Quorvex", "assets/Rulvanta_logo.ico", 100)
        self.assertFalse(graph.has_window)
        xs, ys = [0], [100]
        graph.update_graph("Quorvex", xs, ys, 0)
        graph.keep_alive()
        for spin, balance in ((1, 97), (2, 104.5), (3, 104.5), (4, 99)):
            xs.append(spin)
            ys.append(balance)
            graph.update_graph("Quorvex", xs, ys, 3)
            graph.keep_alive()
        xs.append(99)  # later changes of the caller's lists are not the graph's
        graph.run()
        self.assertEqual(Live_Graph.last_svg_path, graph.svg_path)
        self.assertEqual(os.path.dirname(graph.svg_path), self.dir)
        self.check_svg(graph.svg_path, list(zip(range(5), [100, 97, 104.5, 104.5, 99])),
                       "balance 99, stake 3")
        graph.destroy()
        graph.update_graph("Quorvex", [0], [100], 0)
        graph.keep_alive()

    def test_a_single_point_plots(self):
        Live_Graph.headless = True
        graph = Live_Graph.LiveGraph("Live Stats", "Quorvex", "x.ico", 50)
        graph.update_graph("Quorvex", [1], [50], 0)
        graph.run()
        self.check_svg(graph.svg_path, [(1, 50)], "balance 50, stake 0")

    def test_round_ticks(self):
        cases = [  # low, high, most, whole, ticks
            (47.5, 112.5, 6, False, [60, 80, 100]), (0, 37, 10, True, [0, 5, 10, 15, 20, 25, 30, 35]),
            (0, 3, 10, True, [0, 1, 2, 3]), (99.2, 100.9, 6, False, [99.5, 100, 100.5]),
            (0.01, 0.07, 6, False, [0.02, 0.04, 0.06]), (5, 5, 6, False, [5]),
        ]
        for low, high, most, whole, ticks in cases:
            with self.subTest(low=low, high=high):
                self.assertEqual(Live_Graph.round_ticks(low, high, most, whole), ticks)

    def test_the_plot_names_its_axes_levels_and_outcome(self):
        Live_Graph.headless = True
        saved = (Live_Graph.levels, Live_Graph.currency, Live_Graph.on_run)
        self.addCleanup(lambda: setattr(Live_Graph, "levels", saved[0]) or
                        setattr(Live_Graph, "currency", saved[1]) or setattr(Live_Graph, "on_run", saved[2]))
        Live_Graph.levels = {"goal": 110, "loss floor": 50}
        Live_Graph.currency = "EUR"
        Live_Graph.on_run = lambda graph: graph.set_outcome("Won", "the goal was reached")
        graph = Live_Graph.LiveGraph("Live Stats", "Quorvex", "x.ico", 100)
        graph.update_graph("Quorvex", [0, 1, 2, 3, 5], [100, 97, 104.5, 107, 111], 0)
        graph.run()
        root = ET.parse(graph.svg_path).getroot()
        ns = "{http://www.w3.org/2000/svg}"
        self.assertEqual(root.find(ns + "title").text, "Live Stats - Quorvex: Won (the goal was reached)")
        texts = [t.text for t in root.iter(ns + "text")]
        self.assertEqual(texts[0], "Quorvex: Won, balance 111")
        # the x axis counts the engine's plot points, not the table's spins
        for text in ("spins the engine staked on", "balance (EUR)", "start 100", "goal 110", "loss floor 50"):
            self.assertIn(text, texts)
        dashed = [line for line in root.iter(ns + "line") if line.get("stroke-dasharray")]
        self.assertEqual(len(dashed), 3)  # the start, the goal and the loss floor
        heights = sorted(float(line.get("y1")) for line in dashed)
        self.assertLess(heights[0], heights[1])  # the goal above the start above the floor
        ticks = [t for t in root.iter(ns + "text") if t.get("font-size") == "11"]
        y_ticks = [float(t.text) for t in ticks if t.get("text-anchor") == "end"]
        x_ticks = [float(t.text) for t in ticks if t.get("text-anchor") == "middle"]
        self.assertEqual(y_ticks, [50, 60, 70, 80, 90, 100, 110])
        self.assertEqual(x_ticks, [0, 1, 2, 3, 4, 5])

    @unittest.skipUnless(shutil.which("Xvfb"), "needs Xvfb")
    def test_a_real_window_under_a_virtual_display(self):
        code = r"""
import Live_Graph, sys, time
Live_Graph.output_dir = sys.argv[1]
g = Live_Graph.LiveGraph("Live Stats", "Quorvex", "assets/Rulvanta_logo.ico", 100)
assert g.has_window, "no window"
g.update_graph("Quorvex", [0], [100], 0); g.keep_alive()
g.update_graph("Quorvex", [0, 1], [100, 103], 2); g.keep_alive()
assert g.root.title() == "Live Stats"
assert len(g.canvas.find_all()) > 5
shown = lambda: [g.canvas.itemcget(i, "text") for i in g.canvas.find_all() if g.canvas.type(i) == "text"]
assert "Quorvex: balance 103, stake 2" in shown(), shown()
g.set_outcome("Lost", "the next stake could pass the loss floor")  # the window shows how the run ended
assert g.root.title() == "Live Stats - Quorvex: Lost", g.root.title()
assert "Quorvex: Lost, balance 103" in shown(), shown()
Live_Graph.close_after = 0.2
t = time.time(); g.run(); took = time.time() - t
assert 0.15 < took < 5, took
assert not g.has_window
g.update_graph("Quorvex", [0, 1, 2], [100, 103, 99], 0); g.keep_alive(); g.run()  # after destroy
h = Live_Graph.LiveGraph("Live Stats", "Quorvex", "x.ico", 100)
h.root.destroy()  # closed from outside, as the user would
h.update_graph("Quorvex", [0], [100], 0); h.keep_alive(); h.run()
Live_Graph.close_after = 1e300  # longer than Tk counts: the window stays until it is closed
k = Live_Graph.LiveGraph("Live Stats", "Quorvex", "x.ico", 100)
k.root.after(300, k.destroy)
t = time.time(); k.run(); took = time.time() - t
assert 0.25 < took < 5, took
print("ok", g.svg_path)
"""
        proc = self.run_with_a_display(code)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertTrue(proc.stdout.startswith("ok " + self.dir), proc.stdout)


    @unittest.skipUnless(shutil.which("Xvfb"), "needs Xvfb")
    def test_ctrl_c_handled_inside_a_window_callback_interrupts_the_caller(self):
        # The signal is raised inside a Tk callback, which is where Ctrl-C is
        # usually handled while the window waits: Tk itself would print it and
        # wait on for ever.
        code = r"""
import Live_Graph, signal, sys, time
Live_Graph.output_dir = sys.argv[1]
Live_Graph.close_after = None  # stays open until closed
def ctrl_c():
    signal.raise_signal(signal.SIGINT)
for waits in ("run", "keep_alive"):
    g = Live_Graph.LiveGraph("Live Stats", "Quorvex", "x.ico", 100)
    g.root.after(200, ctrl_c)
    g.root.after(4000, g.destroy)  # what would end a loop that swallowed it
    t = time.time()
    try:
        if waits == "run":
            g.run()
        else:
            while time.time() - t < 4:
                g.keep_alive()
                time.sleep(0.01)
    except KeyboardInterrupt:
        print(waits, "interrupted", time.time() - t)
    else:
        print(waits, "went on")
    g.destroy()
"""
        proc = self.run_with_a_display(code)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        lines = [line.split() for line in proc.stdout.splitlines()]
        self.assertEqual([line[:2] for line in lines], [["run", "interrupted"], ["keep_alive", "interrupted"]],
                         proc.stdout + proc.stderr)
        for line in lines:
            self.assertLess(float(line[2]), 3, "at once, not when the window closes")
        self.assertNotIn("Traceback", proc.stderr)

if __name__ == "__main__":
    unittest.main()
