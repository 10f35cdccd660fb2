"""Shared set-up of the test suites: paths to the built modules and to the
scripted host stand-ins, and helpers to run code in a fresh interpreter or
under a virtual display."""
import contextlib
import os
import select
import socket
import subprocess
import sys
import tempfile
import time

from quorvex_tools import module_paths

TESTS_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE_DIR = os.environ.get("QV_SOURCE_DIR", os.path.dirname(TESTS_DIR))
MODULE_DIR = module_paths.default_module_dir()
FAKES_DIR = os.path.join(TESTS_DIR, "fakes")
FUZZ_DIR = os.path.join(TESTS_DIR, "fuzz")
HOST_DIR = os.path.join(SOURCE_DIR, "host")
PYTHON = os.environ.get("QV_PYTHON", sys.executable)
# A child's path for code that uses the fuzzers' modules (run_python's path).
FUZZ_PATH = (FUZZ_DIR, MODULE_DIR, FAKES_DIR)

# The one place the tests' import path is set: the scripted host first, the
# built modules before it, and the fuzzers' modules (fuzz_host, refcheck,
# rebind_world, ...), whose names are their own.
for path in (FUZZ_DIR, FAKES_DIR, MODULE_DIR):
    if path not in sys.path:
        sys.path.insert(0, path)

# The commands and their libraries are the package quorvex_tools at the
# source root: importable here, and by the commands started from here.
if SOURCE_DIR not in sys.path:
    sys.path.append(SOURCE_DIR)
if SOURCE_DIR not in os.environ.get("PYTHONPATH", "").split(os.pathsep):
    os.environ["PYTHONPATH"] = os.pathsep.join(p for p in (os.environ.get("PYTHONPATH"), SOURCE_DIR) if p)


def put_host_first():
    """Puts the real host stand-ins of host/ (Rulvanta, sim_table, ...) ahead
    of the scripted ones, for the tests of those stand-ins."""
    if HOST_DIR in sys.path:
        sys.path.remove(HOST_DIR)
    sys.path.insert(0, HOST_DIR)


def tool_command(name):
    """The command line that starts the command `name` of quorvex_tools."""
    return [PYTHON, "-m", "quorvex_tools." + name]


# The engine's operations in load order, each with its parameter names in
# order (the type stub and the module's own argument handling must agree).
ENGINE_OPERATIONS = [
    ("read_data_from_file", ["file_path"]),
    ("process_data", ["data"]),
    ("get_section", ["result"]),
    ("get_dozen", ["result"]),
    ("get_column", ["result"]),
    ("get_missing_dozens", ["results", "n"]),
    ("get_missing_columns", ["results", "n"]),
    ("scan_n_numbers_DC", ["casino", "table", "currency", "balance", "initial_balance", "version",
                           "scan_times", "just_start", "numbers", "steps", "scales", "first_steps"]),
    ("scan_n_sections", ["casino", "table", "currency", "balance", "initial_balance", "version",
                         "scan_times", "just_start", "numbers"]),
    ("bet_amount_per_dozens", ["prog_option", "steps", "scales"]),
    ("bet_amount_per_columns", ["prog_option", "steps", "scales"]),
    ("bet_amount_per_section", ["prog_option", "step", "scale", "section"]),
    ("bet_amount_per_step", ["prog_option", "steps", "scales"]),
    ("profit_brut", ["result", "prog_option", "steps", "scales", "indexes"]),
    ("profit_brut_S", ["result", "prog_option", "step", "scale", "index"]),
    ("Quorvex_Strategy", ["casino", "table", "currency", "base_unit", "initial_balance", "goal",
                          "max_loss", "number", "to_addr", "version", "liveStats"]),
    ("Quorvex_Simulator", ["base_unit", "initial_balance", "goal", "max_loss"]),
    ("Quorvex_Percentage", ["base_unit", "initial_balance", "goal", "max_loss"]),
    ("Quorvex_Optimal_Base_Unit", ["casino", "table", "currency", "initial_balance", "goal",
                                   "max_loss"]),
]


def strategy_args(settings, casino="Other", live_stats=True, goal=6, max_loss=6, base_unit=1):
    """Arguments of a short live run (Quorvex_Strategy) playing `settings`."""
    return (casino, "T1", "USD", base_unit, 100, goal, max_loss, list(settings), "player@example.org", "v1",
            live_stats)


def binder_of(module, names):
    """A function that binds `names` of `module` back to what they are now."""
    saved = {name: getattr(module, name) for name in names}

    def restore():
        for name, value in saved.items():
            setattr(module, name, value)

    return restore


class RestoresNamespace:
    """Mixin for test cases that rebind names of the engine's namespace:
    the host stand-in's record is cleared before each test, and the
    namespace is put back whole, in its order, after it."""

    def setUp(self):
        import Quorvex
        import Rulvanta
        Rulvanta.reset()
        self.saved_namespace = dict(vars(Quorvex))

    def tearDown(self):
        import Quorvex
        namespace = vars(Quorvex)
        namespace.clear()
        namespace.update(self.saved_namespace)


