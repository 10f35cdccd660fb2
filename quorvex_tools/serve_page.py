"""Serves Rulvanta's sample page with the strategy installed, and plays the
run that its Start button asks for at the simulated table.

    python3.12 -m quorvex_tools.serve_page [--port N] [--page-dir DIR] [--appdata DIR]
                                   [--data-dir DIR] [--seed N] [--module-dir DIR]

At start the sample page (host/page) is copied into a folder beside a copy
of the built installer, and the installer is imported there, as Rulvanta
does at each start. The page is served on 127.0.0.1 only. Start hands the
form's values over: they are checked, stored as Rulvanta stores them (one
JSON object keyed by the form's field names, in
APPDATA/Brisklot_Roulette/form_data.txt), and the run is played at the
simulated table by quorvex_tools.play, the engine reading its strategy settings
from that file. The outcome and why the run stopped go back to the page,
and the server stops. Values that no run can be played with are refused
with a message on the page; the server then waits for the next Start.

Exit codes: 0 the run ended and the balances of the engine and the table
agree or part by design, 1 they disagree, 2 bad usage, 3 the install failed
or the run ended with an error, 130 interrupted (Ctrl-C).
"""
from .command_start import started

started(__name__)  # first: a Ctrl-C while the rest is imported ends in one line

import contextlib
import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import traceback
import urllib.parse

from . import addresses, engine_contract, module_paths, run_settings, settings_file
from .money import engine_amount
from .cli import (EXIT_DISAGREE, EXIT_INTERRUPTED, EXIT_OK, EXIT_RUN_ERROR, EXIT_USAGE,
                  Parser, UsageError, refuse)

PROG = "serve_page"
SAMPLE_PAGE_DIR = os.path.join(module_paths.HOST_DIR, "page")
PAGE_FILES = ("index.html", "scripts.js")
HOST = "127.0.0.1"
DEFAULT_PORT = 8765
STRATEGY = "Quorvex"
MAX_BODY = 64 * 1024

# What the server hands out of the page's folder, by the name's ending.
CONTENT_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".ico": "image/x-icon",
}

# The page's money fields: form field, label on the page, the run setting
# and the flag of quorvex_tools.play that take the value. The run's other
# settings (type, progression, window) reach the engine through the
# settings file only.
MONEY_FIELDS = (
    ("base_unit", "Base unit", "base_unit", "--base-unit"),
    ("initial_balance", "Initial balance", "balance", "--balance"),
    ("goal", "Goal", "goal", "--goal"),
    ("max_loss", "Loss limit", "max_loss", "--max-loss"),
)
WINDOW_FIELD = (settings_file.WINDOW_KEY, "Trigger window")
TYPE_FIELD = (settings_file.TYPE_KEY, "Strategy type")
PROG_FIELD = (settings_file.PROG_KEY, "Progression")
# run_settings names a value of a cross check by its flag; the page names it by its label.
LABEL_OF_FLAG = {flag: label for _, label, _, flag in MONEY_FIELDS}


class FormError(Exception):
    """Settings from the page that no run can be played with; the text says why."""


# ------------------------------------------------------------------ the form

