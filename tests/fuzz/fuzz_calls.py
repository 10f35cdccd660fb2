#!/usr/bin/env python3
"""Call fuzzer of the Quorvex and Add_strategy_Quorvex modules.

Calls every operation of both modules, found in their namespaces, through
operator.call with random values, random arities and keyword mixes, against
scripted hosts that answer normally, raise or answer with values of the wrong
kind. A call may only return or raise an ordinary exception; a defect is:

  crash          the worker process died (segfault, sanitizer report, abort)
  hang           a call ran past the watchdog
  SystemError    raised by a call, or in the chain of what it raised
  non-ordinary   a BaseException that no host raised (KeyboardInterrupt...)
  unraisable     an error the module reported as unraisable
  escape         a file operation outside the fuzzer's temporary folder
  installer      an insertion raised an ordinary error to its caller, a failed
                 rewrite changed its file, or a rewrite left a stray file

Every case is reproducible on its own from the seed and its number:

  fuzz_calls.py --seed 7 --calls 100000            # run cases 0..99999
  fuzz_calls.py --replay 7:4711                    # rerun one case, verbosely

The cases run in worker processes; the supervisor reports the case of a
crash or hang and carries on with the next case. Exit status 0 when no
defect was found, 1 otherwise. Stdlib only. The modules are taken from
--module-dir (default $QV_MODULE_DIR, else <repo>/build/python); nothing
outside a fresh temporary folder is ever written: the installer's page files
there are synthetic, and every path that a call gets lies inside it.
"""
import argparse
import ast
import builtins
import faulthandler
import gc
import io
import json
import operator
import os
import random
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import fuzz_host  # noqa: E402
import fuzz_values  # noqa: E402
from fuzz_values import FuzzError  # noqa: E402

REPO = os.path.dirname(os.path.dirname(HERE))

# Parameter names, used when no type stub is found for a module.
KNOWN_PARAMS = {
    "read_data_from_file": ["file_path"],
    "process_data": ["data"],
    "get_section": ["result"],
    "get_dozen": ["result"],
    "get_column": ["result"],
    "get_missing_dozens": ["results", "n"],
    "get_missing_columns": ["results", "n"],
    "scan_n_numbers_DC": ["casino", "table", "currency", "balance", "initial_balance", "version", "scan_times",
                          "just_start", "numbers", "steps", "scales", "first_steps"],
    "scan_n_sections": ["casino", "table", "currency", "balance", "initial_balance", "version", "scan_times",
                        "just_start", "numbers"],
    "bet_amount_per_dozens": ["prog_option", "steps", "scales"],
    "bet_amount_per_columns": ["prog_option", "steps", "scales"],
    "bet_amount_per_section": ["prog_option", "step", "scale", "section"],
    "bet_amount_per_step": ["prog_option", "steps", "scales"],
    "profit_brut": ["result", "prog_option", "steps", "scales", "indexes"],
    "profit_brut_S": ["result", "prog_option", "step", "scale", "index"],
    "Quorvex_Strategy": ["casino", "table", "currency", "base_unit", "initial_balance", "goal", "max_loss",
                         "number", "to_addr", "version", "liveStats"],
    "Quorvex_Simulator": ["base_unit", "initial_balance", "goal", "max_loss"],
    "Quorvex_Percentage": ["base_unit", "initial_balance", "goal", "max_loss"],
    "Quorvex_Optimal_Base_Unit": ["casino", "table", "currency", "initial_balance", "goal", "max_loss"],
    "add_code_after_line": ["file_path", "code_to_add", "target_line"],
    "add_code_after_two_lines": ["file_path", "code_to_add", "target_line"],
    "add_code_after_three_lines": ["file_path", "code_to_add", "target_line"],
    "delete_blocks_from_html_file": ["file_path", "start_markers"],
    "delete_blocks_from_js_file": ["file_path", "start_markers"],
}
SINGLE_FORM = {"read_data_from_file", "process_data", "get_section", "get_dozen", "get_column"}
INSERTIONS = {"add_code_after_line", "add_code_after_two_lines", "add_code_after_three_lines"}