def run_python(code, *, path=(MODULE_DIR, FAKES_DIR), env=None, cwd=None, timeout=120):
    """Runs `code` in a new interpreter with `path` on sys.path; returns the
    completed process (text output)."""
    full_env = dict(os.environ)
    full_env["PYTHONPATH"] = os.pathsep.join((*path, SOURCE_DIR))
    if env:
        full_env.update(env)
    return subprocess.run([PYTHON, "-c", code], capture_output=True, text=True, env=full_env,
                          cwd=cwd, timeout=timeout)


def module_file(name):
    """The built extension module file of `name`."""
    import importlib.machinery
    for suffix in importlib.machinery.EXTENSION_SUFFIXES:
        candidate = os.path.join(MODULE_DIR, name + suffix)
        if os.path.exists(candidate):
            return candidate
    raise FileNotFoundError(name)


def module_built(name):
    """Whether the extension module `name` is built."""
    try:
        module_file(name)
    except FileNotFoundError:
        return False
    return True


# Under the sanitizer build: programs that are not the engine's (the shell,
# sed, Tk's font library) leak by design at exit; leak reports of theirs
# would replace the exit codes the tests check. Memory errors stay checked.
NO_FOREIGN_LEAK_REPORTS = {"ASAN_OPTIONS": "detect_leaks=0:abort_on_error=0"} if os.environ.get("LD_PRELOAD") \
    else {}


# How long an Xvfb may take to start and take a first client on a busy
# machine before the display is given up (and the next number tried).
DISPLAY_START_WAIT = 90
DISPLAY_NUMBER_WAIT = 30


@contextlib.contextmanager
def virtual_display(screen="1280x800x24"):
    """An Xvfb server on a display of its own for the block: yields its
    DISPLAY value once the server has answered an X connection set-up, made
    as a client library makes it. The server is not the engine's: it runs
    without the sanitizer's preload.

    The display number is not the lowest free one, which test processes
    run side by side (ctest -j) would all reach for at once, one server
    starting on a number another is just giving up: numbers start from one
    drawn from this process's id and move on while a server holds them, or
    while the display answers no client (a server of that number going away
    may still hold its address)."""
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    first = 100 + os.getpid() % 800
    deadline = time.monotonic() + DISPLAY_START_WAIT
    for number in range(first, first + 200):
        if os.path.exists("/tmp/.X%d-lock" % number):
            continue
        started = _start_xvfb(number, screen, env, deadline)
        if started is not None:
            break
        if time.monotonic() > deadline:
            raise RuntimeError("Xvfb: no display took a client within %d s (tried :%d to :%d)"
                               % (DISPLAY_START_WAIT, first, number))
    else:
        raise RuntimeError("Xvfb found no free display from :%d to :%d" % (first, first + 199))
    server, display = started
    try:
        yield display
    finally:
        server.terminate()
        server.wait()


def _start_xvfb(number, screen, env, deadline):
    """(server, ":N") of an Xvfb on display N that takes clients, or None
    when another server holds N, or N takes no client in time."""
    deadline = min(deadline, time.monotonic() + DISPLAY_NUMBER_WAIT)
    ready, ready_end = os.pipe()
    with tempfile.TemporaryFile() as log:
        # -noreset: the server stays up between clients (the check below is one)
        server = subprocess.Popen(["Xvfb", ":%d" % number, "-displayfd", str(ready_end), "-noreset",
                                   "-screen", "0", screen, "-nolisten", "tcp"], stdout=log, stderr=log, env=env,
                                  stdin=subprocess.DEVNULL, pass_fds=(ready_end,))
        os.close(ready_end)
        with os.fdopen(ready, "rb", buffering=0) as numbers:
            # Xvfb writes its number once it holds the display and listens
            # (and closes the pipe when it ends first)
            shown = _read_line(numbers, deadline)
        if shown:
            while server.poll() is None and time.monotonic() < deadline:
                if _display_answers(number):
                    return server, ":%d" % number
                time.sleep(0.05)
        if server.poll() is None:
            server.terminate()
            server.wait()
            return None
        log.seek(0)
        text = log.read().decode(errors="replace")
        if "already" in text:  # "Server is already active", "... isn't already running"
            return None
        raise RuntimeError("Xvfb did not start: " + text[-2000:])


def _read_line(stream, deadline):
    """The first line written to the pipe `stream`, stripped; '' when it
    closes first or nothing whole comes before `deadline`."""
    got = b""
    while not got.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            return ""
        chunk = stream.read(64)
        if not chunk:
            return ""
        got += chunk
    return got.decode().strip()


# An X connection set-up of a client with no authorization: byte order
# ("l", least significant first), protocol 11.0, empty authorization.
X_SETUP_REQUEST = b"l\0" + (11).to_bytes(2, "little") + bytes(8)
X_SETUP_SUCCESS = 1


def _display_answers(number):
    """Whether display N accepts a client: connected where the X client
    library connects (the abstract socket, then the socket file) and
    answered with the set-up's success."""
    path = "/tmp/.X11-unix/X%d" % number
    for address in ("\0" + path, path):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as client:
            client.settimeout(5)
            try:
                client.connect(address)
            except (FileNotFoundError, ConnectionRefusedError):
                continue
            except OSError:
                return False
            try:
                client.sendall(X_SETUP_REQUEST)
                status = client.recv(1)
            except OSError:
                return False
            return status == bytes([X_SETUP_SUCCESS])
    return False
