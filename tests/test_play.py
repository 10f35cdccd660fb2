"""The main command: tools/play.py, run as a person would run it."""
import email
import email.policy
import importlib.util
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("QV_SOURCE_DIR", os.path.dirname(HERE))
MODULE_DIR = os.environ.get("QV_MODULE_DIR", os.path.join(SOURCE_DIR, "build", "python"))
PYTHON = os.environ.get("QV_PYTHON", sys.executable)
PLAY = os.path.join(SOURCE_DIR, "tools", "play.py")
sys.path.insert(0, os.path.join(SOURCE_DIR, "host"))

import sim_table  # noqa: E402


def load_play():
    spec = importlib.util.spec_from_file_location("play", PLAY)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class BalanceCheck(unittest.TestCase):
    """How the command judges the engine's balance against the table's."""

    def table(self, balance_cents, refused=0, missed=0, on_layout=0):
        t = sim_table.Table("c", 1, seed=1, balance=balance_cents / 100)
        t.refused_gates, t.missed_closings = refused, missed
        if on_layout:
            t.layout = [(("dozen", 1), on_layout)]
        return t

    def test_cases(self):
        check = load_play().balance_check
        cases = [  # engine balance, table, agrees, explained, words in the text
            (110.0, self.table(11000), True, True, ["110.00 agrees with the table's ledger (110.00)"]),
            (100.30000000000001, self.table(10030), True, True, ["100.30 agrees"]),
            (97, self.table(10000, refused=2), False, True,
             ["differ by -3.00, by design", "refused stakes 2 time(s)", "gate was false"]),
            (95.5, self.table(9800, missed=1, on_layout=300), False, True,
             ["by design", "failed to close 1 time(s)", "unsettled", "3.00 in chips is still on the table"]),
            (104, self.table(10000), False, False, ["differ by 4.00", "DISAGREE"]),
        ]
        for engine, table, agrees, explained, words in cases:
            with self.subTest(engine=engine):
                got_agrees, got_explained, text = check(engine, table)
                self.assertEqual((got_agrees, got_explained), (agrees, explained), text)
                for word in words:
                    self.assertIn(word, text)


def module_built():
    return any(name.startswith("Quorvex.") for name in os.listdir(MODULE_DIR)) \
        if os.path.isdir(MODULE_DIR) else False