ANCHORS = [
    '<option value="Vestrel">Vestrel</option> ',
    " " * 40 + '<input type="number" id="zornik_center_input" name="zornik_center" placeholder="Your zornik" '
    'min="1" max="36">',
    "toggleTesselOptions();",
    'zornikInput.value = "";',
]
PAGE = ("<html>\n<select id=\"option_menu_strategy\">\n" + "    " + ANCHORS[0] + "\n</select>\n<div>\n"
        + ANCHORS[1] + "\n                                    </div>\n</div>\n</html>\n")
SCRIPT_JS = ("function toggleTesselOptions() {}\n" + ANCHORS[2] + "\nfunction z() {\n    if (x) {\n        "
             + ANCHORS[3] + "\n    }\n  });\n}\n")


class CallTimeout(BaseException):
    """Raised by the per-call watchdog."""


# ====================================================================== setup
def stub_params(source_dir):
    """Parameter names of every operation, from the modules' type stubs."""
    params = dict(KNOWN_PARAMS)
    for rel in ("engine/Quorvex.pyi", "installer/Add_strategy_Quorvex.pyi"):
        path = os.path.join(source_dir, rel)
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8") as f:
            tree = ast.parse(f.read())
        for node in tree.body:
            if isinstance(node, ast.FunctionDef):
                params[node.name] = [a.arg for a in node.args.posonlyargs + node.args.args]
    return params


def probe_count(fn):
    """The parameter count of an operation not in the stubs, from the text
    with which it refuses a call without arguments."""
    try:
        operator.call(fn)
    except TypeError as e:
        text = str(e)
        for word in text.split():
            if word.isdigit():
                return int(word)
        if "one argument" in text:
            return 1
    except Exception:
        pass
    return 0


class Guard:
    """Refuses, and records, any file operation outside the temporary root:
    the fuzzer passes only paths inside it, so an operation elsewhere is a
    fault of the code under test."""

    def __init__(self, root):
        self.root = os.path.realpath(root)
        self.violations = []
        self.real = {}
        self.active = False  # only while a call runs: the fuzzer itself reads sources

    def _ok(self, target):
        if isinstance(target, (str, bytes)) or hasattr(type(target), "__fspath__"):
            return fuzz_values.path_inside(self.root, target)
        if hasattr(type(target), "__index__"):
            try:
                fd = operator.index(target)
            except Exception:
                return True  # the real call refuses it
            if fd <= 2:
                return False
            try:
                where = os.readlink("/proc/self/fd/%d" % fd)
            except OSError:
                return True  # not open: the real call refuses it
            return fuzz_values.path_inside(self.root, where)
        return True  # not a path at all: the real call refuses it

    def wrap(self, holder, name, positions=(0,), keywords=("file", "path", "src", "dst", "name")):
        real = getattr(holder, name)
        self.real[(holder, name)] = real
        guard = self

        def guarded(*args, **kwargs):
            if not guard.active:
                return real(*args, **kwargs)
            targets = [args[i] for i in positions if i < len(args)]
            targets += [kwargs[k] for k in keywords if k in kwargs]
            for t in targets:
                if not guard._ok(t):
                    guard.violations.append("%s(%s)" % (name, fuzz_values.describe(t)))
                    raise PermissionError("fuzz guard: %s outside the temporary folder: %r" % (name, t))
            return real(*args, **kwargs)

        guarded.__name__ = name
        setattr(holder, name, guarded)

    def install(self):
        self.wrap(builtins, "open")
        io.open = builtins.open
        for name, positions in (("open", (0,)), ("replace", (0, 1)), ("rename", (0, 1)), ("unlink", (0,)),
                                ("remove", (0,)), ("chmod", (0,)), ("mkdir", (0,)), ("makedirs", (0,)),
                                ("truncate", (0,)), ("rmdir", (0,)), ("utime", (0,)), ("link", (0, 1)),
                                ("symlink", (0, 1))):
            self.wrap(os, name, positions)


class Sink(io.StringIO):
    """sys.stdout during the calls: keeps the last output of a case."""


