"""quorvex_tools.serve_page: the page's values checked before anything is stored,
the settings file written as Rulvanta writes it, a server that listens on
127.0.0.1 only, hands out only the page's own files and takes a Start only
from its own page, and plays one run after another until Ctrl-C, each with
its own number, seed and answer, the settings shown as a person reads them."""
import contextlib
import errno
import glob
import http.client
import json
import os
import re
import signal
import socket
import subprocess
import threading
import time
import unittest

from tests.support import failing_disk, qv_support
from tests.support.folders import temporary_folder

PYTHON = qv_support.PYTHON
SERVE_PAGE = qv_support.tool_command("serve_page")


from quorvex_tools.page_server import answer as page_answer  # noqa: E402
from quorvex_tools.page_server.form import FormError, check_form, form_from_body  # noqa: E402
from quorvex_tools.page_server.handler import MAX_BODY  # noqa: E402
from quorvex_tools.page_server.install import installer_library  # noqa: E402
from quorvex_tools.page_server.runner import run_seed  # noqa: E402
from quorvex_tools.settings_file import write_settings_file  # noqa: E402

# What the trigger window takes: the table's display shows 100 results.
WINDOW_TEXT = "a whole number from 1 to 100 (the results the table's display shows)"
WINDOW = re.escape(WINDOW_TEXT)

# The form as the page hands it over: every named field, as text.
GOOD_FORM = {
    "base_unit": "1", "initial_balance": "100", "goal": "20", "max_loss": "50", "wait": "6",
    "strategy": "Quorvex", "zornik_center": "", "Quorvex_type": "DC", "Quorvex_prog": "Fibonacci",
}