@unittest.skipUnless(module_built(), "the Quorvex module is not built")
class MainCommand(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="play-test-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def play(self, *flags, env=None):
        full_env = {k: v for k, v in os.environ.items()
                    if k not in ("LD_PRELOAD", "RULVANTA_SMTP_HOST", "DISPLAY")}
        full_env.update(env or {})
        if os.environ.get("LD_PRELOAD"):  # the sanitizer run: the engine runs under it too
            full_env["LD_PRELOAD"] = os.environ["LD_PRELOAD"]
        proc = subprocess.run([PYTHON, PLAY, "--module-dir", MODULE_DIR, "--data-dir", self.dir] + list(flags),
                              capture_output=True, text=True, env=full_env, timeout=300, cwd=self.dir)
        return proc

    def summary(self, out):
        found = {}
        for key in ("outcome", "record", "plot", "stored history", "report", "table ledger",
                    "balance check", "settings file"):
            match = re.search(r"^%s: (.*)$" % key, out, re.M)
            if match:
                found[key] = match.group(1)
        return found

    def test_a_default_run(self):
        proc = self.play("--goal", "5", "--window", "5")
        self.assertEqual(proc.returncode, 0, proc.stdout[-3000:] + proc.stderr)
        out = proc.stdout
        got = self.summary(out)
        # the engine's own lines and the table's spins are on the console
        self.assertRegex(out, r"(?m)^hits:\[\d+, \d+, \d+, \d+, \d+, \d+\]$")
        self.assertRegex(out, r"(?m)^indexes:\[[1-6](, [1-6])*\]$")
        self.assertRegex(out, r"(?m)^steps:\[\d+, \d+, \d+, \d+, \d+, \d+\]$")
        self.assertRegex(out, r"(?m)^table: spin \d+ -> \d+ (red|black|green)")
        self.assertIn("stand-in screen of 1920x1080", out)
        self.assertIn(got["outcome"], ("Won", "Lost", "Tied", "Table Limit"))
        record = eval(got["record"], {})  # a printed list of plain values
        self.assertEqual(len(record), 9)
        self.assertEqual(record[1:4], ["Simulated Casino", "Quorvex", 1])
        self.assertEqual(record[7], got["outcome"])
        if got["outcome"] == "Won":
            self.assertGreaterEqual(record[6], 105)
        self.assertRegex(got["balance check"], r"^the engine's final balance [\d.]+ agrees with the table's ledger")
        self.assertIn("balance %.2f" % record[6], got["table ledger"])
        # the plot, the stored history and the report are where the command says
        plot = got["plot"]
        self.assertTrue(plot.startswith(os.path.join(self.dir, "plots")) and plot.endswith(".svg"), plot)
        ET.parse(plot)
        database = got["stored history"].split(" (")[0]
        self.assertEqual(database, os.path.join(self.dir, "rulvanta.sqlite3"))
        connection = sqlite3.connect(database)
        try:
            rows = connection.execute("SELECT casino, strategy, balance, result FROM history").fetchall()
            series = connection.execute("SELECT series FROM balance_series ORDER BY id").fetchall()
        finally:
            connection.close()
        self.assertEqual(rows, [("Simulated Casino", "Quorvex", record[6], record[7])])
        self.assertEqual(len(series), 2)
        report = got["report"]
        self.assertTrue(report.startswith(os.path.join(self.dir, "outbox")), report)
        with open(report, "rb") as f:
            message = email.message_from_binary_file(f, policy=email.policy.default)
        self.assertEqual(message["To"], "player@example.com")
        self.assertTrue(message["From"])
        self.assertIn(record[7], message["Subject"])

    def test_sections_from_the_settings_file(self):
        proc = self.play("--type", "Sections", "--prog", "Scaled Progression A", "--window", "4",
                         "--base-unit", "0.1", "--goal", "2", "--no-live-stats", "--settings-file",
                         "--seed", "3", "--from", "sim-sender@example.org", "--to", "me@example.net")
        self.assertEqual(proc.returncode, 0, proc.stdout[-3000:] + proc.stderr)
        got = self.summary(proc.stdout)
        with open(got["report"], "rb") as f:
            message = email.message_from_binary_file(f, policy=email.policy.default)
        self.assertEqual((message["From"], message["To"]), ("sim-sender@example.org", "me@example.net"))
        self.assertRegex(proc.stdout, r"(?m)^hits:\[\d+, \d+, \d+\]$")
        self.assertNotRegex(proc.stdout, r"(?m)^indexes:")
        self.assertEqual(got["plot"], "none (live stats off)")
        self.assertRegex(got["settings file"], r"form_data\.txt, 0 bytes after the run$")
        self.assertIn("agrees", got["balance check"])

    def test_unsettled_spins_are_explained(self):
        proc = self.play("--close-miss", "0.3", "--gate-miss", "0.2", "--no-live-stats", "--goal", "5",
                         "--quiet-table", "--seed", "5")
        self.assertEqual(proc.returncode, 0, proc.stdout[-3000:] + proc.stderr)
        got = self.summary(proc.stdout)
        self.assertNotRegex(proc.stdout, r"(?m)^table: spin")
        # with this seed both kinds of miss happen and the balances part ways
        check = got["balance check"]
        self.assertIn("by design", check)
        self.assertIn("can_I_bet false", check)
        self.assertIn("bet_time_closed false", check)
        self.assertNotIn("DISAGREE", check)
        engine, table = re.match(r"the engine's final balance (-?[\d.]+) and the table's ledger (-?[\d.]+)",
                                 check).groups()
        self.assertIn("balance %s" % table, got["table ledger"])
        self.assertEqual(float(engine), eval(got["record"], {})[6])

    def test_a_run_that_cannot_start_says_so(self):
        proc = self.play("--window", "0", "--no-live-stats")
        self.assertEqual(proc.returncode, 2, proc.stdout + proc.stderr)
        self.assertIn("ValueError", proc.stderr)
        self.assertIn("the run ended with an error; nothing was reported", proc.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "outbox")))
        bad = self.play("--gate-miss", "1")
        self.assertNotEqual(bad.returncode, 0)
        self.assertIn("--gate-miss", bad.stderr)


if __name__ == "__main__":
    unittest.main()