class BrokenStdout:
    def write(self, text):
        raise FuzzError("stdout write")

    def flush(self):
        raise FuzzError("stdout flush")


class World:
    """The worker's process-wide set-up: temporary root, guards, hosts and
    the two modules with their operations."""

    def __init__(self, module_dir, source_dir):
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="qv-fuzz-"))
        os.chdir(self.root)
        self.appdata = os.path.join(self.root, "appdata")
        os.makedirs(self.appdata)
        os.environ["APPDATA"] = self.appdata
        self.settings_dir = os.path.join(self.appdata, "Brisklot_Roulette")
        self.settings_file = os.path.join(self.settings_dir, "form_data.txt")
        self.files = os.path.join(self.root, "files")
        os.makedirs(self.files)
        pages = os.path.join(self.root, "pages")
        os.makedirs(pages)
        for name, text in (("index.html", PAGE), ("scripts.js", SCRIPT_JS)):
            with open(os.path.join(pages, name), "w") as f:
                f.write(text)

        self.guard = Guard(self.root)
        self.guard.install()
        fuzz_host.install_host_modules()
        if module_dir not in sys.path:
            sys.path.insert(0, module_dir)
        import Quorvex
        self.engine = Quorvex
        Quorvex.time = fuzz_host.make_time()
        Quorvex.screen = fuzz_host.make_screen()
        self.installer = None
        try:
            import importlib.util
            if importlib.util.find_spec("Add_strategy_Quorvex") is not None:
                sys._MEIPASS = pages  # the install at import edits these copies only
                out, sys.stdout = sys.stdout, io.StringIO()
                try:
                    import Add_strategy_Quorvex
                finally:
                    sys.stdout = out
                self.installer = Add_strategy_Quorvex
        except ImportError:
            self.installer = None

        params = stub_params(source_dir)
        self.ops = []
        for module in (self.engine, self.installer):
            if module is None:
                continue
            for name, fn in list(vars(module).items()):
                if type(fn).__name__ == "builtin_function_or_method" and getattr(fn, "__module__", None) == \
                        module.__name__:
                    names = params.get(name)
                    if names is None:
                        names = ["arg%d" % i for i in range(probe_count(fn))]
                    self.ops.append((module, name, fn, names))
        self.snapshots = {m: dict(vars(m)) for m in (self.engine, self.installer) if m is not None}
        self.sink = Sink()
        self.unraisable = []
        sys.unraisablehook = lambda u: self.unraisable.append(
            "%s: %s" % (type(u.exc_value).__name__, u.exc_value))

    def restore(self):
        for module, snap in self.snapshots.items():
            ns = vars(module)
            for key in [k for k in ns if k not in snap]:
                del ns[key]
            for key, v in snap.items():
                if ns.get(key, self) is not v:
                    ns[key] = v
        sys.stdout = self.sink
        self.sink.seek(0)
        self.sink.truncate()


