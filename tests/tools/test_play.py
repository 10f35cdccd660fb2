"""The main command: quorvex_tools.play and ./play.sh, run as a person would run them."""
import csv
import dataclasses
import email
import email.policy
import json
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import time
import unittest
import xml.etree.ElementTree as ET

from tests.support import qv_support
from tests.support.folders import temporary_folder
from tests.support.project_copy import project_copy
from tests.support.qv_support import MODULE_DIR, NO_FOREIGN_LEAK_REPORTS, PYTHON, SOURCE_DIR

PLAY = qv_support.tool_command("play")
qv_support.put_host_first()

import sim_table  # noqa: E402
from quorvex_tools import run_settings, spin_log, stop_reason  # noqa: E402
from quorvex_tools.lab import runner  # noqa: E402
from quorvex_tools.engine_contract import run_record  # noqa: E402
from quorvex_tools.balance_check import balance_check  # noqa: E402

STRICT = email.policy.default.clone(raise_on_defect=True)


def load_play():
    import quorvex_tools.play
    return quorvex_tools.play




def command_env(env=None):
    full_env = {k: v for k, v in os.environ.items()
                if k not in ("LD_PRELOAD", "RULVANTA_SMTP_HOST", "DISPLAY", "QUORVEX_SENDER_ADDRESS")}
    full_env.update(env or {})
    if os.environ.get("LD_PRELOAD") and "LD_PRELOAD" not in (env or {}):
        full_env["LD_PRELOAD"] = os.environ["LD_PRELOAD"]  # the sanitizer run: the engine runs under it
    return full_env


def summary_of(out):
    """The summary's lines after the run, by their key ("outcome", "plot", ...)."""
    found = {}
    for key in ("outcome", "stopped", "record", "plot", "stored run", "report", "table ledger",
                "balance check", "settings file", "spin log"):
        match = re.search(r"^%s: (.*)$" % key, out, re.M)
        if match:
            found[key] = match.group(1)
    return found


class Folder(unittest.TestCase):
    def setUp(self):
        self.dir = temporary_folder(self, "play-test-")
        self.data = os.path.join(self.dir, "data")

    def play(self, *flags, env=None, timeout=300):
        return subprocess.run(PLAY + ["--module-dir", MODULE_DIR, "--data-dir", self.data] + list(flags),
                              capture_output=True, text=True, env=command_env(env), timeout=timeout,
                              cwd=self.dir)

    def appdata(self, content):
        folder = os.path.join(self.dir, "appdata")
        os.makedirs(os.path.join(folder, "Brisklot_Roulette"), exist_ok=True)
        with open(os.path.join(folder, "Brisklot_Roulette", "form_data.txt"), "w") as f:
            f.write(content if isinstance(content, str) else json.dumps(content))
        return folder


class BalanceCheck(unittest.TestCase):
    """How the command judges the engine's balance against the table's."""

    def table(self, balance_cents, refused=0, missed=0, on_layout=0, closed=0, chips=(0, 0)):
        t = sim_table.Table("c", 1, seed=1, balance=balance_cents / 100)
        t.refused_windows, t.unclosed_bets, t.closings = refused, missed, closed
        t.refused_chips, t.refused_chip_cents = chips
        if on_layout:
            t.layout = [(("dozen", 1), on_layout)]
        return t

    def test_cases(self):
        check = balance_check
        cases = [  # engine balance, table, agrees, explained, words in the text
            (110.0, self.table(11000), True, True, ["110.00 agrees with the table's ledger (110.00)"]),
            (100.30000000000001, self.table(10030), True, True, ["100.30 agrees"]),
            (97, self.table(10000, refused=2), False, True,
             ["differ by -3.00, by design", "refused stakes 2 times", "gate was false"]),
            (95.5, self.table(9800, missed=1, on_layout=300, closed=4), False, True,
             ["by design", "failed to close 1 of the 5 times asked", "unsettled",
              "3.00 in chips is still on the table"]),
            # the chips that did not fit the table's balance were never placed
            (-3, self.table(200, chips=(1, 500)), False, True,
             ["differ by -5.00, by design", "refused 1 chip worth 5.00 that did not fit its balance"]),
            (25, self.table(4000, chips=(3, 1500), refused=1), False, True, ["refused 3 chips worth 15.00",
                                                                             "refused stakes 1 time "]),
            # the balances agree, and yet the closings that never came took money
            (50, self.table(5000, missed=25, on_layout=5000), True, True,
             ["agrees", "the table never closed its betting time (bet_time_closed false every time, 25 in all)",
              "the run lost 50.00 to it"]),
            (50, self.table(5000, missed=51, closed=1, on_layout=2000), True, True,
             ["failed to close 51 of the 52 times asked", "the run lost 20.00 to it"]),
            (104, self.table(10000), False, False, ["differ by 4.00", "DISAGREE"]),
        ]
        for engine, table, agrees, explained, words in cases:
            with self.subTest(engine=engine):
                got_agrees, got_explained, text = check(engine, table)
                self.assertEqual((got_agrees, got_explained), (agrees, explained), text)
                for word in words:
                    self.assertIn(word, text)