class FormValues(unittest.TestCase):
    def test_good_form(self):
        cases = [  # changes, what is played
            ({}, dict(type="DC", prog="Fibonacci", window=6, base_unit=1, balance=100, goal=20, max_loss=50)),
            ({"Quorvex_type": "Sections", "Quorvex_prog": "Scaled Progression C", "wait": " 12 ",
              "base_unit": "0.5", "initial_balance": "80.25", "goal": "2.5", "max_loss": "80.25"},
             dict(type="Sections", prog="Scaled Progression C", window=12, base_unit=0.5, balance=80.25,
                  goal=2.5, max_loss=80.25)),
        ]
        for changes, played in cases:
            with self.subTest(changes=changes):
                settings = check_form(dict(GOOD_FORM, **changes), seed=11)
                got = {key: getattr(settings, key) for key in played}
                self.assertEqual(got, played)
                self.assertEqual(settings.seed, 11)
                # Whole amounts stay whole numbers, as the engine is handed them.
                self.assertIs(type(settings.balance), type(played["balance"]))

    def test_refusals(self):
        missing = object()
        cases = [  # field, value (missing: left out), the message
            ("strategy", "Tessel", r"^Strategy: only Quorvex plays at the simulated table; choose it \(not 'Tessel'\)\.$"),
            ("strategy", missing, r"^Strategy: only Quorvex plays .*\(not ''\)\.$"),
            ("Quorvex_type", "dc", r"^Strategy type takes one of DC, Sections, not 'dc'\.$"),
            ("Quorvex_type", "", r"^Strategy type takes one of DC, Sections, not ''\.$"),
            ("Quorvex_type", missing, r"^Strategy type is missing from the settings\.$"),
            ("Quorvex_prog", "fibonacci", r'^Progression takes one of "Fibonacci", .*, not \'fibonacci\'\.$'),
            ("Quorvex_prog", missing, r"^Progression is missing from the settings\.$"),
            ("wait", "", r"^Trigger window takes %s, not ''\.$" % WINDOW),
            ("wait", "0", r"^Trigger window takes %s, not '0'\.$" % WINDOW),
            ("wait", "-3", r"^Trigger window takes %s, not '-3'\.$" % WINDOW),
            ("wait", "2.5", r"^Trigger window takes %s, not '2\.5'\.$" % WINDOW),
            ("wait", "abc", r"^Trigger window takes %s, not 'abc'\.$" % WINDOW),
            ("wait", missing, r"^Trigger window is missing from the settings\.$"),
            ("wait", "101", r"^Trigger window takes %s, not '101'\.$" % WINDOW),  # beyond the display
            ("base_unit", "0", r"^Base unit takes an amount above 0 in whole cents, not '0'\.$"),
            ("base_unit", "abc", r"^Base unit takes an amount above 0 in whole cents, not 'abc'\.$"),
            ("base_unit", "0.005", r"^Base unit takes an amount above 0 in whole cents, not '0\.005'\.$"),
            ("base_unit", "0.05", r"^Base unit takes an amount the chips \(0\.10, .*\) can make up, not 0\.05\.$"),
            # above the table's maximum on a dozen: the table would refuse the first stake mid-run
            ("base_unit", "1500", r"^Base unit takes an amount of at most 1000, the table's maximum on a dozen or "
                                  r"column, which the first stake of 1 base unit must fit, not 1500\.$"),
            ("initial_balance", "-10", r"^Initial balance takes an amount above 0 in whole cents, not '-10'\.$"),
            ("initial_balance", "inf", r"^Initial balance takes an amount above 0 in whole cents, not 'inf'\.$"),
            ("goal", "nan", r"^Goal takes an amount above 0 in whole cents, not 'nan'\.$"),
            ("goal", "-5", r"^Goal takes an amount above 0 in whole cents, not '-5'\.$"),
            ("max_loss", "", r"^Loss limit takes an amount above 0 in whole cents, not ''\.$"),
            ("max_loss", "150", r"^Loss limit takes an amount no higher than the balance \(100\), not 150\.$"),
            ("max_loss", missing, r"^Loss limit is missing from the settings\.$"),
        ]
        for field, value, message in cases:
            with self.subTest(field=field, value=value):
                form = dict(GOOD_FORM)
                if value is missing:
                    del form[field]
                else:
                    form[field] = value
                with self.assertRaises(FormError) as caught:
                    check_form(form, seed=7)
                self.assertRegex(str(caught.exception), message)

    def test_bodies(self):
        cases = [  # body, the message
            (b"strategy=Quorvex", r"^The settings did not come as a JSON object\.$"),
            (b"[1, 2]", r"^The settings did not come as a JSON object\.$"),
            (b'"Quorvex"', r"^The settings did not come as a JSON object\.$"),
            (b"\xff\xfe{}", r"^The settings did not come as a JSON object\.$"),
            (b'{"wait": 6}', r"^Every setting is the text of a form field; 'wait' holds 6\.$"),
            (b'{"strategy": null}', r"^Every setting is the text of a form field; 'strategy' holds null\.$"),
        ]
        for body, message in cases:
            with self.subTest(body=body):
                with self.assertRaises(FormError) as caught:
                    form_from_body(body)
                self.assertRegex(str(caught.exception), message)
        self.assertEqual(form_from_body(json.dumps(GOOD_FORM).encode()), GOOD_FORM)


# Play's result of a run, as its --result file holds it (the keys the page is handed).
PLAYED = {
    "exit": 0, "outcome": "Won", "stopped": "the goal was reached", "error": None,
    "settings": {"type": "Sections", "prog": "Scaled Progression A", "window": 1, "base_unit": 0.5,
                 "balance": 80.25, "goal": 12.5, "max_loss": 40, "seed": 8, "currency": "EUR"},
    "record": ["2026-01-01 10:00:00", "Simulated Casino", "Quorvex", 0.5, 80.25, 12.5, 92.75, "Won", "0:00:03"],
}
SHOWN = [["Strategy type", "Sections"], ["Progression", "Scaled Progression A"], ["Trigger window", "1 spin"],
         ["Base unit", "0.50 EUR"], ["Initial balance", "80.25 EUR"], ["Goal", "12.50 EUR"],
         ["Loss limit", "40.00 EUR"], ["Wheel seed", "8"], ["Final balance", "92.75 EUR"]]