# ====================================================================== cases
class Case:
    def __init__(self, world, seed, number):
        self.world = world
        self.seed = seed
        self.number = number
        self.r = random.Random("%s:%s" % (seed, number))
        self.notes = []
        self.file = None
        self.file_before = None
        self.dir_before = None
        self.hostile_stdout = False
        # How many arguments are plausible ones: from a few (the call fails
        # early) to all (the call runs deep, into the host's answers).
        self.p_plausible = self.r.choice([0.4, 0.8, 0.95, 1.0])

    # -------------------------------------------------------------- values
    def path_value(self, installer):
        """A file path for an operation that reads or writes files: inside
        the temporary root, or junk that can name no file at all."""
        r = self.r
        w = self.world
        k = r.randrange(20)
        if k < 13:
            # A name so long that no temporary file fits beside it, now and then.
            stem = "f%d" % r.randint(0, 3) if r.random() < 0.85 else "L" * 248
            path = os.path.join(w.files, stem + r.choice([".html", ".js", ".txt"]))
            if installer:
                content = fuzz_values.random_file_text(r, ANCHORS + ["<div id='Quorvex'>", "{"])
                if r.random() < 0.3:
                    content = (PAGE if r.random() < 0.5 else SCRIPT_JS).encode()
            else:
                content = self.settings_content()
            if content is not None:
                with open(path, "wb") as f:
                    f.write(content)
            elif os.path.exists(path):
                os.unlink(path)
            self.file = path
            choice = r.randrange(6)
            if choice == 0:
                return path.encode()
            if choice == 1:
                return fuzz_values.PathLike(path)
            if choice == 2:
                return fuzz_values.FuzzStr(path)
            if choice == 3:
                return os.path.relpath(path, w.root)
            return path
        if k == 13:
            return os.path.join(w.files, "missing", "nowhere.txt")
        if k == 14:
            return w.files  # a folder
        if k == 15:
            return os.path.join(w.files, "a\x00b")
        if k == 16:
            return os.path.join(w.files, "x" * 300)
        if k == 17:
            link = os.path.join(w.files, "loop")
            if not os.path.lexists(link):
                os.symlink(link, link)
            return link
        if k == 18:
            return os.path.join(w.files, "bad\udcffname")
        return r.choice([None, 3.5, [], {}, b"\x00", fuzz_values.AttrRaising(), fuzz_values.BoolRaising(),
                         fuzz_values.EqRaisingStr("x"), object()])

    def settings_content(self):
        """What a settings file may hold. Never 0 bytes and never a JSON
        null, with which a live run rightly waits for settings for ever."""
        r = self.r
        k = r.randrange(12)
        opts = fuzz_values.OPTIONS
        if k < 5:
            data = {"Quorvex_prog": r.choice(opts + ["", None]),
                    "wait": r.choice(["12", "3", " 2 ", 4, 2.7, "", " ", False, None, "abc", "0", 10 ** 30,
                                      "99999999999999999999", True, [], "١٢"]),
                    "Quorvex_type": r.choice(["DC", "Sections", "dc", None, 1])}
            for key in list(data):
                if r.random() < 0.1:
                    del data[key]
            data["other"] = r.choice([1, "x", [1, 2]])
            return json.dumps(data).encode()
        return r.choice([b"{}", b"[]", b"\"text\"", b"3", b"\n", b" ", b"{", b"{\"wait\": }",
                         b"\xff\xfe{}", "{\"wait\": \"\\ud800\"}".encode(), b"[" * 5000 + b"]" * 5000,
                         b"{\"a\": " * 100000 + b"1" + b"}" * 100000])

    def argument(self, op, name, module):
        r = self.r
        installer = module is self.world.installer
        if name == "file_path":
            return self.path_value(installer)
        if installer and name == "code_to_add":
            return r.choice(["\nX\n", "", "\n", "a\x00b\n", "\ud800\n", "x" * 5000, "\r\nY\r\n"]) \
                if r.random() < 0.8 else fuzz_values.value(r)
        if installer and name == "target_line":
            return r.choice(ANCHORS + ["", " ", "zz", "\n", "<div", "\ud800"]) \
                if r.random() < 0.8 else fuzz_values.value(r)
        if installer and name == "start_markers":
            if r.random() < 0.8:
                pool = ["<div", "Quorvex", "{", "function", "", "\x00", "\ud800", "}"]
                markers = [r.choice(pool) for _ in range(r.randint(0, 3))]
                return r.choice([markers, tuple(markers), fuzz_values.FuzzList(markers), iter(markers)])
            return fuzz_values.value(r)
        return fuzz_values.for_param(r, name, self.p_plausible)

    # -------------------------------------------------------------- shape
    def call_shape(self, name, params, args):
        """Positional and keyword arguments, mostly a fitting call, now and
        then one that the call form must refuse."""
        r = self.r
        n = len(params)
        k = r.random()
        if name in SINGLE_FORM or n == 0:
            if k < 0.9:
                return list(args), {}
            if k < 0.95:
                return list(args) + [None], {}
            return [], {params[0] if params else "x": args[0] if args else None}
        if k < 0.85:
            split = r.randint(0, n)
            kw_names = list(params[split:])
            r.shuffle(kw_names)
            return list(args[:split]), {p: args[params.index(p)] for p in kw_names}
        if k < 0.89:
            return list(args[:r.randint(0, n - 1)]), {}
        if k < 0.92:
            return list(args) + [fuzz_values.value(r)], {}
        if k < 0.95:
            split = r.randint(0, n)
            kw = {p: args[i] for i, p in enumerate(params) if i >= split}
            kw[r.choice(["bogus", "Steps", "", "\ud800", "file_path "])] = 1
            return list(args[:split]), kw
        if k < 0.98:
            split = r.randint(1, n)
            kw = {p: args[i] for i, p in enumerate(params) if i >= split}
            kw[params[r.randrange(split)]] = 2
            return list(args[:split]), kw
        split = r.randint(0, n - 1)
        kw = {p: args[i] for i, p in enumerate(params) if i > split}
        return list(args[:split]), kw  # one parameter given neither way

    # -------------------------------------------------------------- run
    def prepare_host(self):
        r = self.r
        x = r.random()
        budget = int(10 ** r.uniform(0.3, 3.3))
        if x < 0.45:
            mode, fail_at, p_wrong = "normal", None, 0.0
        elif x < 0.65:
            mode, fail_at, p_wrong = "wrong", r.randint(1, 40), r.choice([0.0, 0.02, 0.2])
        elif x < 0.8:
            mode, fail_at, p_wrong = "raise", r.randint(1, 60), 0.0
        elif x < 0.85:
            mode, fail_at, p_wrong = "interrupt", r.randint(1, 60), 0.0
        else:
            mode, fail_at, p_wrong = "mixed", None, 0.0
        fuzz_host.SCRIPT.reset(random.Random(r.getrandbits(64)), mode=mode, budget=budget, fail_at=fail_at,
                               p_wrong=p_wrong)
        self.notes.append("host=%s budget=%d fail_at=%s p_wrong=%s" % (mode, budget, fail_at, p_wrong))

    def meddle(self, module):
        """Now and then: a namespace entry rebound, or sys.stdout replaced."""
        r = self.r
        if r.random() < 0.05:
            ns = vars(module)
            key = r.choice(sorted(k for k in ns if not k.startswith("__")))
            choice = r.randrange(4)
            if choice == 0:
                new = fuzz_values.value(r)
            elif choice == 1:
                def new(*a, **k):
                    return fuzz_host.SCRIPT.call("rebound", a, k, lambda *x, **y: fuzz_values.value(r))
            elif choice == 2:
                new = None
                del ns[key]
            else:
                new = fuzz_host.make_rulvanta() if r.random() < 0.5 else fuzz_values.AttrRaising()
            if choice != 2:
                ns[key] = new
            self.notes.append("rebound %s.%s -> %s" % (module.__name__, key, fuzz_values.describe(new)))
        if r.random() < 0.03:
            sys.stdout = r.choice([None, BrokenStdout()])
            self.hostile_stdout = True
            self.notes.append("stdout=%r" % (sys.stdout,))

    def snapshot_files(self):
        if self.file and os.path.isfile(self.file) and not os.path.islink(self.file):
            with open(self.file, "rb") as f:
                self.file_before = f.read()
        self.dir_before = set(os.listdir(self.world.files))

    def run(self, soft_timeout, verbose=False):
        """Runs the case; returns a list of (kind, detail) defects."""
        w = self.world
        r = self.r
        module, name, fn, params = r.choice(w.ops)
        self.notes.append("op=%s.%s" % (module.__name__, name))
        self.prepare_host()
        if name == "Quorvex_Strategy" or r.random() < 0.02:
            os.makedirs(w.settings_dir, exist_ok=True)
            content = self.settings_content()
            with open(w.settings_file, "wb") as f:
                f.write(content)
        args = [self.argument(name, p, module) for p in params]
        pos, kw = self.call_shape(name, params, args)
        fitting = len(pos) + len(kw) == len(params) and set(kw) <= set(params[len(pos):])
        self.meddle(module)
        if module is w.installer:
            self.snapshot_files()
        if verbose:
            print("case %s:%s" % (self.seed, self.number), *self.notes, sep="\n  ", file=sys.stderr)
            print("  positional:", [fuzz_values.describe(a) for a in pos], file=sys.stderr)
            print("  keywords:", {k: fuzz_values.describe(v) for k, v in kw.items()}, file=sys.stderr)
        w.unraisable.clear()
        w.guard.violations.clear()
        defects = []
        outcome = None
        error = None
        signal.setitimer(signal.ITIMER_REAL, soft_timeout)
        try:
            try:
                w.guard.active = True
                outcome = operator.call(fn, *pos, **kw)
            finally:
                w.guard.active = False
                signal.setitimer(signal.ITIMER_REAL, 0)
        except CallTimeout:
            defects.append(("hang", "no return within %.1f s" % soft_timeout))
        except BaseException as e:  # noqa: B902 - everything is sorted below
            error = e
        output = w.sink.getvalue() if isinstance(w.sink, Sink) else ""
        stdout_was = sys.stdout
        w.restore()
        defects += self.judge(module, name, fitting, error, output)
        if w.unraisable:
            defects.append(("unraisable", "; ".join(w.unraisable)[:400]))
        if w.guard.violations:
            defects.append(("escape", "; ".join(w.guard.violations)[:400]))
        if verbose:
            print("  stdout:", stdout_was, file=sys.stderr)
            if error is not None:
                print("  raised:", file=sys.stderr)
                traceback.print_exception(error, file=sys.stderr)
            else:
                print("  returned:", fuzz_values.describe(outcome), file=sys.stderr)
            print("  output:", fuzz_values.describe(output, 400), file=sys.stderr)
        del outcome, error
        return defects

    def judge(self, module, name, fitting, error, output):
        defects = []
        if error is not None:
            seen = set()
            e = error
            while e is not None and id(e) not in seen:
                seen.add(id(e))
                if isinstance(e, SystemError):
                    defects.append(("SystemError", "%s: %s" % (type(e).__name__, e)))
                    break
                e = e.__cause__ or e.__context__
            if not isinstance(error, Exception):
                host_raised = fuzz_host.SCRIPT.raised
                if not (isinstance(error, fuzz_host.HostInterrupt) and error is host_raised):
                    defects.append(("non-ordinary", "%s: %s" % (type(error).__name__, error)))
        if module is self.world.installer and module is not None:
            defects += self.judge_installer(name, fitting, error, output)
        return defects

    def judge_installer(self, name, fitting, error, output):
        defects = []
        if (name in INSERTIONS and fitting and isinstance(error, Exception) and not self.hostile_stdout
                and not isinstance(error, (MemoryError, RecursionError))
                and fuzz_host.SCRIPT.raised is None):
            defects.append(("installer", "%s raised %s: %s" % (name, type(error).__name__, error)))
        failed = error is not None or "An error occurred" in output or "not found in file" in output
        if failed and self.file_before is not None:
            try:
                with open(self.file, "rb") as f:
                    now = f.read()
            except OSError as e:
                now = repr(e)
            if now != self.file_before:
                defects.append(("installer", "%s failed yet changed %s" % (name, os.path.basename(self.file))))
        if self.dir_before is not None:
            stray = set(os.listdir(self.world.files)) - self.dir_before
            if stray:
                defects.append(("installer", "%s left %s" % (name, sorted(stray))))
                for s in stray:
                    p = os.path.join(self.world.files, s)
                    if os.path.isfile(p):
                        os.unlink(p)
        return defects