class Refusals(Folder):
    """Every flag is checked before anything runs: one line on stderr naming
    the flag, exit 2, nothing stored or sent. None of this needs the engine."""

    def test_each_class_of_bad_value(self):
        missing = os.path.join(self.dir, "no", "such")
        not_json = self.appdata("{not json")
        cases = [  # flags, the flag the line names
            (["--type", "dcx"], "--type"), (["--type", ""], "--type"),
            (["--prog", "Martingale"], "--prog"), (["--prog", "Scaled Progression D"], "--prog"),
            (["--win", "5"], "--win"), (["--max-l", "5"], "--max-l"),  # no abbreviation of a flag
            (["--max-spins", "0"], "--max-spins"), (["--max-spins", "many"], "--max-spins"),
            # a goal of more base units than a run (and the sizing model) can follow
            (["--base-unit", "0.1", "--goal", "1000000.1"], "--goal"),
            (["--window", "0"], "--window"), (["--window", "2.5"], "--window"),
            (["--window", "101"], "--window"),  # longer than the table's display of 100 results
            (["--window", "9" * 30], "--window"),
            (["--light-polls", "-1"], "--light-polls"), (["--light-polls", "x"], "--light-polls"),
            (["--base-unit", "0"], "--base-unit"), (["--balance", "-10"], "--balance"),
            (["--goal", "-5"], "--goal"), (["--max-loss", "0"], "--max-loss"),
            (["--goal", "nan"], "--goal"), (["--balance", "inf"], "--balance"),
            (["--goal", "0.001"], "--goal"), (["--max-dozen", "0"], "--max-dozen"),
            # a table maximum below the first stake: the table would refuse it mid-run
            (["--max-dozen", "0.5"], "--max-dozen"), (["--base-unit", "5", "--max-dozen", "4.99"], "--max-dozen"),
            (["--type", "Sections", "--base-unit", "100.5", "--balance", "10000", "--max-loss", "5000"],
             "--base-unit"),  # above the table's 100 on a number
            (["--goal", "1e307"], "--goal"), (["--balance", "1e14"], "--balance"),  # cents a float can't hold
            (["--chips", "1,1e20"], "--chips"),
            (["--base-unit", "1e-300"], "--base-unit"), (["--chips", "1,1e-300"], "--chips"),  # 0 cents
            (["--goal", "1e-9"], "--goal"),
            (["--max-loss", "150"], "--max-loss"),  # above the balance of 100
            (["--chips", "abc"], "--chips"), (["--chips", "0,1"], "--chips"), (["--chips", ","], "--chips"),
            (["--base-unit", "0.3", "--chips", "0.5,1"], "--base-unit"),  # not payable with the chips
            (["--close-after", "-5"], "--close-after"), (["--close-after", "soon"], "--close-after"),
            (["--to", "player@example.com\nBcc: all@example.com"], "--to"), (["--to", "not an address"], "--to"),
            (["--to", "a@example.com, b@example.com"], "--to"), (["--from", "jö@example.com"], "--from"),
            (["--from", "sender@"], "--from"),
            (["--gate-miss", "1"], "--gate-miss"), (["--close-miss", "-0.1"], "--close-miss"),
            (["--seed", "x"], "--seed"), (["--seed", str(2 ** 63)], "--seed"),  # beyond an SQLite INTEGER
            (["--seed", str(-2 ** 63 - 1)], "--seed"), (["--casino", " "], "--casino"), (["--table", "a\nb"], "--table"),
            (["--log", os.path.join(missing, "spins.csv")], "--log"), (["--result", self.dir], "--result"),
            (["--appdata", missing], "--appdata"), (["--appdata", not_json], "--appdata"),
            (["--appdata", not_json, "--type", "DC"], "--type"),
            (["--data-dir", os.path.join(SOURCE_DIR, "quorvex_tools", "play.py")], "--data-dir"),
            # folders that exist but take no file: found before the run, not after it
            (["--data-dir", "/proc/quorvex-data"], "--data-dir"), (["--log", "/proc/spins.csv"], "--log"),
            (["--result", "/proc/result.json"], "--result"),
            (["--result", "/proc/result.json", "--goal", "-5"], "--goal"),  # no result file, no traceback
            (["--no-such-flag"], "--no-such-flag"),
            # a value or a flag given twice: refused, not merged, nor the last one taken
            (["--chips", "0.1,0.1"], "--chips"), (["--chips", "1,0.5,1.00"], "--chips"),
            (["--seed", "1", "--seed", "2"], "--seed"), (["--seed=1", "--seed", "1"], "--seed"),
            (["--prog", "Fibonacci", "--type", "DC", "--prog", "Fibonacci"], "--prog"),
            (["--quiet-table", "--quiet-table"], "--quiet-table"),
            (["--casino", "--seed", "--seed", "2", "--seed", "3"], "--seed"),  # the first --seed is a value
        ]
        for flags, flag in cases:
            with self.subTest(flags=flags):
                proc = self.play(*flags)
                self.assertEqual(proc.returncode, 2, proc.stdout + proc.stderr)
                lines = proc.stderr.splitlines()
                self.assertEqual(len(lines), 1, proc.stderr)
                self.assertTrue(lines[0].startswith("play: "), lines[0])
                self.assertIn(flag, lines[0])
                self.assertNotIn("Traceback", proc.stderr)
                self.assertEqual(proc.stdout, "")
                self.assertFalse(os.path.exists(self.data), "nothing is stored or sent")

    def test_the_tables_maxima_from_its_variable_are_checked_before_the_run(self):
        cases = [  # RULVANTA_MAX_BETS, flags, the name the line gives
            ("0.5,200,300,400,600,1000,2000", ["--type", "Sections"], "--base-unit"),  # 1 on a number first
            ("x", [], "RULVANTA_MAX_BETS"), ("100,200", [], "RULVANTA_MAX_BETS"),  # no dozen entry
            ("100,200,300,400,600,-1,2000", [], "RULVANTA_MAX_BETS"),
        ]
        for value, flags, named in cases:
            with self.subTest(value=value, flags=flags):
                proc = self.play(*flags, env={"RULVANTA_MAX_BETS": value})
                self.assertEqual(proc.returncode, 2, proc.stdout + proc.stderr)
                self.assertRegex(proc.stderr, r"\Aplay: %s takes [^\n]+\n\Z" % re.escape(named))
                self.assertFalse(os.path.exists(self.data), "nothing is stored or sent")

    @unittest.skipUnless(qv_support.module_built("Quorvex"), "the Quorvex module is not built")
    def test_a_table_maximum_equal_to_the_first_stake_plays(self):
        cases = [  # flags, RULVANTA_MAX_BETS
            (["--base-unit", "2", "--max-dozen", "2"], None),
            (["--type", "Sections"], "1,200,300,400,600,1000,2000"),
        ]
        for flags, max_bets in cases:
            with self.subTest(flags=flags):
                proc = self.play("--no-live-stats", "--quiet-table", "--quiet-engine", *flags,
                                 env={"RULVANTA_MAX_BETS": max_bets} if max_bets else None)
                self.assertIn(proc.returncode, (0, 1), proc.stdout[-2000:] + proc.stderr)
                self.assertRegex(proc.stdout, r"(?m)^outcome: ")

    def test_the_sender_variable_is_checked_as_from_is(self):
        # --from's default; the engine would otherwise send a malformed header or fail after the run
        for value in ("not an address", "a@example.com\nBcc: all@example.com", "jö@example.com"):
            with self.subTest(value=value):
                proc = self.play(env={"QUORVEX_SENDER_ADDRESS": value})
                self.assertEqual(proc.returncode, 2, proc.stdout[-2000:] + proc.stderr)
                self.assertRegex(proc.stderr, r"^play: QUORVEX_SENDER_ADDRESS takes one e-mail address .*\n$")
                self.assertFalse(os.path.exists(self.data), "nothing is stored or sent")

    def test_settings_file_values_are_checked_as_the_flags_are(self):
        good = {"Quorvex_prog": "Fibonacci", "wait": "6", "Quorvex_type": "DC"}
        cases = [  # file content, words of the refusal
            (dict(good, Quorvex_type="dc"), '"DC" or "Sections" exactly'),
            (dict(good, Quorvex_prog="Scaled"), "Quorvex_prog"),
            (dict(good, wait="0"), '"wait"'), (dict(good, wait=" "), '"wait"'),
            (dict(good, wait="abc"), '"wait"'), (dict(good, wait="101"), '"wait" to a whole number from 1 to 100'),
            ([1, 2], "JSON object"), ("\n", "JSON object"),
        ]
        for content, words in cases:
            with self.subTest(content=content):
                folder = self.appdata(content)
                result = os.path.join(self.dir, "result.json")
                proc = self.play("--appdata", folder, "--result", result)
                self.assertEqual(proc.returncode, 2, proc.stderr)
                self.assertIn(words, proc.stderr)
                self.assertEqual(len(proc.stderr.splitlines()), 1)
                with open(result) as f:
                    got = json.load(f)
                self.assertEqual((got["exit"], got["outcome"], got["record"]), (2, None, None))
                self.assertIn("--appdata", got["error"])

    def test_names_in_any_letter_case_map_to_the_exact_name(self):
        play = load_play()
        cases = [  # flags, the settings field, the name played
            (["--prog", "fibonacci"], "prog", "Fibonacci"),
            (["--prog", "SCALED progression  b"], "prog", "Scaled Progression B"),
            (["--prog", " Scaled Progression C "], "prog", "Scaled Progression C"),
            (["--type", "dc"], "type", "DC"), (["--type", "SECTIONS"], "type", "Sections"),
        ]
        for flags, field, name in cases:
            with self.subTest(flags=flags):
                options = play.check_args(play.parser().parse_args(flags))
                self.assertEqual(getattr(options.settings, field), name)

    def test_result_help_lists_every_key_of_the_file(self):
        result = os.path.join(self.dir, "result.json")
        proc = self.play("--goal", "-5", "--result", result)  # a refusal still writes the file
        self.assertEqual(proc.returncode, 2)
        with open(result) as f:
            keys = set(json.load(f))
        help_text = subprocess.run(PLAY + ["--help"], capture_output=True, text=True, env=command_env()).stdout
        listed = re.search(r"--result FILE\s+(.*?)\n  --", help_text, re.S).group(1)
        listed = set(re.findall(r"\b[a-z_]+\b", " ".join(listed.split())))
        self.assertTrue(keys <= listed, keys - listed)

    def test_light_polls_wait_as_the_help_says(self):
        # the engine waits 7 seconds at the first true poll, then polls on without waiting
        help_text = " ".join(subprocess.run(PLAY + ["--help"], capture_output=True, text=True,
                                            env=command_env()).stdout.split())
        self.assertIn("any N above 0 waits 7 seconds once", help_text)
        sleeps = []
        with runner.LabHost(MODULE_DIR) as host:
            clock_sleep = host.clock.sleep
            host.clock.sleep = lambda seconds: (sleeps.append(seconds), clock_sleep(seconds))
            for polls in (0, 1, 4):
                with self.subTest(polls=polls):
                    sleeps.clear()
                    settings = dataclasses.replace(run_settings.DEFAULTS, light_polls=polls, goal=5, window=5)
                    self.assertIsNone(host.play(settings, 3).error)
                    self.assertEqual([s for s in sleeps if s >= 1], [7] * bool(polls))
                    self.assertEqual(len(host.Rulvanta.messages), 2 * bool(polls))

    def test_help_names_the_exit_codes(self):
        proc = subprocess.run(PLAY + ["--help"], capture_output=True, text=True, env=command_env())
        self.assertEqual(proc.returncode, 0)
        for code, words in (("0", "agrees"), ("1", "disagree"), ("2", "bad usage"), ("3", "error"),
                            ("130", "interrupted")):
            self.assertRegex(proc.stdout, r"(?m)^  %s +.*%s" % (code, words))