class PageAnswers(unittest.TestCase):
    """What the page is told of a run, from play's exit code, result and stderr."""

    def test_settings_as_a_person_reads_them(self):
        cases = [  # changes to the played settings, the lines that change
            ({}, {}),
            ({"window": 12, "base_unit": 2, "balance": 1000000}, {"Trigger window": "12 spins", "Base unit": "2.00 EUR",
                                                                  "Initial balance": "1000000.00 EUR"}),
            ({"max_loss": 100.30000000000001, "currency": "USD"},
             {"Base unit": "0.50 USD", "Initial balance": "80.25 USD", "Goal": "12.50 USD",
              "Loss limit": "100.30 USD", "Final balance": "92.75 USD"}),
        ]
        for changes, lines in cases:
            with self.subTest(changes=changes):
                result = dict(PLAYED, settings=dict(PLAYED["settings"], **changes))
                expected = [[label, lines.get(label, text)] for label, text in SHOWN]
                self.assertEqual(page_answer.shown_lines(result), expected)
        # No record (a run the table ended at its spin limit): no final balance.
        self.assertEqual(page_answer.shown_lines(dict(PLAYED, record=None)), SHOWN[:-1])
        self.assertEqual(page_answer.shown_lines(None), [])

    def test_states(self):
        cases = [  # exit code, result, stderr, status, state, message
            (0, PLAYED, "", 200, "played", None),
            (1, PLAYED, "", 200, "played", None),  # the balances disagree: still a played run
            (3, dict(PLAYED, error="TableError: stuck"), "", 200, "failed", "The run ended with an error: TableError: stuck"),
            (3, None, "play: the engine failed\nValueError: bad\n", 200, "failed",
             "The run ended with an error: ValueError: bad"),
            (130, None, "", 200, "failed", "The run ended with an error: exit code 130"),
            (2, None, "play: --goal takes an amount above 0\n", 422, "refused", "play: --goal takes an amount above 0"),
            (2, None, "", 422, "refused", "The run was refused."),
        ]
        for code, result, errors, status, state, message in cases:
            with self.subTest(code=code, errors=errors):
                answer = page_answer.page_answer(4, code, result, errors, 0)
                self.assertEqual((answer.status, answer.body["state"], answer.body.get("message")),
                                 (status, state, message))
                if state == "refused":  # nothing was played: no number, nothing to show
                    self.assertEqual(set(answer.body), {"state", "message"})
                else:
                    self.assertEqual((answer.body["run"], answer.body["exit"], answer.body["settings_file_bytes"]),
                                     (4, code, 0))
                    self.assertEqual(answer.body["shown"], SHOWN if result else [])
                    self.assertEqual(answer.body.get("outcome"), (result or {}).get("outcome"))

    def test_each_run_takes_the_next_seed(self):
        least, most = -2 ** 63, 2 ** 63 - 1
        cases = [  # the first run's seed, run number, its seed
            (7, 1, 7), (7, 2, 8), (7, 10, 16), (-1, 2, 0),
            (most, 1, most), (most, 2, least), (most - 1, 4, least + 1),  # wrapping within the seeds taken
        ]
        for first, number, seed in cases:
            with self.subTest(first=first, number=number):
                self.assertEqual(run_seed(first, number), seed)


@unittest.skipUnless(qv_support.module_built("Add_strategy_Quorvex"), "the modules are not built")
class SettingsFile(unittest.TestCase):
    def test_written_as_the_engine_reads_it(self):
        import Quorvex
        appdata = temporary_folder(self, "qv_appdata_")
        form = dict(GOOD_FORM, Quorvex_type="Sections", Quorvex_prog="Scaled Progression B", wait="8")
        path = write_settings_file(appdata, form)
        self.assertEqual(path, os.path.join(appdata, "Brisklot_Roulette", "form_data.txt"))
        with open(path, encoding="utf-8") as f:
            text = f.read()
        # One JSON object, keyed by the field names, the values the fields' texts, in the form's order.
        self.assertEqual(text, json.dumps(form))
        self.assertEqual(list(json.loads(text)), list(form))
        data = Quorvex.read_data_from_file(path)
        self.assertEqual(data, form)
        self.assertEqual(tuple(Quorvex.process_data(data)), ("Scaled Progression B", "8", "Sections"))