# ===================================================================== worker
def worker(args):
    out = os.fdopen(args.progress_fd, "w", buffering=1) if args.progress_fd is not None else sys.stderr
    faulthandler.enable()

    def on_alarm(signum, frame):
        raise CallTimeout()

    signal.signal(signal.SIGALRM, on_alarm)
    world = World(args.module_dir, args.source_dir)
    sys.stdout = world.sink
    try:
        for number in range(args.start, args.end):
            out.write("C %d\n" % number)
            faulthandler.dump_traceback_later(args.timeout * 3 + 5, exit=True)
            case = Case(world, args.seed, number)
            if number == args.crash_at:  # self-check of the supervisor's crash report
                import ctypes
                ctypes.string_at(0)
            if number == args.hang_at:
                while True:
                    pass
            try:
                defects = case.run(args.timeout)
            except CallTimeout:
                defects = [("hang", "watchdog fired outside the call")]
            faulthandler.cancel_dump_traceback_later()
            for kind, detail in defects:
                out.write("D %s\n" % json.dumps({"case": number, "kind": kind, "detail": detail,
                                                 "notes": case.notes}))
            if number % 500 == 499:
                gc.collect()
        out.write("E\n")
    finally:
        sys.stdout = sys.__stdout__
        shutil.rmtree(world.root, ignore_errors=True)
    return 0