class Addresses(unittest.TestCase):
    def test_header_forms(self):
        from quorvex_tools import addresses
        from quorvex_tools.cli import UsageError
        cases = [
            ("player@example.com", "player@example.com"),
            ("Player One <one@example.com>", "Player One <one@example.com>"),
            ("me@bücher.example", "me@xn--bcher-kva.example"),  # IDNA, as headers require
        ]
        for text, form in cases:
            self.assertEqual(addresses.parse_address(text, "--to"), form)
        for text in ("a@b.c\r\nBcc: x@y.z", "jö@example.com", "a@b", "", "a@b.c d@e.f", "<a@b.c"):
            with self.subTest(text=text), self.assertRaisesRegex(UsageError, "^--to takes"):
                addresses.parse_address(text, "--to")


@unittest.skipUnless(qv_support.module_built("Quorvex"), "the Quorvex module is not built")
class DefaultRun(unittest.TestCase):
    """One run with the default settings (goal 5, window 5), every output
    asked for: the console, the plot, the stored run, the report, the spin
    log and the result file, each checked by a test of its own."""

    @classmethod
    def setUpClass(cls):
        cls.dir = temporary_folder(cls, "play-test-")
        cls.data = os.path.join(cls.dir, "data")
        cls.log = os.path.join(cls.dir, "spins.csv")
        cls.result = os.path.join(cls.dir, "result.json")
        cls.proc = subprocess.run(
            PLAY + ["--module-dir", MODULE_DIR, "--data-dir", cls.data, "--goal", "5", "--window", "5",
                    "--log", cls.log, "--result", cls.result, "--close-after", "0.1",
                    "--from", "sim-sender@example.org"],
            capture_output=True, text=True, cwd=cls.dir, timeout=300,
            env=command_env({"QUORVEX_SENDER_ADDRESS": "not an address"}))  # --from takes its place
        cls.out = cls.proc.stdout
        cls.got = summary_of(cls.out)

    def setUp(self):
        self.assertEqual(self.proc.returncode, 0, self.out[-3000:] + self.proc.stderr)

    def record(self):
        return eval(self.got["record"], {})  # a printed list of plain values

    def test_console(self):
        # the engine's own lines and the table's spins are on the console
        out, got = self.out, self.got
        self.assertRegex(out, r"(?m)^hits:\[\d+, \d+, \d+, \d+, \d+, \d+\]$")
        self.assertRegex(out, r"(?m)^indexes:\[[1-6](, [1-6])*\]$")
        self.assertRegex(out, r"(?m)^table: spin \d+ -> \d+ (red|black|green)")
        self.assertIn("stand-in screen of 1920x1080", out)
        record = self.record()
        self.assertEqual(record[1:4], ["Simulated Casino", "Quorvex", 1])
        self.assertEqual((got["outcome"], run_record(record).result), ("Won", "Won"))
        self.assertRegex(got["stopped"], r"^the goal was reached: balance 10\d\.\d\d against the goal 105\.00")
        # the outcome and the stop reason come before the rest of the summary
        self.assertLess(out.index("\nstopped: "), out.index("\nrecord: "))
        self.assertRegex(got["balance check"], r"^the engine's final balance [\d.]+ agrees with the table's ledger")

    def test_plot(self):
        # axis titles, the goal and loss floor dashed, the outcome in the title
        plot = self.got["plot"]
        self.assertTrue(plot.startswith(os.path.join(self.data, "plots")) and plot.endswith(".svg"), plot)
        svg = ET.parse(plot).getroot()
        texts = [t.text for t in svg.iter("{http://www.w3.org/2000/svg}text")]
        self.assertIn("spins the engine staked on", texts)
        self.assertIn("balance (EUR)", texts)
        self.assertIn("goal 105", texts)
        self.assertIn("loss floor 50", texts)
        self.assertIn("Won", svg.find("{http://www.w3.org/2000/svg}title").text)

    def test_stored_run(self):
        # the stored run, its series and its history row under one run id
        got, record = self.got, self.record()
        database, run_id = re.match(r"(.*), run (\d+) ", got["stored run"]).groups()
        self.assertEqual(database, os.path.join(self.data, "rulvanta.sqlite3"))
        connection = sqlite3.connect(database)
        try:
            run = connection.execute(
                "SELECT strategy_type, progression, trigger_window, base_unit, initial_balance, goal, max_loss,"
                " seed, casino, table_name, currency, outcome, final_balance, stopped, record FROM runs"
                " WHERE id = ?", (run_id,)).fetchone()
            series = connection.execute("SELECT series FROM balance_series WHERE run_id = ? ORDER BY id",
                                        (run_id,)).fetchall()
            history = connection.execute("SELECT result, run_id FROM history").fetchall()
        finally:
            connection.close()
        self.assertEqual(run[:11], ("DC", "Fibonacci", 5, 1, 100, 5, 50, 7, "Simulated Casino", "Table 1", "EUR"))
        self.assertEqual(run[11:14], ("Won", run_record(record).balance, got["stopped"]))
        self.assertEqual(json.loads(run[14]), record)
        self.assertEqual(len(series), 2)
        self.assertEqual(history, [("Won", int(run_id))])

    def test_report(self):
        # well formed, naming the run's settings and why it stopped
        with open(self.got["report"], "rb") as f:
            message = email.message_from_binary_file(f, policy=STRICT)
        self.assertEqual((message["From"], message["To"]), ("sim-sender@example.org", "player@example.com"))
        self.assertIn("Won", message["Subject"])
        body = message.get_content()
        for line in ("Type:            DC", "Progression:     Fibonacci", "Trigger window:  5 spins",
                     "Loss limit:      50 EUR", "Stopped:         " + self.got["stopped"]):
            self.assertIn(line, body)
        self.assertRegex(body, r"Spins:           \d+ played, \d+ staked on")

    def test_spin_log(self):
        # one line per spin of the table, the balance the ledger's
        with open(self.log, newline="") as f:
            rows = list(csv.reader(f))
        self.assertEqual(tuple(rows[0]), spin_log.COLUMNS)
        spins = int(re.match(r"(\d+) spins played", self.got["table ledger"]).group(1))
        self.assertEqual([int(r[1]) for r in rows[1:]], list(range(1, spins + 1)))
        self.assertEqual(rows[-1][5], "%.2f" % run_record(self.record()).balance)
        self.assertEqual({r[0] for r in rows[1:]}, {"7"})

    def test_result_file(self):
        with open(self.result) as f:
            got_result = json.load(f)
        self.assertEqual((got_result["exit"], got_result["outcome"], got_result["record"], got_result["error"]),
                         (0, "Won", self.record(), None))
        self.assertEqual(got_result["stopped"], self.got["stopped"])
        self.assertEqual(got_result["settings"]["window"], 5)