def server_env():
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "RULVANTA_SMTP_HOST")}
    return env


class Server:
    """quorvex_tools.serve_page in a process of its own, on a free port."""

    def __init__(self, add_cleanup, *flags):
        # a test's addCleanup (or a class's addClassCleanup): its folder and the server go with it
        self.dir = temporary_folder(add_cleanup.__self__, "qv_serve_")
        self.appdata = os.path.join(self.dir, "appdata")
        self.page_dir = os.path.join(self.dir, "page")
        self.settings_file = os.path.join(self.appdata, "Brisklot_Roulette", "form_data.txt")
        self.proc = subprocess.Popen(
            SERVE_PAGE + ["--port", "0", "--page-dir", self.page_dir, "--appdata", self.appdata,
             "--data-dir", os.path.join(self.dir, "data"), "--module-dir", qv_support.MODULE_DIR] + list(flags),
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=server_env())
        add_cleanup(self.stop)
        first = self.proc.stdout.readline()
        found = re.search(r"the installed page is at http://127\.0\.0\.1:(\d+)/ \(Ctrl-C stops\)$", first)
        if not found:
            self.stop()
            raise AssertionError("the server did not start: %r %s" % (first, self.proc.stderr.read()))
        self.port = int(found.group(1))
        # The rest of the console is read as it comes, so that the server never blocks on it.
        self.output = []
        self.errors = []
        self.readers = [threading.Thread(target=self._drain, args=(stream, into), daemon=True)
                        for stream, into in ((self.proc.stdout, self.output), (self.proc.stderr, self.errors))]
        for reader in self.readers:
            reader.start()

    @staticmethod
    def _drain(stream, into):
        for line in stream:
            into.append(line)

    def children(self):
        """The processes the server started (a run's play command)."""
        found = []
        # Each thread has its own children: the run is started by the thread answering Start.
        for task in glob.glob("/proc/%d/task/*/children" % self.proc.pid):
            with contextlib.suppress(OSError), open(task) as f:
                found.extend(int(pid) for pid in f.read().split())
        return found

    def stop(self):
        if self.proc.poll() is None:
            left = self.children()
            self.proc.kill()
            for pid in left:
                with contextlib.suppress(ProcessLookupError):
                    os.kill(pid, signal.SIGKILL)
        self.proc.wait()
        for reader in getattr(self, "readers", ()):
            reader.join(10)
        self.proc.stdout.close()
        self.proc.stderr.close()

    def finish(self, timeout=120):
        code = self.proc.wait(timeout)
        for reader in self.readers:
            reader.join(10)
        return code, "".join(self.output), "".join(self.errors)

    def request(self, method, path, body=None, headers=None, host=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=120)
        try:
            all_headers = {"Host": host or "127.0.0.1:%d" % self.port}
            all_headers.update(headers or {})
            connection.request(method, path, body=body, headers=all_headers)
            response = connection.getresponse()
            return response.status, response.read()
        finally:
            connection.close()

    def start(self, form, headers=None, **kwargs):
        """POSTs a Start as the page does; gives the status and the answer."""
        body = form if isinstance(form, bytes) else json.dumps(form).encode()
        all_headers = {"Content-Type": "application/json", "Origin": "http://127.0.0.1:%d" % self.port}
        all_headers.update(headers or {})
        status, answer = self.request("POST", "/start", body, all_headers, **kwargs)
        return status, json.loads(answer)


def other_local_addresses():
    """Addresses of this machine other than 127.0.0.1: another loopback
    address, and the one that outgoing traffic leaves from, if any."""
    found = ["127.0.0.2"]
    with contextlib.suppress(OSError), socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.connect(("192.0.2.1", 9))  # no packet is sent: this only picks the route
        address = probe.getsockname()[0]
        if not address.startswith("127."):
            found.append(address)
    return found