def replay(args):
    seed, _, number = args.replay.partition(":")
    seed = int(seed)
    number = int(number)

    def on_alarm(signum, frame):
        raise CallTimeout()

    signal.signal(signal.SIGALRM, on_alarm)
    faulthandler.enable()
    world = World(args.module_dir, args.source_dir)
    sys.stdout = world.sink
    try:
        defects = Case(world, seed, number).run(args.timeout, verbose=True)
    finally:
        sys.stdout = sys.__stdout__
        shutil.rmtree(world.root, ignore_errors=True)
    for kind, detail in defects:
        print("DEFECT %s:%s %s: %s" % (seed, number, kind, detail))
    if not defects:
        print("case %s:%s: no defect" % (seed, number))
    return 1 if defects else 0


# ================================================================= supervisor
def supervise(args):
    t0 = time.time()
    ranges = []
    total = args.calls
    jobs = max(1, args.jobs)
    step = (total + jobs - 1) // jobs
    for j in range(jobs):
        a = args.start + j * step
        b = min(args.start + total, a + step)
        if a < b:
            ranges.append([a, b])
    defects = []
    done = 0
    running = []  # (proc, read_fd, range, last_case, last_time, stderr_path, buffer)

    def launch(rng):
        r_fd, w_fd = os.pipe()
        err = tempfile.NamedTemporaryFile(prefix="qv-fuzz-stderr-", delete=False)
        cmd = [sys.executable, os.path.abspath(__file__), "--worker", "--seed", str(args.seed),
               "--start", str(rng[0]), "--end", str(rng[1]), "--progress-fd", str(w_fd),
               "--timeout", str(args.timeout), "--module-dir", args.module_dir, "--source-dir", args.source_dir]
        for flag, v in (("--crash-at", args.crash_at), ("--hang-at", args.hang_at)):
            if v is not None:
                cmd += [flag, str(v)]
        env = dict(os.environ)
        env["PYTHONHASHSEED"] = "0"
        proc = subprocess.Popen(cmd, pass_fds=(w_fd,), stdout=subprocess.DEVNULL, stderr=err, env=env)
        os.close(w_fd)
        err.close()
        running.append({"proc": proc, "fd": r_fd, "range": rng, "last": None, "when": time.time(),
                        "stderr": err.name, "buf": b""})

    for rng in ranges:
        launch(rng)
    hard = args.timeout * 3 + 15
    while running:
        fds = [w["fd"] for w in running]
        ready, _, _ = select.select(fds, [], [], 1.0)
        now = time.time()
        for w in list(running):
            finished = False
            if w["fd"] in ready:
                chunk = os.read(w["fd"], 65536)
                if not chunk:
                    finished = True
                w["buf"] += chunk
                *lines, w["buf"] = w["buf"].split(b"\n")
                for line in lines:
                    if line.startswith(b"C "):
                        if w["last"] is not None:
                            done += 1
                        w["last"] = int(line[2:])
                        w["when"] = now
                    elif line.startswith(b"D "):
                        d = json.loads(line[2:])
                        defects.append(d)
                        print("DEFECT %s:%s %s: %s\n    %s" % (args.seed, d["case"], d["kind"], d["detail"],
                                                              "; ".join(d["notes"])), flush=True)
                    elif line == b"E":
                        if w["last"] is not None:
                            done += 1
                        w["last"] = None
                        w["ended"] = True
            hung = not finished and now - w["when"] > hard
            if hung:
                w["proc"].kill()
            if finished or hung:
                w["proc"].wait()
                os.close(w["fd"])
                running.remove(w)
                if w.get("ended") and w["proc"].returncode != 0:
                    with open(w["stderr"], "rb") as f:
                        tail = f.read()[-4000:].decode("utf-8", "replace")
                    d = {"case": w["range"][1] - 1, "kind": "exit",
                         "detail": "worker for cases %d..%d ended with status %s (a leak report?)\n%s" % (
                             w["range"][0], w["range"][1] - 1, w["proc"].returncode, tail)}
                    defects.append(d)
                    print("DEFECT %s:%s %s: %s" % (args.seed, d["case"], d["kind"], d["detail"]), flush=True)
                if not w.get("ended"):
                    last = w["last"] if w["last"] is not None else w["range"][0]
                    with open(w["stderr"], "rb") as f:
                        tail = f.read()[-3000:].decode("utf-8", "replace")
                    kind = "hang" if hung or "Timeout (" in tail else "crash"
                    d = {"case": last, "kind": kind,
                         "detail": "worker %s (exit %s)\n%s" % ("killed" if hung else "died",
                                                                 w["proc"].returncode, tail)}
                    defects.append(d)
                    print("DEFECT %s:%s %s: %s" % (args.seed, last, kind, d["detail"]), flush=True)
                    if w["last"] is None:
                        print("fuzz_calls: the worker failed before its first case; stopping", flush=True)
                        for other in running:
                            other["proc"].kill()
                        return 2
                    done += 1
                    if last + 1 < w["range"][1]:
                        launch([last + 1, w["range"][1]])
                os.unlink(w["stderr"])
        if args.progress and now - t0 > 0 and int(now - t0) % 30 == 0:
            pass
    elapsed = time.time() - t0
    kinds = {}
    for d in defects:
        kinds[d["kind"]] = kinds.get(d["kind"], 0) + 1
    print("fuzz_calls: seed %d, cases %d..%d, %d calls run in %.0f s, %d defects %s" % (
        args.seed, args.start, args.start + total - 1, done, elapsed, len(defects), kinds or ""))
    return 1 if defects else 0


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--calls", type=int, default=10000, help="number of cases (one call each)")
    p.add_argument("--start", type=int, default=0, help="first case number")
    p.add_argument("--jobs", type=int, default=1, help="worker processes in parallel")
    p.add_argument("--timeout", type=float, default=float(os.environ.get("QV_FUZZ_TIMEOUT", "20")),
                   help="seconds one call may take before it counts as a hang")
    p.add_argument("--replay", metavar="SEED:CASE")
    p.add_argument("--module-dir", default=os.environ.get("QV_MODULE_DIR", os.path.join(REPO, "build", "python")))
    p.add_argument("--source-dir", default=os.environ.get("QV_SOURCE_DIR", REPO))
    p.add_argument("--progress", action="store_true")
    p.add_argument("--worker", action="store_true", help=argparse.SUPPRESS)
    p.add_argument("--end", type=int, help=argparse.SUPPRESS)
    p.add_argument("--crash-at", type=int, help=argparse.SUPPRESS)
    p.add_argument("--hang-at", type=int, help=argparse.SUPPRESS)
    p.add_argument("--progress-fd", type=int, help=argparse.SUPPRESS)
    args = p.parse_args(argv)
    args.module_dir = os.path.abspath(args.module_dir)
    if args.worker:
        return worker(args)
    if args.replay:
        if os.environ.get("PYTHONHASHSEED") != "0":
            env = dict(os.environ)
            env["PYTHONHASHSEED"] = "0"
            return subprocess.call([sys.executable] + sys.argv, env=env)
        return replay(args)
    return supervise(args)


if __name__ == "__main__":
    sys.exit(main())