@unittest.skipUnless(qv_support.module_built("Quorvex"), "the Quorvex module is not built")
class Runs(Folder):
    def summary(self, out):
        return summary_of(out)

    def test_settings_handed_over_in_the_settings_file(self):
        folder = self.appdata({"Quorvex_prog": "Scaled Progression A", "wait": " 4 ", "Quorvex_type": "Sections",
                               "other": 3})
        result = os.path.join(self.dir, "result.json")
        proc = self.play("--appdata", folder, "--result", result, "--base-unit", "0.1", "--goal", "2",
                         "--no-live-stats", "--seed", "3", "--to", "me@example.net",
                         env={"QUORVEX_SENDER_ADDRESS": "Sender <sim-sender@bücher.example>"})
        self.assertEqual(proc.returncode, 0, proc.stdout[-3000:] + proc.stderr)
        got = self.summary(proc.stdout)
        with open(got["report"], "rb") as f:
            message = email.message_from_binary_file(f, policy=STRICT)
        # the sender variable, in its header form (IDNA), as --from would give it
        self.assertEqual((message["From"], message["To"]),
                         ("Sender <sim-sender@xn--bcher-kva.example>", "me@example.net"))
        self.assertIn("Type:            Sections", message.get_content())
        self.assertRegex(proc.stdout, r"(?m)^hits:\[\d+, \d+, \d+\]$")
        self.assertNotRegex(proc.stdout, r"(?m)^indexes:")
        self.assertEqual(got["plot"], "none (live stats off)")
        self.assertRegex(got["settings file"], r"form_data\.txt, 0 bytes after the run$")
        with open(result) as f:
            played = json.load(f)["settings"]
        self.assertEqual((played["type"], played["prog"], played["window"], played["base_unit"]),
                         ("Sections", "Scaled Progression A", 4, 0.1))

    def test_settings_handed_over_in_a_temporary_settings_file(self):
        result = os.path.join(self.dir, "result.json")
        proc = self.play("--settings-file", "--type", "sections", "--prog", "Scaled Progression C", "--window", "3",
                         "--base-unit", "0.1", "--goal", "2", "--no-live-stats", "--quiet-table", "--result", result)
        self.assertEqual(proc.returncode, 0, proc.stdout[-3000:] + proc.stderr)
        self.assertRegex(proc.stdout, r"(?m)^hits:\[\d+, \d+, \d+\]$")  # the engine read the wheel sections
        path = re.search(r"(?m)^settings file: (.*form_data\.txt), 0 bytes after the run \(a temporary", proc.stdout)
        self.assertTrue(path, proc.stdout[-2000:])
        self.assertFalse(os.path.exists(os.path.dirname(os.path.dirname(path.group(1)))), "removed at the end")
        with open(result) as f:
            played = json.load(f)["settings"]
        self.assertEqual((played["type"], played["prog"], played["window"]), ("Sections", "Scaled Progression C", 3))

    def test_a_type_in_any_letter_case(self):
        result = os.path.join(self.dir, "result.json")
        proc = self.play("--type", "sEcTiOnS", "--base-unit", "0.1", "--goal", "2", "--no-live-stats",
                         "--quiet-table", "--result", result)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertRegex(proc.stdout, r"(?m)^hits:\[\d+, \d+, \d+\]$")  # the wheel sections were played
        with open(result) as f:
            self.assertEqual(json.load(f)["settings"]["type"], "Sections")

    def test_a_run_that_reaches_the_spin_limit(self):
        result = os.path.join(self.dir, "result.json")
        # a wheel section absent 100 spins in a row: the first stake is never expected
        proc = self.play("--type", "Sections", "--window", "100", "--max-spins", "25", "--quiet-engine",
                         "--no-live-stats", "--result", result)
        self.assertEqual(proc.returncode, 0, proc.stdout[-2000:] + proc.stderr)
        warning = [line for line in proc.stderr.splitlines() if "warning" in line]
        self.assertEqual(len(warning), 1, proc.stderr)
        self.assertRegex(warning[0], r"^play: warning: with window 100 the first stake is expected only after "
                                     r"at least [\d.e+]+ table spins .* spin limit of 25 \(--max-spins\)")
        got = self.summary(proc.stdout)
        self.assertEqual(got["outcome"], "Spin Limit")
        self.assertTrue(got["stopped"].startswith("the spin limit: 25 table spins without reaching the goal or "
                                                  "the loss limit"), got["stopped"])
        self.assertIn("25 spins played", got["table ledger"])
        self.assertEqual(got["record"], "none from the engine (it hands its record over at its end, which the run "
                                        "did not reach); the stored run holds the outcome Spin Limit, the stop "
                                        "reason, the table's balance and its spins")
        self.assertEqual(len(re.findall(r"(?m)^table: spin \d+", proc.stdout)), 25)
        # --quiet-engine: the table's lines stay, the engine's go
        self.assertNotRegex(proc.stdout, r"(?m)^(hits|indexes|steps|scales):")
        with open(result) as f:
            written = json.load(f)
        self.assertEqual((written["exit"], written["outcome"], written["stopped"], written["record"]),
                         (0, "Spin Limit", got["stopped"], None))
        self.assertEqual(written["settings"]["max_spins"], 25)
        connection = sqlite3.connect(os.path.join(self.data, "rulvanta.sqlite3"))
        try:
            row = connection.execute("SELECT outcome, stopped, spins, final_balance FROM runs").fetchall()
        finally:
            connection.close()
        self.assertEqual(row, [("Spin Limit", got["stopped"], 25, 100.0)])

    def test_quiet_engine_drops_only_the_engine_lines(self):
        for flags, engine_lines in (([], True), (["--quiet-engine"], False)):
            with self.subTest(flags=flags):
                proc = self.play("--goal", "5", "--window", "5", "--no-live-stats", *flags)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertEqual(bool(re.search(r"(?m)^hits:\[", proc.stdout)), engine_lines)
                self.assertRegex(proc.stdout, r"(?m)^table: spin 1 -> ")
                self.assertRegex(proc.stdout, r"(?m)^outcome: Won$")
                self.assertRegex(proc.stdout, r"(?m)^balance check: ")

    @unittest.skipUnless(shutil.which("Xvfb"), "needs Xvfb")
    def test_an_open_window_is_told_after_what_the_run_left(self):
        display = self.enterContext(qv_support.virtual_display())
        proc = self.play("--goal", "5", "--window", "5", "--close-after", "0.5", "--quiet-table",
                         env=dict(NO_FOREIGN_LEAK_REPORTS, DISPLAY=display))
        self.assertEqual(proc.returncode, 0, proc.stdout[-2000:] + proc.stderr)
        lines = proc.stdout.splitlines()
        told = [i for i, line in enumerate(lines) if line.startswith("the statistics window is open")]
        self.assertEqual(len(told), 1, proc.stdout[-2000:])
        self.assertEqual(lines[told[0]], "the statistics window is open; it closes in 0.5 s (--close-after), "
                                         "Ctrl-C ends now")
        for key in ("outcome: ", "stopped: ", "record: ", "plot: ", "stored run: ", "balance check: "):
            at = [i for i, line in enumerate(lines) if line.startswith(key)]
            self.assertEqual(len(at), 1, key)  # said once, before the wait
            self.assertLess(at[0], told[0], key)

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

    def test_betting_time_that_never_closes(self):
        cases = [  # seed, the words of the balance check
            ("7", "the table never closed its betting time (bet_time_closed false every time, 25 in all): "
                  "the run lost 50.00 to it, in chips still on the table, unsettled"),
            ("5", "the betting time failed to close 51 of the 52 times asked (bet_time_closed false): "
                  "the run lost 20.00 to it"),
        ]
        for seed, words in cases:
            with self.subTest(seed=seed):
                proc = self.play("--close-miss", "0.99", "--seed", seed, "--no-live-stats", "--quiet-table",
                                 "--quiet-engine")
                self.assertEqual(proc.returncode, 0, proc.stdout[-2000:] + proc.stderr)
                got = self.summary(proc.stdout)
                self.assertIn("agrees with the table's ledger (50.00); but " + words, got["balance check"])
                self.assertIn("in chips still on the table, unsettled", got["table ledger"])

    def test_stop_reasons(self):
        cases = [  # flags, outcome, the stop reason's words
            (["--seed", "7", "--goal", "5", "--window", "5"], "Won",
             "the goal was reached: balance 105.00 against the goal 105.00 (start 100.00 + goal 5.00)"),
            # Lost at 101, above the start: the stake due would take the balance below the floor of 97
            (["--seed", "4", "--max-loss", "3", "--goal", "20"], "Lost",
             "the next stake could pass the loss floor: stake 5.00, balance 101.00, floor 97.00 "
             "(start 100.00 - loss limit 3.00); the balance less the stake, 96.00, is below the floor"),
            (["--seed", "1", "--max-dozen", "5"], "Table Limit",
             "the table limit: the next stake 6.00 is above the table's limit of 5.00"),
            (["--seed", "0", "--max-dozen", "3", "--goal", "30"], "Tied",
             "the table limit: the next stake 5.00 is above the table's limit of 3.00"),
            # the money runs out at the table: it refuses the chip that does not fit, the engine
            # plays on, and its last cycle's second group takes it below its floor
            (["--prog", "Scaled Progression A", "--window", "8", "--goal", "5", "--max-loss", "100",
              "--seed", "923"], "Lost", "stake 30.00, balance -3.00, floor 0.00"),
        ]
        for flags, outcome, words in cases:
            with self.subTest(flags=flags):
                proc = self.play(*flags, "--no-live-stats", "--quiet-table")
                self.assertEqual(proc.returncode, 0, proc.stdout[-2000:] + proc.stderr)
                got = self.summary(proc.stdout)
                self.assertEqual(got["outcome"], outcome)
                self.assertIn(words, got["stopped"])
                record = eval(got["record"], {})
                below = re.findall(r"(?m)^below the floor: (.*)$", proc.stdout)
                if run_record(record).balance >= 0:
                    self.assertEqual(below, [])
                    continue
                self.assertEqual(below, ["the run ended at -3.00, 3.00 below its loss floor of 0.00; its last cycle "
                                         "began at 17.00, 17.00 above the floor, and staked 20.00: "
                                         + stop_reason.BELOW_FLOOR_WHY])
                self.assertIn("refused 1 chip worth 5.00", got["table ledger"])
                self.assertIn("differ by -5.00, by design: the table refused 1 chip", got["balance check"])
                if outcome == "Lost" and "-3.00" not in words:
                    self.assertGreater(run_record(record).balance, 100)

    def test_exit_codes_of_a_run_that_fails(self):
        # A mail server that does not answer: the run plays, its record is
        # stored, and sending the report fails.
        closed = socket_port()
        env = {"RULVANTA_SMTP_HOST": "127.0.0.1", "RULVANTA_SMTP_PORT": str(closed)}
        result = os.path.join(self.dir, "result.json")
        for flags, traceback in (([], False), (["--traceback"], True)):
            with self.subTest(flags=flags):
                proc = self.play("--no-live-stats", "--quiet-table", "--result", result, *flags, env=env)
                self.assertEqual(proc.returncode, 3, proc.stdout[-2000:] + proc.stderr)
                self.assertEqual("Traceback (most recent call last)" in proc.stderr, traceback)
                last = proc.stderr.splitlines()[-1]
                self.assertRegex(last, r"^play: the run ended with an error: ConnectionRefusedError: .*; "
                                       r"nothing was reported$")
                if not traceback:
                    self.assertEqual(len(proc.stderr.splitlines()), 1)
                with open(result) as f:
                    got = json.load(f)
                self.assertEqual(got["exit"], 3)
                self.assertTrue(got["error"].startswith("ConnectionRefusedError"))

    def test_a_spin_log_that_fails_to_be_written(self):
        # The folder took a file when the flags were checked, and the disk is full by the run's end.
        play = load_play()
        saved = spin_log.write
        self.addCleanup(setattr, spin_log, "write", saved)

        def full_disk(path, rows):
            raise OSError(28, "No space left on device", path)
        spin_log.write = full_disk
        import contextlib
        import io
        out, err = io.StringIO(), io.StringIO()
        log = os.path.join(self.dir, "spins.csv")
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            code = play.main(["--module-dir", MODULE_DIR, "--data-dir", self.data, "--no-live-stats",
                              "--quiet-table", "--goal", "5", "--log", log])
        self.assertEqual(code, 3, out.getvalue()[-2000:] + err.getvalue())
        self.assertRegex(err.getvalue(), r"^play: the run ended with an error: OSError: \[Errno 28\] No space "
                                         r"left on device: '.*spins\.csv'; the report went to .*\.eml\n$")

    def test_a_closed_pipe_lets_the_run_play_on(self):
        # ./play.sh | head -1: the reader goes after one line; the run still ends, stored and reported
        proc = subprocess.Popen(PLAY + ["--module-dir", MODULE_DIR, "--data-dir", self.data,
                                 "--no-live-stats", "--goal", "5"], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=command_env(), cwd=self.dir)
        self.assertTrue(proc.stdout.readline().startswith(b"play: "))
        proc.stdout.close()
        err = proc.stderr.read().decode()
        self.assertEqual(proc.wait(timeout=300), 0, err)
        self.assertEqual(err, "")
        connection = sqlite3.connect(os.path.join(self.data, "rulvanta.sqlite3"))
        try:
            self.assertEqual(connection.execute("SELECT outcome FROM runs").fetchall(), [("Won",)])
        finally:
            connection.close()
        self.assertEqual(len(os.listdir(os.path.join(self.data, "outbox"))), 1)

    def test_exit_code_when_the_balances_disagree(self):
        # A table that pays a dozen 4:1 while the engine counts 2:1.
        play = load_play()
        saved = dict(sim_table.RETURN_FACTOR)
        sim_table.RETURN_FACTOR["dozen"] = 5
        sim_table.RETURN_FACTOR["column"] = 5
        self.addCleanup(sim_table.RETURN_FACTOR.update, saved)
        import contextlib
        import io
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = play.main(["--module-dir", MODULE_DIR, "--data-dir", self.data, "--no-live-stats",
                              "--quiet-table", "--goal", "5"])
        self.assertEqual(code, 1, out.getvalue()[-2000:])
        self.assertIn("DISAGREE", out.getvalue())