@unittest.skipUnless(qv_support.module_built("Add_strategy_Quorvex"), "the modules are not built")
class ServedPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server(cls.addClassCleanup)

    def test_listens_on_127_0_0_1_only(self):
        with socket.create_connection(("127.0.0.1", self.server.port), timeout=10):
            pass
        for address in other_local_addresses():
            with self.subTest(address=address):
                with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
                    s.settimeout(10)
                    self.assertEqual(s.connect_ex((address, self.server.port)), errno.ECONNREFUSED)

    def test_serves_the_installed_page_and_nothing_else(self):
        status, page = self.server.request("GET", "/")
        self.assertEqual(status, 200)
        page = page.decode()
        self.assertEqual(page.count('<option value="Quorvex">Quorvex</option>'), 1)
        for piece in ('<select id="Quorvex_type" name="Quorvex_type">', '<select id="Quorvex_prog" name="Quorvex_prog">',
                      '<label for="wait">', 'name="wait"'):
            self.assertIn(piece, page)
        status, script = self.server.request("GET", "/scripts.js")
        self.assertEqual(status, 200)
        self.assertEqual(script.decode().count("toggleQuorvexOptions();"), 1)
        library = os.path.basename(installer_library(qv_support.MODULE_DIR))
        self.assertTrue(os.path.exists(os.path.join(self.server.page_dir, library)))
        with open(os.path.join(self.server.page_dir, ".hidden.html"), "w") as f:
            f.write("hidden")
        os.symlink(os.path.join(qv_support.SOURCE_DIR, "README.md"), os.path.join(self.server.page_dir, "outside.html"))
        for path in ("/../README.md", "/%2e%2e/README.md", "/..%2fREADME.md", "/%2e%2e%2f%2e%2e%2fetc%2fpasswd",
                     "//etc/passwd", "/" + library, "/.hidden.html", "/outside.html", "/nothing.html",
                     "/index.html/"):
            with self.subTest(path=path):
                status, _ = self.server.request("GET", path)
                self.assertEqual(status, 404)
        status, _ = self.server.request("GET", "/favicon.ico")
        self.assertEqual(status, 204)

    def test_other_hosts_and_origins_are_turned_away(self):
        port = self.server.port
        evil_host = "evil.example:%d" % port
        cases = [  # what is sent, status
            (lambda: self.server.request("GET", "/", host=evil_host), 403),
            (lambda: self.server.request("GET", "/", host="127.0.0.1:%d" % (port + 1)), 403),
            (lambda: self.server.start(GOOD_FORM, host=evil_host), 403),
            (lambda: self.server.start(GOOD_FORM, headers={"Origin": "http://evil.example"}), 403),
            (lambda: self.server.start(GOOD_FORM, headers={"Origin": "null"}), 403),
            (lambda: self.server.start(GOOD_FORM, headers={"Content-Type": "text/plain"}), 415),
            (lambda: self.server.request("POST", "/start", None, {
                "Content-Type": "application/json", "Content-Length": str(MAX_BODY + 1)}), 413),
            (lambda: self.server.request("POST", "/other", b"{}", {"Content-Type": "application/json"}), 404),
        ]
        for number, (send, status) in enumerate(cases):
            with self.subTest(case=number):
                got = send()
                self.assertEqual(got[0], status)
        self.assertFalse(os.path.exists(self.server.settings_file))
        self.assertIsNone(self.server.proc.poll())

    def test_bad_values_answered_on_the_page_and_the_server_waits(self):
        cases = [  # form (or body), status, message
            (dict(GOOD_FORM, wait="abc"), 422, "Trigger window takes %s, not 'abc'." % WINDOW_TEXT),
            (dict(GOOD_FORM, max_loss="500"), 422, "Loss limit takes an amount no higher than the balance (100), not 500."),
            (dict(GOOD_FORM, strategy="Vestrel"), 422, "Strategy: only Quorvex plays at the simulated table; choose it (not 'Vestrel')."),
            (b"not json", 422, "The settings did not come as a JSON object."),
        ]
        for form, status, message in cases:
            with self.subTest(message=message):
                got_status, answer = self.server.start(form)
                self.assertEqual((got_status, answer), (status, {"state": "refused", "message": message}))
        self.assertFalse(os.path.exists(self.server.settings_file))
        self.assertIsNone(self.server.proc.poll())
        self.assertEqual(self.server.request("GET", "/")[0], 200)