def form_from_body(body):
    """The form's values from a request body: a JSON object whose values are
    the fields' texts, as the page sends them."""
    try:
        form = json.loads(body.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        raise FormError("The settings did not come as a JSON object.") from None
    if not isinstance(form, dict):
        raise FormError("The settings did not come as a JSON object.")
    for key, value in form.items():
        if not isinstance(value, str):
            raise FormError("Every setting is the text of a form field; %r holds %s."
                            % (key, json.dumps(value)))
    return form


def _field(form, name, label):
    if name not in form:
        raise FormError("%s is missing from the settings." % label)
    return form[name]


def _checked(parse, text, label):
    try:
        return parse(text, label)
    except UsageError as error:
        raise FormError("%s." % error) from None


def check_form(form, seed):
    """The checked RunSettings of the form's values; FormError names the
    field and what it takes when a value can't be played."""
    strategy = form.get("strategy", "")
    if strategy != STRATEGY:
        raise FormError("Strategy: only %s plays at the simulated table; choose it (not %r)."
                        % (STRATEGY, strategy))
    type_name, type_label = TYPE_FIELD
    type_text = _field(form, type_name, type_label)
    if type_text not in engine_contract.TYPES:
        # The engine takes the selector's option values as they are ("dc"
        # would play the wheel sections): nothing is folded here.
        raise FormError("%s takes one of %s, not %r." % (type_label, ", ".join(engine_contract.TYPES), type_text))
    prog_name, prog_label = PROG_FIELD
    prog = _field(form, prog_name, prog_label)
    if prog not in engine_contract.PROGRESSIONS:
        # As for the type: the engine reads the option's value as it is.
        raise FormError("%s takes %s, not %r." % (prog_label, run_settings.PROG_EXACT, prog))
    window_name, window_label = WINDOW_FIELD
    window = _checked(run_settings.parse_window, _field(form, window_name, window_label), window_label)
    money = {field: _checked(run_settings.parse_amount, _field(form, name, label), label)
             for name, label, field, _ in MONEY_FIELDS}
    settings = run_settings.RunSettings(type=type_text, prog=prog, window=window, seed=seed, **money)
    try:
        return run_settings.check(settings)
    except UsageError as error:
        text = str(error)
        if error.flag in LABEL_OF_FLAG:
            text = LABEL_OF_FLAG[error.flag] + text[len(error.flag):]
        raise FormError("%s." % text) from None


def write_settings_file(appdata, form):
    """Stores the form's values as Rulvanta does: one JSON object, keyed by
    the fields' names, holding the fields' texts."""
    path = engine_contract.settings_path(appdata)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        json.dump(form, out)
    return path


# ------------------------------------------------------------------ the page

def installer_library(module_dir):
    for name in sorted(os.listdir(module_dir)):
        if name.startswith("Add_strategy_Quorvex.") and name.endswith((".so", ".pyd")):
            return os.path.join(module_dir, name)
    return None


def install_page(page_dir, library):
    """The sample page in `page_dir` (copied there when the folder holds no
    page yet) with the strategy installed by importing the installer beside
    it. Returns the lines the installer printed; raises RuntimeError when the
    install did not complete."""
    os.makedirs(page_dir, exist_ok=True)
    if not os.path.exists(os.path.join(page_dir, "index.html")):
        for name in PAGE_FILES:
            shutil.copyfile(os.path.join(SAMPLE_PAGE_DIR, name), os.path.join(page_dir, name))
    shutil.copyfile(library, os.path.join(page_dir, os.path.basename(library)))
    env = dict(os.environ, PYTHONPATH=page_dir)
    done = subprocess.run([sys.executable, "-c", "import Add_strategy_Quorvex"], cwd=page_dir, env=env,
                          capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        lines = done.stderr.strip().splitlines() or ["exit code %d" % done.returncode]
        raise RuntimeError("the installer failed: " + lines[-1])
    printed = done.stdout.splitlines()
    # A page installed at an earlier start is reported and left alone; any
    # other line means an insertion did not happen.
    problems = [line for line in printed if "is already installed in" not in line]
    if problems:
        raise RuntimeError("the install is incomplete: " + problems[0])
    return printed


# ------------------------------------------------------------------ the run

def play_command(options, settings, result_path):
    """quorvex_tools.play for the run: the money settings as flags, the strategy's
    own settings from the settings file (play number 0)."""
    command = [sys.executable, "-m", "quorvex_tools.play", "--module-dir", options.module_dir, "--data-dir", options.data_dir,
               "--appdata", options.appdata, "--result", result_path, "--no-live-stats",
               "--seed=%d" % settings.seed, "--max-spins=%d" % options.max_spins]
    for _, _, field, flag in MONEY_FIELDS:
        command.append("%s=%s" % (flag, engine_amount(getattr(settings, field))))
    return command


class Runner:
    """Plays one run at a time; the child process is kept so that Ctrl-C
    can end it."""

    def __init__(self, options):
        self.options = options
        self.lock = threading.Lock()
        self.child = None
        self.player = None  # the thread answering the Start that plays
        self.finished = threading.Event()
        self.exit_code = EXIT_OK

    def play(self, form, settings):
        """Stores the settings, plays the run and gives the page's answer."""
        self.player = threading.current_thread()
        path = write_settings_file(self.options.appdata, form)
        fd, result_path = tempfile.mkstemp(prefix="run-", suffix=".json", dir=self.options.data_dir)
        os.close(fd)
        try:
            print("%s: playing %s, %s, window %d, base unit %s, balance %s, goal %s, loss limit %s"
                  % (PROG, settings.type, settings.prog, settings.window, engine_amount(settings.base_unit),
                     engine_amount(settings.balance), engine_amount(settings.goal),
                     engine_amount(settings.max_loss)), flush=True)
            self.child = subprocess.Popen(play_command(self.options, settings, result_path),
                                          stderr=subprocess.PIPE, text=True,
                                          cwd=module_paths.ROOT)  # where the package is
            _, errors = self.child.communicate()
            code = self.child.returncode
            if errors:
                sys.stderr.write(errors)
                sys.stderr.flush()
            result = None
            if os.path.getsize(result_path):
                with open(result_path, encoding="utf-8") as f, contextlib.suppress(ValueError):
                    result = json.load(f)  # a half-written file counts as none
        finally:
            os.unlink(result_path)
        left = os.path.getsize(path) if os.path.exists(path) else None
        last_error = errors.strip().splitlines()[-1] if errors and errors.strip() else ""
        if code == EXIT_USAGE:
            # play refused before the run: nobody will read these settings.
            open(path, "w").close()
            return 422, {"state": "refused", "message": last_error or "The run was refused."}
        answer = {"exit": code, "settings_file_bytes": left}
        if result is not None:
            answer.update({key: result.get(key) for key in ("outcome", "stopped", "settings", "record", "error")})
        if code in (EXIT_OK, EXIT_DISAGREE) and result is not None and not result.get("error"):
            answer["state"] = "played"
        else:
            answer["state"] = "failed"
            error = (result or {}).get("error") or last_error or "exit code %d" % code
            answer["message"] = "The run ended with an error: %s" % error
        self.exit_code = code if code in (EXIT_OK, EXIT_DISAGREE, EXIT_INTERRUPTED) else EXIT_RUN_ERROR
        return 200, answer

    def stop_child(self):
        """Ends a run that is playing, as Ctrl-C would; tells whether one was."""
        child = self.child
        if child is None or child.poll() is not None:
            return False
        child.send_signal(signal.SIGINT)
        try:
            child.wait(5)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
        return True

    def wait_for_player(self, seconds):
        """Lets the thread that played a run finish its answer, so that the
        server ends with no thread of its own still running."""
        if self.player is not None:
            self.player.join(seconds)


# ---------------------------------------------------------------- the server

class PageHandler(http.server.BaseHTTPRequestHandler):
    server_version = "QuorvexPage/1"

    def log_message(self, format, *args):  # noqa: A002  (the base class's name)
        pass  # the run's own lines are what the console shows

    # -- checks every request passes

    def _own_host(self):
        """The request names this server as its host: a page of another
        site that reached 127.0.0.1 through its own name is turned away."""
        host = self.headers.get("Host", "")
        return host in self.server.own_hosts

    def _own_origin(self):
        origin = self.headers.get("Origin")
        return origin is None or origin in self.server.own_origins

    # -- answers

    def _send(self, status, body, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.send_header("X-Content-Type-Options", "nosniff")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _send_json(self, status, answer):
        self._send(status, json.dumps(answer).encode("utf-8"), "application/json")

    def _refuse(self, status, message, state="rejected"):
        self._send_json(status, {"state": state, "message": message})

    # -- the page's files

    def do_GET(self):
        if not self._own_host():
            return self._refuse(403, "This server answers only requests for %s." % self.server.own_hosts[0])
        name = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path).lstrip("/") or "index.html"
        if name == "favicon.ico" and not os.path.isfile(os.path.join(self.server.page_dir, name)):
            # The browser asks for an icon the page doesn't have: none, rather than an error.
            self.send_response(204)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        suffix = os.path.splitext(name)[1].lower()
        page_dir = self.server.page_dir
        path = os.path.realpath(os.path.join(page_dir, name))
        # Only the page's own files: nothing in other folders, nothing hidden.
        if ("/" in name or "\\" in name or name.startswith(".") or suffix not in CONTENT_TYPES
                or os.path.dirname(path) != page_dir or not os.path.isfile(path)):
            return self._refuse(404, "No such file.")
        with open(path, "rb") as f:
            body = f.read()
        self._send(200, body, CONTENT_TYPES[suffix])

    do_HEAD = do_GET

    # -- Start

    def do_POST(self):
        try:
            length = int(self.headers.get("Content-Length", ""))
        except ValueError:
            return self._refuse(411, "The settings come with their length.")
        if not 0 <= length <= MAX_BODY:
            return self._refuse(413, "The settings are longer than %d bytes." % MAX_BODY)
        # Read whole before any answer: a connection closed on unread data
        # is reset, and the answer would be lost on the way.
        body = self.rfile.read(length)
        if urllib.parse.urlsplit(self.path).path != "/start":
            return self._refuse(404, "No such place to send to.")
        if not self._own_host() or not self._own_origin():
            return self._refuse(403, "Runs are started only from the page this server serves.")
        if self.headers.get("Content-Type", "").split(";")[0].strip().lower() != "application/json":
            return self._refuse(415, "The settings come as application/json.")
        runner = self.server.runner
        if runner.finished.is_set():
            return self._refuse(503, "The server is stopping: a run was already played.")
        if not runner.lock.acquire(blocking=False):
            return self._refuse(409, "A run is already playing.")
        try:
            try:
                form = form_from_body(body)
                settings = check_form(form, self.server.options.seed)
            except FormError as error:
                print("%s: refused: %s" % (PROG, error), flush=True)
                return self._refuse(422, str(error), state="refused")
            status, answer = runner.play(form, settings)
            if answer["state"] != "refused":
                runner.finished.set()
            elif answer.get("message"):
                print("%s: refused: %s" % (PROG, answer["message"]), flush=True)
            try:
                self._send_json(status, answer)
            except OSError:
                pass  # the page went away during the run; the console has the result
        except Exception as error:  # the page gets a line, not the server's traceback
            if self.server.options.traceback:
                traceback.print_exc()
            message = "The server failed: %s: %s" % (type(error).__name__, error)
            print("%s: %s" % (PROG, message), file=sys.stderr, flush=True)
            with contextlib.suppress(OSError):
                self._refuse(500, message, state="failed")
        finally:
            runner.lock.release()
            if runner.finished.is_set():
                self.server.done.set()


class PageServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, options, page_dir):
        super().__init__((HOST, options.port), PageHandler)
        self.options = options
        self.page_dir = os.path.realpath(page_dir)
        self.runner = Runner(options)
        self.done = threading.Event()
        port = self.server_address[1]
        self.own_hosts = ["%s:%d" % (name, port) for name in (HOST, "localhost")]
        self.own_origins = ["http://" + host for host in self.own_hosts]
        self.url = "http://%s:%d/" % (HOST, port)

    def handle_error(self, request, client_address):
        # A request that failed in a way no answer covers (a connection
        # dropped halfway): one line, the traceback only when asked for.
        error = sys.exc_info()[1]
        if self.options.traceback:
            traceback.print_exc()
        print("%s: a request from %s failed: %s: %s" % (PROG, client_address[0], type(error).__name__, error),
              file=sys.stderr, flush=True)


# ------------------------------------------------------------------- command

def parse_port(text, flag="--port"):
    accepts = "a whole number from 0 to 65535 (0: any free port)"
    try:
        port = int(str(text).strip(), 10)
    except ValueError:
        raise UsageError(flag, accepts, text) from None
    if not 0 <= port <= 65535:
        raise UsageError(flag, accepts, text)
    return port


def parse_args(argv):
    p = Parser(prog=PROG, description=__doc__.split("\n\n")[0].replace("\n", " "),
               epilog="Exit codes: 0 the run ended and the balances agree or part by design, 1 they "
                      "disagree, 2 bad usage, 3 the install failed or the run ended with an error, "
                      "130 interrupted.")
    p.add_argument("--port", default=str(DEFAULT_PORT), metavar="N",
                   help="port on 127.0.0.1, 0 for any free one (default %d)" % DEFAULT_PORT)
    p.add_argument("--page-dir", default=None, metavar="DIR",
                   help="folder to install the page into and serve from (the sample page is copied "
                        "there when it holds none; default: a temporary folder, removed at the end)")
    p.add_argument("--data-dir", default=os.path.join(module_paths.BUILD_DIR, "play"), metavar="DIR",
                   help="folder of the history database, the outbox and the plots (default build/play)")
    p.add_argument("--appdata", default=None, metavar="DIR",
                   help="the application-data folder of the settings file "
                        "DIR/Brisklot_Roulette/form_data.txt (default DATA_DIR/appdata)")
    p.add_argument("--seed", default=str(run_settings.DEFAULTS.seed), metavar="N",
                   help="seed of the table's wheel (default %d)" % run_settings.DEFAULTS.seed)
    p.add_argument("--max-spins", default=str(run_settings.DEFAULTS.max_spins), metavar="N",
                   help="table spins after which a run is ended as \"Spin Limit\" (default %d)"
                        % run_settings.DEFAULTS.max_spins)
    p.add_argument("--module-dir", default=module_paths.default_module_dir(),
                   metavar="DIR", help="folder of the built modules (default %s)" % module_paths.BUILT_MODULES_TEXT)
    p.add_argument("--traceback", action="store_true", help="show the whole traceback of an unexpected error")
    options = p.parse_args(argv)
    if sys.version_info[:2] != (3, 12):
        refuse(PROG, "runs under Python 3.12, the interpreter the modules are built for (this is %d.%d): "
               "run it with %s" % (sys.version_info[:2] + (module_paths.LAUNCHER,)))
    try:
        options.port = parse_port(options.port)
        options.seed = run_settings.parse_seed(options.seed)
        options.max_spins = run_settings.parse_max_spins(options.max_spins)
        addresses.sender_from_environment()  # every run would be refused with it
    except UsageError as error:
        refuse(PROG, str(error))
    options.module_dir = os.path.abspath(options.module_dir)
    if not os.path.isdir(options.module_dir) or installer_library(options.module_dir) is None or not any(
            name.startswith("Quorvex.") for name in os.listdir(options.module_dir)):
        refuse(PROG, "--module-dir takes the folder of the built Quorvex and Add_strategy_Quorvex "
                     "modules (build first: tools/setup.sh build), not %r" % options.module_dir)
    options.data_dir = os.path.abspath(options.data_dir)
    options.appdata = os.path.abspath(options.appdata or os.path.join(options.data_dir, "appdata"))
    for flag, folder in (("--data-dir", options.data_dir), ("--appdata", options.appdata),
                         ("--page-dir", options.page_dir)):
        if folder is None:
            continue
        try:
            os.makedirs(folder, exist_ok=True)
        except OSError as error:
            refuse(PROG, "%s takes a folder that can be made and written, not %r (%s)"
                   % (flag, folder, error.strerror or error))
    return options


def serve(options, page_dir):
    try:
        server = PageServer(options, page_dir)
    except OSError as error:
        refuse(PROG, "--port takes a port free on %s, not %d (%s)" % (HOST, options.port, error.strerror or error))
    try:
        try:
            install_page(page_dir, installer_library(options.module_dir))
        except (RuntimeError, OSError, subprocess.SubprocessError) as error:
            print("%s: %s" % (PROG, error), file=sys.stderr)
            return EXIT_RUN_ERROR
        thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True)
        thread.start()
        print("%s: the installed page is at %s (Ctrl-C stops)" % (PROG, server.url), flush=True)
        try:
            while not server.done.wait(0.2):
                pass
        except KeyboardInterrupt:
            if server.runner.stop_child():
                why = "; the run that was playing was ended"
            elif server.runner.finished.is_set():
                why = ""
            else:
                why = "; no run was played"
            print("%s: interrupted%s" % (PROG, why), file=sys.stderr, flush=True)
            server.shutdown()
            server.runner.wait_for_player(5)
            return EXIT_INTERRUPTED
        server.shutdown()
        print("%s: the run is over; the server stopped" % PROG, flush=True)
        return server.runner.exit_code
    finally:
        server.server_close()


def main(argv=None):
    # Ctrl-C ends the server even when it was started where SIGINT is
    # ignored (a background job of a script); the run's process, started
    # from here, then takes it too.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    options = parse_args(sys.argv[1:] if argv is None else argv)
    page_dir = options.page_dir
    temporary = page_dir is None
    if temporary:
        page_dir = tempfile.mkdtemp(prefix="quorvex-page-")
    try:
        return serve(options, os.path.abspath(page_dir))
    except KeyboardInterrupt:
        print("%s: interrupted" % PROG, file=sys.stderr, flush=True)
        return EXIT_INTERRUPTED
    finally:
        if temporary:
            shutil.rmtree(page_dir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