def socket_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@unittest.skipUnless(qv_support.module_built("Quorvex"), "the Quorvex module is not built")
class Interrupts(Folder):
    """Ctrl-C at any moment ends the command at once, with exit 130 and no
    traceback; SIGTERM ends it as Ctrl-C does."""

    def interrupt_when(self, words, *flags, env=None, end=signal.SIGINT, settle=0.3):
        out_path = os.path.join(self.dir, "out.txt")
        with open(out_path, "w") as out:
            started = time.monotonic()
            proc = subprocess.Popen(PLAY + ["--module-dir", MODULE_DIR, "--data-dir", self.data] + list(flags),
                                    stdout=out, stderr=subprocess.PIPE, text=True, env=command_env(env),
                                    cwd=self.dir, preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline and proc.poll() is None:
                with open(out_path) as f:
                    if words in f.read():
                        break
                time.sleep(0.05)
            working = time.monotonic() - started  # starting, under the machine's load of the moment
            time.sleep(settle)
            if proc.poll() is not None:
                self.fail("the command ended (exit %s) before Ctrl-C: %s" % (proc.returncode, proc.stderr.read()[-2000:]))
            sent = time.monotonic()
            proc.send_signal(end)
            try:
                _, err = proc.communicate(timeout=30)
            except subprocess.TimeoutExpired:
                proc.kill()
                _, err = proc.communicate()
                self.fail("Ctrl-C did not end the command: " + err[-2000:])
            took = time.monotonic() - sent
        with open(out_path) as f:
            printed = f.read()
        self.assertEqual(proc.returncode, 130, printed[-2000:] + err)
        # at once: in less time than the start took, give or take a few seconds
        self.assertLess(took, 3 + working, "ends at once")
        self.assertNotIn("Traceback", err)
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertTrue(err.startswith("play: interrupted"), err)
        return printed, err

    def test_during_the_start_up_wait(self):
        # a true is_light poll makes the engine wait 7 seconds
        _, err = self.interrupt_when("table is busy", "--light-polls", "1", "--no-live-stats")
        self.assertIn("nothing was stored or reported", err)
        self.assertFalse(os.path.exists(os.path.join(self.data, "outbox")))

    def test_while_the_engine_waits_for_its_settings_file(self):
        folder = self.appdata("")
        result = os.path.join(self.dir, "result.json")
        self.interrupt_when("waiting for the settings", "--appdata", folder, "--no-live-stats",
                            "--result", result)
        with open(result) as f:
            self.assertEqual(json.load(f)["exit"], 130)

    def test_sigterm_in_the_run_writes_the_result_of_an_interrupted_run(self):
        result = os.path.join(self.dir, "result.json")
        _, err = self.interrupt_when("table: spin ", "--no-live-stats", "--base-unit", "0.1", "--balance", "1000",
                                     "--goal", "500", "--max-loss", "900", "--result", result, end=signal.SIGTERM,
                                     settle=0)  # a spin's line: the run plays
        self.assertRegex(err, r"^play: interrupted; \d+ spin\(s\) of the table played; the run had not ended")
        with open(result) as f:
            written = json.load(f)
        self.assertEqual((written["exit"], written["error"], written["outcome"]), (130, "interrupted", None))
        self.assertEqual(written["settings"]["goal"], 500)

    @unittest.skipUnless(shutil.which("Xvfb"), "needs Xvfb")
    def test_while_the_statistics_window_stays_open(self):
        display = self.enterContext(qv_support.virtual_display())
        printed, err = self.interrupt_when("stopped: ", "--close-after", "0", "--goal", "5", "--window", "5",
                                           env=dict(NO_FOREIGN_LEAK_REPORTS, DISPLAY=display))
        self.assertNotIn("stand-in screen", printed, "the run had a display")
        self.assertRegex(printed, r"(?m)^outcome: Won$")
        self.assertIn("the run had ended (Won) and was stored as run 1", err)


class PlayScript(unittest.TestCase):
    """./play.sh in a copy of the project: --help and refusals need no build;
    with a current build only `cmake --build` runs, and its output is kept
    in a log that is shown when the build fails."""

    def setUp(self):
        self.dir, self.root = project_copy(self, "play-sh-test-", ("play.sh",))
        self.bin = os.path.join(self.dir, "bin")
        os.makedirs(self.bin)

    def fake_cmake(self, code):
        path = os.path.join(self.bin, "cmake")
        with open(path, "w") as f:
            f.write("#!/bin/sh\necho \"$@\" >> %s/cmake-calls\necho '[ 50%%] Building CXX object noise.o'\n"
                    "echo 'compiler noise' >&2\nexit %d\n" % (self.dir, code))
        os.chmod(path, 0o755)

    def run_script(self, *flags):
        env = command_env(dict(NO_FOREIGN_LEAK_REPORTS, PATH=self.bin + os.pathsep + os.environ.get("PATH", "")))
        return subprocess.run([os.path.join(self.root, "play.sh")] + list(flags), capture_output=True,
                              text=True, env=env, timeout=300)

    def current_build(self):
        build = os.path.join(self.root, "build")
        os.makedirs(build)
        with open(os.path.join(build, "CMakeCache.txt"), "w") as f:
            f.write("Python_EXECUTABLE:FILEPATH=%s\n" % PYTHON)
        os.symlink(os.path.abspath(MODULE_DIR), os.path.join(build, "python"))
        return build

    def test_help_and_refusals_without_a_build(self):
        self.fake_cmake(0)
        proc = self.run_script("--help")
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn("exit codes:", proc.stdout)
        proc = self.run_script("--goal", "-5")
        self.assertEqual(proc.returncode, 2)
        self.assertEqual(proc.stderr, "play.sh: --goal takes an amount above 0 in whole cents, not '-5'\n")
        self.assertFalse(os.path.exists(os.path.join(self.root, "build")), "nothing was built")
        self.assertFalse(os.path.exists(os.path.join(self.dir, "cmake-calls")))

    @unittest.skipUnless(qv_support.module_built("Quorvex"), "the Quorvex module is not built")
    def test_a_current_build_is_only_brought_up_to_date_quietly(self):
        build = self.current_build()
        self.fake_cmake(0)
        proc = self.run_script("--no-live-stats", "--quiet-table", "--goal", "5", "--data-dir",
                               os.path.join(self.dir, "data"))
        self.assertEqual(proc.returncode, 0, proc.stdout[-2000:] + proc.stderr)
        self.assertNotIn("noise", proc.stdout + proc.stderr)
        self.assertRegex(proc.stdout, r"(?m)^outcome: Won$")
        with open(os.path.join(self.dir, "cmake-calls")) as f:
            calls = f.read().splitlines()
        self.assertEqual(len(calls), 1)
        self.assertTrue(calls[0].startswith("--build %s -j" % build), calls)  # no configure step
        with open(os.path.join(build, "play-build.log")) as f:
            self.assertIn("compiler noise", f.read())

    def test_the_first_build_says_it_is_setting_up(self):
        # no build yet: the set-up runs (a stand-in that fails at once here)
        with open(os.path.join(self.root, "tools", "setup.sh"), "w") as f:
            f.write("#!/bin/sh\necho 'set-up noise'\nexit 1\n")
        proc = self.run_script("--no-live-stats")
        self.assertEqual(proc.returncode, 3)
        lines = proc.stderr.splitlines()
        self.assertEqual(lines[0], "play.sh: setting up and building first (once; it takes a while)")
        self.assertIn("set-up noise", lines)
        # a later run with a build in place says nothing of the kind
        shutil.rmtree(os.path.join(self.root, "build"))
        self.current_build()
        self.fake_cmake(1)
        self.assertNotIn("setting up", self.run_script("--no-live-stats").stderr)

    def test_a_failed_build_shows_its_output(self):
        self.current_build()
        self.fake_cmake(1)
        proc = self.run_script("--no-live-stats")
        self.assertEqual(proc.returncode, 3)
        self.assertIn("compiler noise", proc.stderr)
        self.assertIn("Building CXX object noise.o", proc.stderr)
        self.assertIn("play.sh: the build failed", proc.stderr.splitlines()[-1])
        self.assertEqual(proc.stdout, "")


if __name__ == "__main__":
    unittest.main()