@unittest.skipUnless(qv_support.module_built("Add_strategy_Quorvex"), "the modules are not built")
class ServerEnds(unittest.TestCase):
    def test_ctrl_c(self):
        server = Server(self.addCleanup)
        server.proc.send_signal(signal.SIGINT)
        code, _, errors = server.finish(30)
        self.assertEqual(code, 130)
        self.assertEqual(errors, "serve_page: interrupted; no run was played\n")

    def test_ctrl_c_while_the_run_plays(self):
        server = Server(self.addCleanup)
        # A long run: a small base unit far from both the goal and the loss floor.
        form = dict(GOOD_FORM, base_unit="0.1", initial_balance="1000", goal="500", max_loss="900")
        answered = []
        sender = threading.Thread(target=lambda: answered.append(self._start_quietly(server, form)), daemon=True)
        sender.start()
        play = self._wait_for_child(server)
        # One run at a time: a second Start while it plays is turned away.
        self.assertEqual(server.start(GOOD_FORM), (409, {"state": "rejected", "message": "A run is already playing."}))
        server.proc.send_signal(signal.SIGINT)
        code, output, errors = server.finish(30)
        self.assertEqual(code, 130, errors)
        self.assertIn("serve_page: playing DC, Fibonacci, window 6", output)
        self.assertEqual(errors.splitlines()[-1], "serve_page: interrupted; the run that was playing was ended")
        self.assertNotIn("Traceback", errors)
        with self.assertRaises(ProcessLookupError):  # ended and reaped
            os.kill(play, 0)
        sender.join(30)

    def test_the_run_ends_with_the_server_however_the_server_ends(self):
        cases = [  # what ends the server, its exit status, its last line on stderr (None: it can say nothing)
            (signal.SIGTERM, 130, "serve_page: interrupted; the run that was playing was ended"),
            (signal.SIGKILL, -signal.SIGKILL, None),
        ]
        form = dict(GOOD_FORM, base_unit="0.1", initial_balance="1000", goal="500", max_loss="900")
        for end, status, last in cases:
            with self.subTest(signal=end.name):
                server = Server(self.addCleanup)
                threading.Thread(target=self._start_quietly, args=(server, form), daemon=True).start()
                self._wait_for_line(server, "table: spin ")  # the run plays
                play = server.children()
                self.assertEqual(len(play), 1, play)
                server.proc.send_signal(end)
                code, _, errors = server.finish(30)
                self.assertEqual(code, status, errors)
                if last is not None:
                    self.assertEqual(errors.splitlines()[-1], last)
                self.assertNotIn("Traceback", errors)
                self.assertTrue(self._ends(play[0], 30), "the run's process outlived the server")

    @staticmethod
    def _ends(pid, timeout):
        """Whether process `pid` ends (is gone, or a zombie: it runs no more) within `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                with open("/proc/%d/stat" % pid) as f:
                    if f.read().rpartition(")")[2].split()[0] == "Z":
                        return True
            except FileNotFoundError:
                return True
            time.sleep(0.05)
        return False

    def test_the_page_goes_away_during_the_run(self):
        # The run is played to its end all the same, and the server plays the next one.
        server = Server(self.addCleanup)
        body = json.dumps(GOOD_FORM).encode()
        with socket.create_connection(("127.0.0.1", server.port), timeout=30) as s:
            s.sendall(b"POST /start HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: application/json\r\n"
                      b"Content-Length: %d\r\n\r\n%s" % (server.port, len(body), body))
        self._wait_for_line(server, "serve_page: run 1 is over: ")
        self.assertIsNone(server.proc.poll(), "the server stopped after the run")
        self.assertIn("\noutcome: ", "".join(server.output))
        self.assertEqual(os.path.getsize(server.settings_file), 0)
        status, answer = server.start(GOOD_FORM)
        self.assertEqual((status, answer["state"], answer["run"]), (200, "played", 2), answer)
        server.proc.send_signal(signal.SIGINT)
        code, _, errors = server.finish(30)
        self.assertEqual(code, 130, errors)
        self.assertEqual(errors.splitlines()[-1], "serve_page: interrupted; 2 runs were played")
        self.assertNotIn("Traceback", errors)

    @staticmethod
    def _start_quietly(server, form):
        try:
            return server.start(form)
        except (OSError, http.client.HTTPException, ValueError) as error:
            return error

    @classmethod
    def _wait_for_child(cls, server):
        """The run's play command, once its table has spun: it is playing,
        with its own Ctrl-C handling in place."""
        cls._wait_for_line(server, "table: spin ")
        found = server.children()
        if not found:
            raise AssertionError("the run has no process: %s" % "".join(server.output + server.errors))
        return found[0]

    @staticmethod
    def _wait_for_line(server, start, timeout=120):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(line.startswith(start) for line in list(server.output)):
                return
            time.sleep(0.05)
        raise AssertionError("no line %r: %s" % (start, "".join(server.output + server.errors)))

    def test_one_run_after_another_until_ctrl_c(self):
        server = Server(self.addCleanup, "--seed", "41")
        runs = [  # the form's changes, the settings played
            ({"Quorvex_type": "Sections", "Quorvex_prog": "Scaled Progression A", "wait": "5"},
             ("Sections", "Scaled Progression A", 5, 41)),
            ({"Quorvex_type": "DC", "Quorvex_prog": "Scaled Progression C", "wait": "1", "base_unit": "0.5"},
             ("DC", "Scaled Progression C", 1, 42)),  # the next run takes the next seed
        ]
        answers = []
        for number, (changes, played) in enumerate(runs, 1):
            with self.subTest(run=number):
                status, answer = server.start(dict(GOOD_FORM, **changes))
                self.assertEqual((status, answer["state"], answer["run"]), (200, "played", number), answer)
                settings = answer["settings"]
                self.assertEqual((settings["type"], settings["prog"], settings["window"], settings["seed"]), played)
                self.assertEqual(answer["record"][7], answer["outcome"])
                self.assertTrue(answer["stopped"])
                # What the page shows under the outcome: labels and values, money as money.
                shown = dict(answer["shown"])
                self.assertEqual((shown["Strategy type"], shown["Progression"], shown["Wheel seed"]),
                                 (played[0], played[1], str(played[3])))
                self.assertEqual(shown["Trigger window"], "%d spin%s" % (played[2], "s" if played[2] > 1 else ""))
                self.assertEqual(shown["Base unit"], "%.2f EUR" % float(changes.get("base_unit", "1")))
                self.assertEqual((shown["Initial balance"], shown["Goal"], shown["Loss limit"]),
                                 ("100.00 EUR", "20.00 EUR", "50.00 EUR"))
                self.assertRegex(shown["Final balance"], r"^\d+\.\d\d EUR$")
                self.assertEqual(os.path.getsize(server.settings_file), 0)
                self.assertIsNone(server.proc.poll(), "the server stopped after the run")
                self.assertEqual(server.request("GET", "/")[0], 200)  # a reload finds the page
                answers.append(answer)
        # Each run's own answer, again by its number.
        for number, answer in enumerate(answers, 1):
            status, again = server.request("GET", "/runs/%d" % number)
            self.assertEqual((status, json.loads(again)), (200, answer))
        for path in ("/runs/3", "/runs/0", "/runs/01", "/runs/x"):
            with self.subTest(path=path):
                self.assertEqual(server.request("GET", path)[0], 404)
        server.proc.send_signal(signal.SIGINT)
        code, output, errors = server.finish()
        self.assertEqual(code, 130, errors)
        self.assertIn("serve_page: run 2 is over: %s; Start plays another (Ctrl-C stops)\n" % answers[1]["outcome"],
                      output)
        self.assertEqual(errors.splitlines()[-1], "serve_page: interrupted; 2 runs were played")
        self.assertNotIn("Traceback", errors)
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            self.assertEqual(s.connect_ex(("127.0.0.1", server.port)), errno.ECONNREFUSED)


class FullDisk(unittest.TestCase):
    def test_a_settings_file_that_cannot_be_written(self):
        server = Server(self.addCleanup)
        failing_disk.small_tmpfs(self, folder=server.appdata)
        filler = failing_disk.fill(server.appdata)
        status, answer = server.start(GOOD_FORM)
        self.assertEqual((status, answer["state"]), (500, "failed"), answer)
        line = "The run was not played: cannot write %s: no space left on the device." % server.settings_file
        self.assertEqual(answer["message"], line)
        self.assertIsNone(server.proc.poll(), "the server stopped")
        self.assertEqual(failing_disk.stray_temporaries(os.path.dirname(server.settings_file)), [])
        self.assertEqual(server.children(), [], "a run was started")
        os.remove(filler)   # room again: the next Start plays
        status, answer = server.start(GOOD_FORM)
        self.assertEqual((status, answer["state"], answer["run"]), (200, "played", 1), answer)
        server.proc.send_signal(signal.SIGINT)
        code, output, errors = server.finish()
        self.assertEqual(code, 130, errors)
        self.assertIn("serve_page: %s\n" % line, errors)
        self.assertNotIn("Traceback", errors)


class Usage(unittest.TestCase):
    def run_serve_page(self, *flags, env=None):
        return subprocess.run(SERVE_PAGE + list(flags), capture_output=True, text=True,
                              env=dict(server_env(), **(env or {})), timeout=120)

    def test_refusals(self):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            busy = str(taken.getsockname()[1])
            folder = temporary_folder(self, "qv_serve_usage_")
            blocker = os.path.join(folder, "a file")
            open(blocker, "w").close()
            cases = [  # flags, the refusal
                (["--port", "abc"], "--port takes a whole number from 0 to 65535 (0: any free port), not 'abc'"),
                (["--port", "70000"], "--port takes a whole number from 0 to 65535 (0: any free port), not '70000'"),
                (["--seed", "x"], "--seed takes a whole number from -9223372036854775808 to "
                 "9223372036854775807, not 'x'"),
                (["--module-dir", folder], "--module-dir takes the folder of the built Quorvex and "
                 "Add_strategy_Quorvex modules (build first: tools/setup.sh build), not %r" % folder),
                (["--no-such-flag"], "unrecognized arguments: --no-such-flag"),
                (["--seed", "1", "--seed", "2"], "--seed is given twice; give it once"),
                (["--port=0", "--port", "0"], "--port is given twice; give it once"),
            ]
            if qv_support.module_built("Add_strategy_Quorvex"):
                cases.append((["--appdata", os.path.join(blocker, "sub"), "--module-dir", qv_support.MODULE_DIR],
                              "--appdata takes a folder that can be made and written"))
                cases.append((["--port", busy, "--data-dir", folder, "--module-dir", qv_support.MODULE_DIR],
                              "--port takes a port free on 127.0.0.1, not %s" % busy))
            for flags, refusal in cases:
                with self.subTest(flags=flags):
                    done = self.run_serve_page(*flags)
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertEqual(done.stdout, "")
                    self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                    self.assertTrue(done.stderr.startswith("serve_page: "), done.stderr)
                    self.assertIn(refusal, done.stderr)

    def test_a_sender_variable_no_run_could_be_reported_with(self):
        # every run's play command would refuse it: the server does at its start
        done = self.run_serve_page(env={"QUORVEX_SENDER_ADDRESS": "a@example.com\nBcc: all@example.com"})
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertEqual(done.stdout, "")
        self.assertRegex(done.stderr, r"^serve_page: QUORVEX_SENDER_ADDRESS takes one e-mail address .*\n$")

    def test_help(self):
        done = self.run_serve_page("--help")
        self.assertEqual(done.returncode, 0)
        # The server ends only by Ctrl-C, a refusal or a failed install: no other exit codes.
        self.assertIn("Exit codes: 2 bad usage, 3 the install failed, 130 stopped by Ctrl-C",
                      " ".join(done.stdout.split()))
        self.assertIn("--page-dir", done.stdout)


if __name__ == "__main__":
    unittest.main()
