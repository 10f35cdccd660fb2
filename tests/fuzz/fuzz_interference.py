"""Interference fuzzer: Python code that gets control in the middle of an
operation and turns on the module's own objects.

Each case runs one operation of the three modules (Quorvex's sizing,
Add_strategy_Quorvex's insertions and removals, _quorvex_sizing) with
objects whose methods are the points where the module calls into Python
code: a base unit and a balance whose arithmetic and comparisons are
Python's, a wheel, the lines of a file whose `in`, endswith(), rstrip() and
count() are Python's, and a codec search function. At the case's k-th such
call the code interferes, once:

  clear    empties every list made since the operation began that holds one
           of the call's objects (all of them at a call with none), found
           through gc.get_referrers, as hostile code would find them;
  grow     doubles those lists;
  drop     empties them and collects, so that items only they held go;
  collect  runs the collector;
  reenter  runs the same operation again from inside;
  extreme  answers the call with an extreme number (sys.maxsize,
           -sys.maxsize - 1, +-2**100) instead of its own answer.

Each case is a forked child with a watchdog (the rebinding fuzzer's
supervisor). A finding: a signal or a non-zero exit of the child (a
sanitizer report), a hang, a SystemError, or, for the file operations under
`extreme`, a file other than the one the operation written in Python gives
with the same answers. An error the operation raises under interference is
Python's own behaviour, not a finding.

    tools/python tests/fuzz/fuzz_interference.py --seed 1 --jobs 4
    tools/python tests/fuzz/fuzz_interference.py --seed 1 --cases 300 --module-dir build-sanitize/python

Flags (--help tells each): --seed, --cases, --jobs, --timeout, --module-dir,
--traceback. Exit codes: 0 no finding, 1 a finding, 2 usage, 3 the modules
could not be loaded, 130 interrupted. A release build's run uses CPython's
debug allocator (PYTHONMALLOC=debug, unless PYTHONMALLOC is set), which makes
a freed object's reuse fail at once; a sanitizer build's run starts itself
again with the sanitizer's runtime preloaded when LD_PRELOAD lacks it.
"""
import argparse
import codecs
import builtins
import fractions
import gc
import importlib.machinery
import io
import itertools
import json
import math
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import rebind_names  # noqa: E402 - after the path
import rebind_world  # noqa: E402

sys.path.insert(0, rebind_world.REPO)
from quorvex_tools import cli  # noqa: E402

ACTIONS = ("clear", "grow", "drop", "collect", "reenter", "extreme")
EXTREMES = (sys.maxsize, -sys.maxsize - 1, 2 ** 100, -2 ** 100)


# ------------------------------------------------------------ interference
class Meddler:
    """Counts the calls the case's objects get and interferes at call `at`."""

    def __init__(self, action, at, extreme=None):
        self.action, self.at, self.extreme = action, at, extreme
        self.calls = 0
        self.fired = None
        self.busy = False
        self.before = frozenset()
        self.reenter = None

    def start(self, reenter):
        self.reenter = reenter
        self.before = frozenset(id(o) for o in gc.get_objects() if type(o) is list)

    def tick(self, point, objects=()):
        """True when this call must answer the extreme number."""
        if self.busy or self.fired is not None:
            return False
        self.calls += 1
        if self.calls != self.at:
            return False
        self.fired = point
        # On the case's own stderr, so that a crash's finding names it.
        os.write(2, ("interfering at %s\n" % point).encode())
        if self.action == "extreme":
            return True
        self.busy = True
        try:
            if self.action in ("clear", "grow", "drop"):
                for found in self._own_lists(objects):
                    if self.action == "grow":
                        found.extend(list(found))
                    else:
                        del found[:]
                del found
            if self.action in ("drop", "collect"):
                gc.collect()
            if self.action == "reenter" and self.reenter is not None:
                try:
                    self.reenter()
                except Exception:  # noqa: B902 - the inner call's own error
                    pass
        finally:
            self.busy = False
        return False

    def _own_lists(self, objects):
        pool = gc.get_referrers(*objects) if objects else gc.get_objects()
        mine = [o for o in pool if type(o) is list and id(o) not in self.before and o is not pool]
        del pool
        return mine


M = None  # the case's Meddler


def _answer(point, objects, value):
    return M.extreme if M.tick(point, objects) else value


class Amount(fractions.Fraction):
    """A number whose arithmetic and comparisons are Python code."""

    def _wrap(self, value):
        return Amount(value) if isinstance(value, fractions.Fraction) else value


def _operator(name):
    base = getattr(fractions.Fraction, name)

    def method(self, *others):
        if M.tick(name, (self,) + others):
            return M.extreme
        return self._wrap(base(self, *others))

    method.__name__ = name
    return method


for _name in ("__add__", "__radd__", "__sub__", "__rsub__", "__mul__", "__rmul__", "__lt__", "__le__", "__gt__",
              "__ge__", "__eq__", "__round__"):
    setattr(Amount, _name, _operator(_name))
Amount.__hash__ = fractions.Fraction.__hash__


class Line(str):
    """A line of a file whose `in`, endswith(), rstrip() and count() are
    Python code."""

    def __contains__(self, text):
        return _answer("in", (self, text), str.__contains__(self, text))

    def endswith(self, *args):
        return _answer("endswith", (self,), str.endswith(self, *args))

    def rstrip(self, *args):
        return _answer("rstrip", (self,), str.rstrip(self, *args))

    def count(self, *args):
        return _answer("count", (self,), str.count(self, *args))


class Spinner:
    """Percentages.spin_wheel: seeded results, each a call into Python."""

    def __init__(self, seed, boxed):
        self.rng, self.boxed = random.Random(seed), boxed

    def __call__(self):
        value = self.rng.randint(0, 36)
        value = _answer("spin_wheel", (), value)
        return Result(value) if self.boxed and isinstance(value, int) else value


class Result(int):
    """A spin result whose comparisons are Python code."""

    def __le__(self, other):
        return _answer("result <=", (self, other), int.__le__(self, other))

    def __ge__(self, other):
        return _answer("result >=", (self, other), int.__ge__(self, other))


# -------------------------------------------------------------- file cases
# Small files, so that every call of a case can be the one that interferes.
FILES = {
    "insert": "A\nB anchor\nC\nD\nE\nF\n",
    "html": "keep\n<div class=\"mark\">\ninner <div>x</div>\n</div>\nafter\n",
    "js": "keep\nfunction mark() {\nif (x) {\n} else {\n}\n}\nafter\n",
}
CODE = "\nX\n"


class Probe:
    """What open(path, "a") gives in a rewrite in place: a real file whose
    encoding is a codec nobody has looked up yet."""

    def __init__(self, real, encoding):
        self._real, self.encoding, self.errors = real, encoding, "strict"

    def close(self):
        self._real.close()


class ReadFile:
    """What open(path) gives: its readlines() are Lines."""

    def __init__(self, real):
        self._real = real

    def readlines(self):
        return [Line(text) for text in self._real.readlines()]

    def close(self):
        self._real.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


_codec_names = itertools.count()


def _fresh_codec():
    """A codec name that the search function below answers, seen by nobody."""
    name = "qvfuzz%d_%d" % (os.getpid(), next(_codec_names))
    utf8 = codecs.lookup("utf-8")

    def search(asked):
        if asked != name:
            return None
        M.tick("codec search")
        return utf8

    codecs.register(search)
    return name


def patch_files(paths, in_place):
    """open() of `paths` giving Lines (and, in place, a probe whose codec is
    new), and tempfile.mkstemp refusing in place, as a folder that takes no
    file does. Returns what puts them back."""
    real_open, real_mkstemp = builtins.open, tempfile.mkstemp

    def fuzz_open(file, mode="r", *args, **kwargs):
        handle = real_open(file, mode, *args, **kwargs)
        if not isinstance(file, str) or file not in paths:
            return handle
        if mode == "r":
            return ReadFile(handle)
        if mode == "a" and in_place:
            return Probe(handle, _fresh_codec())
        return handle

    def refused(*args, **kwargs):
        raise PermissionError(13, "Permission denied")

    builtins.open = fuzz_open
    if in_place:
        tempfile.mkstemp = refused

    def restore():
        builtins.open, tempfile.mkstemp = real_open, real_mkstemp

    return restore


# The file operations written in Python, for the answers under `extreme`.
# A rewrite that fails leaves the file as it was, as the modules' does: each
# line is checked for the write before the file is opened for it.
def write_lines(path, new_lines):
    for line in new_lines:
        if not isinstance(line, str):
            raise TypeError("write() argument must be str, not %s" % type(line).__name__)
    with open(path, "w") as f:
        f.writelines(new_lines)


def py_insert(path, code, target, how):
    try:
        with open(path) as f:
            lines = f.readlines()
        new_lines, found = [], False
        for i, line in enumerate(lines):
            new_lines.append(line)
            if not found and target in line:
                if how == 1:
                    if line.endswith("\n"):
                        new_lines[-1] = line.rstrip("\n")
                elif how == 2:
                    if i + 1 < len(lines):
                        new_lines.append(lines[i + 1])
                else:
                    k = i + 1
                    while k < len(lines) and k <= i + 3:
                        new_lines.append(lines[k])
                        k += 1
                new_lines.append(code)
                found = True
        if not found:
            print(f"Target line '{target}' not found in file. Code not added.")
            return
        write_lines(path, new_lines)
    except Exception as e:  # noqa: B902 - as the operation reports it
        print(f"An error occurred: {e}")


def py_remove(path, markers, opening, closing):
    with open(path) as f:
        lines = f.readlines()
    new_lines, in_block, open_count = [], False, 0
    for line in lines:
        if any(marker in line for marker in markers):
            in_block, open_count = True, 0
        if in_block:
            open_count += int(line.count(opening)) - int(line.count(closing))
            if open_count <= 0:
                in_block = False
        else:
            new_lines.append(line)
    write_lines(path, new_lines)


FILE_OPS = {
    "add_code_after_line": ("insert", lambda m, p: m.add_code_after_line(p, CODE, "anchor"),
                            lambda p: py_insert(p, CODE, "anchor", 1)),
    "add_code_after_two_lines": ("insert", lambda m, p: m.add_code_after_two_lines(p, CODE, "anchor"),
                                 lambda p: py_insert(p, CODE, "anchor", 2)),
    "add_code_after_three_lines": ("insert", lambda m, p: m.add_code_after_three_lines(p, CODE, "anchor"),
                                   lambda p: py_insert(p, CODE, "anchor", 3)),
    "delete_blocks_from_html_file": ("html", lambda m, p: m.delete_blocks_from_html_file(p, ["mark"]),
                                     lambda p: py_remove(p, ["mark"], "<div", "</div>")),
    "delete_blocks_from_js_file": ("js", lambda m, p: m.delete_blocks_from_js_file(p, ["mark"]),
                                   lambda p: py_remove(p, ["mark"], "{", "}")),
}

# The sizing operations: (the call, how many calls into Python to try).
SIZING_OPS = {
    "Quorvex_Simulator": (lambda q, s: q.Quorvex_Simulator(Amount(1), 100, 10, 50), 120),
    "Quorvex_Percentage": (lambda q, s: q.Quorvex_Percentage(Amount(1), 20, 2, 5), 16),
    "Quorvex_Optimal_Base_Unit": (lambda q, s: q.Quorvex_Optimal_Base_Unit("Casino", "T1", "USD", 20, 2, 5), 16),
    "exact_chance": (lambda q, s: s.exact_chance(Amount(1), Amount(30), 5, 10), 20),
    "model_chance": (lambda q, s: s.model_chance(Amount(1, 2), 30, Amount(5), 10), 20),
}
# How many calls into Python each kind of file gives, and then some.
FILE_POINTS = {"insert": 6, "html": 16, "js": 22}


def all_cases():
    """Every case, by operation: dicts of operation, variant, action, at."""
    by_op = {}
    variants = {}
    for op in FILE_OPS:
        variants[op] = ("through a temporary file", "in place")
    for op in SIZING_OPS:
        variants[op] = ("plain results", "results of their own")
    for op, kinds in variants.items():
        points = FILE_POINTS[FILE_OPS[op][0]] if op in FILE_OPS else SIZING_OPS[op][1]
        cases = []
        for variant in kinds:
            for action in ACTIONS:
                for extreme in (EXTREMES if action == "extreme" else (None,)):
                    for at in range(1, points + 1):
                        cases.append({"operation": op, "variant": variant, "action": action, "extreme": extreme,
                                      "at": at})
        by_op[op] = cases
    return by_op


def choose(seed, count):
    """`count` cases (None: all), shuffled by `seed`, taken in turn from
    each operation so that a short run reaches every one."""
    rng = random.Random(seed)
    lists = []
    for op, cases in sorted(all_cases().items()):
        cases = list(cases)
        rng.shuffle(cases)
        lists.append(cases)
    chosen = [c for group in itertools.zip_longest(*lists) for c in group if c is not None]
    return chosen if count is None else chosen[:count]


# -------------------------------------------------------------- one case
def run_case(world, sizing, case):
    """The case's call in this process, after its set-up; what it did."""
    global M
    engine, installer = world.engine, world.installer
    op, variant = case["operation"], case["variant"]
    findings = []
    M = Meddler(case["action"], case["at"], case["extreme"])
    outcome = None
    if op in FILE_OPS:
        kind, call, in_python = FILE_OPS[op]
        path = os.path.join(world.folder, "edited.txt")
        expected_path = os.path.join(world.folder, "expected.txt")
        for name in (path, expected_path):
            with open(name, "w") as f:
                f.write(FILES[kind])
        restore = patch_files((path, expected_path), variant == "in place")
        M.start(lambda: call(installer, path))
        try:
            call(installer, path)
        except Exception as e:  # noqa: B902 - Python's behaviour under interference
            outcome = e
        if case["action"] == "extreme" and M.fired is not None:
            with io.open(path) as f:
                got = f.read()
            fired = M.fired
            M = Meddler(case["action"], case["at"], case["extreme"])
            expected_error = None
            try:
                in_python(expected_path)
            except Exception as e:  # noqa: B902
                expected_error = e
            with io.open(expected_path) as f:
                expected = f.read()
            if got != expected or type(outcome) is not type(expected_error):
                findings.append(["wrong result", "at %s answered %r: the file holds %r (%s), Python gives %r (%s)"
                                 % (fired, case["extreme"], got, _said(outcome), expected, _said(expected_error))])
        restore()
    else:
        call, _ = SIZING_OPS[op]
        import Percentages
        Percentages.spin_wheel = Spinner(case["at"], variant == "results of their own")
        if op == "Quorvex_Optimal_Base_Unit":
            world.host.get_base_units = lambda *args: [Amount(1), Amount(3, 2)]
        M.start(lambda: call(engine, sizing))
        try:
            outcome = call(engine, sizing)
        except Exception as e:  # noqa: B902
            outcome = e
    e, seen = outcome, set()
    while isinstance(e, BaseException) and id(e) not in seen:
        seen.add(id(e))
        if isinstance(e, SystemError):
            findings.append(["SystemError", _said(e)])
            break
        e = e.__cause__ or e.__context__
    return findings, "at %s: %s" % (M.fired, _said(outcome))


def _said(outcome):
    if isinstance(outcome, BaseException):
        return "%s: %s" % (type(outcome).__name__, str(outcome)[:200])
    return "returned %r" % (outcome,) if outcome is not None else "returned None"


def child(world, sizing, number, case, result_fd):
    signal.signal(signal.SIGINT, signal.default_int_handler)
    import fcntl
    high = fcntl.fcntl(result_fd, fcntl.F_DUPFD, 900)
    os.closerange(3, high)
    world.fresh(os.path.join(world.root, "case-%d" % number))
    os.chdir(world.folder)
    for fd, name in ((1, "fd1"), (2, "fd2")):
        handle = os.open(os.path.join(world.folder, name), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        os.dup2(handle, fd)
        os.close(handle)
    sys.stdout = rebind_world.Out()
    unraisable = []
    sys.unraisablehook = lambda u: unraisable.append("%s: %s" % (type(u.exc_value).__name__, u.exc_value))
    try:
        findings, said = run_case(world, sizing, case)
    except BaseException as e:  # noqa: B902 - an error nobody should raise here
        findings, said = [["non-ordinary", _said(e)]], _said(e)
    sys.stdout = sys.__stdout__
    for text in unraisable:
        if "SystemError" in text:
            findings.append(["SystemError", "unraisable " + text])
    data = json.dumps({"findings": findings, "outcome": said}).encode()
    while data:
        data = data[os.write(high, data):]
    os._exit(0)


class Supervisor(rebind_names.Supervisor):
    """The rebinding fuzzer's supervisor, starting interference cases."""

    def __init__(self, world, sizing, jobs, timeout):
        super().__init__(world, jobs, timeout)
        self.sizing = sizing

    def start(self, task):
        self.number += 1
        read_end, write_end = os.pipe()
        sys.stdout.flush()
        sys.stderr.flush()
        pid = os.fork()
        if pid == 0:
            os.close(read_end)
            try:
                child(self.world, self.sizing, self.number, task["case"], write_end)
            finally:
                os._exit(70)
        os.close(write_end)
        self.running[read_end] = {"pid": pid, "task": task, "started": __import__("time").monotonic(), "data": b"",
                                  "folder": os.path.join(self.world.root, "case-%d" % self.number)}


def describe(case):
    what = case["action"] if case["extreme"] is None else "extreme %r" % case["extreme"]
    return "%s (%s), %s at call %d" % (case["operation"], case["variant"], what, case["at"])


def run(cases, world, sizing, jobs, timeout, out):
    """Runs `cases`; prints each finding; the number of cases with one."""
    supervisor = Supervisor(world, sizing, jobs, timeout)
    pending = [{"case": c, "lines": [describe(c)]} for c in cases]
    pending.reverse()
    found = 0
    try:
        while pending or supervisor.running:
            while pending and len(supervisor.running) < jobs:
                supervisor.start(pending.pop())
            for task, verdict in supervisor.wait_some():
                if verdict["findings"]:
                    found += 1
                    for kind, detail in verdict["findings"]:
                        print("FINDING %s: %s\n    %s" % (kind, describe(task["case"]), detail.strip()[-1500:]
                                                          .replace("\n", "\n    ")), file=out, flush=True)
    except KeyboardInterrupt:
        supervisor.kill_all()
        print("interrupted: %d findings so far" % found, file=out, flush=True)
        raise
    return found


MODULES = ("Quorvex", "Add_strategy_Quorvex", "_quorvex_sizing")
EXIT_FINDING, EXIT_LOAD, EXIT_INTERRUPTED = 1, 3, 130
DESCRIPTION = """\
Runs the modules' operations (the sizing runs and chances, the anchored
insertions and block removals) with Python code that gets control at each
point where they call into Python and there empties, grows or drops the lists
the operation made, collects, re-enters the operation or answers an extreme
number. Each case is a forked child with a watchdog; a crash, a sanitizer
report, a hang, a SystemError or a file other than the one the operation
written in Python gives is printed as a FINDING line. The default run (every
one of the %d cases) takes about 4 minutes with --jobs 4 against a release
build and about 6 against the sanitizer build. To run it against
the sanitizer build, give --module-dir build-sanitize/python: the fuzzer sees
that the modules carry the AddressSanitizer and starts itself again with the
sanitizer's runtime preloaded and the interpreter's plain allocator (unless
LD_PRELOAD already holds it); a release build's run uses the interpreter's
debug allocator unless PYTHONMALLOC is set."""
EPILOG = """\
exit codes: 0 no finding, 1 a finding, 2 a flag refused, 3 the modules could
not be loaded, 130 interrupted (the findings so far are printed)."""


def _whole(flag, accepts, low, high=None):
    def parse_value(text):
        try:
            value = int(text)
        except ValueError:
            value = None
        if value is None or value < low or (high is not None and value > high):
            raise cli.UsageError(flag, accepts, text)
        return value
    return parse_value


def _seconds(text):
    try:
        value = float(text)
    except ValueError:
        value = math.nan
    if not 1 <= value <= 3600:  # also refuses nan
        raise cli.UsageError("--timeout", "seconds from 1 to 3600", text)
    return value


def module_files(folder):
    """The built modules' files in `folder`, by module; missing ones left out."""
    found = {}
    for name in MODULES:
        for suffix in importlib.machinery.EXTENSION_SUFFIXES:
            path = os.path.join(folder, name + suffix)
            if os.path.isfile(path):
                found[name] = path
                break
    return found


def parse(argv):
    total = sum(len(cases) for cases in all_cases().values())
    parser = cli.Parser(prog="fuzz_interference", description=DESCRIPTION % total, epilog=EPILOG,
                        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seed", default="1", metavar="N",
                        help="shuffles the order of the cases; a short run with another seed takes other cases "
                             "(a whole number, default 1)")
    parser.add_argument("--cases", default=None, metavar="N",
                        help="runs only the first N cases of the shuffled order, taken in turn from each "
                             "operation (default: all %d)" % total)
    parser.add_argument("--jobs", default=str(os.cpu_count() or 1), metavar="K",
                        help="cases running at once, each in its own process (1 to 256, default the number of "
                             "processors, %d)" % (os.cpu_count() or 1))
    parser.add_argument("--timeout", default="30", metavar="SECONDS",
                        help="how long one case may run before the watchdog ends it as a hang (1 to 3600, "
                             "default 30)")
    parser.add_argument("--module-dir", default=os.path.join(rebind_world.REPO, "build", "python"), metavar="DIR",
                        help="the folder of the built modules Quorvex, Add_strategy_Quorvex and "
                             "_quorvex_sizing (default build/python; build-sanitize/python for the sanitizer "
                             "build)")
    parser.add_argument("--traceback", action="store_true",
                        help="prints the traceback of a failure to load the modules")
    args = parser.parse_args(argv)
    try:
        args.seed = _whole("--seed", "a whole number", low=-2 ** 63, high=2 ** 63)(args.seed)
        if args.cases is not None:
            args.cases = _whole("--cases", "a whole number of at least 1", low=1)(args.cases)
        args.jobs = _whole("--jobs", "a whole number from 1 to 256", low=1, high=256)(args.jobs)
        args.timeout = _seconds(args.timeout)
        missing = [name for name in MODULES if name not in module_files(args.module_dir)]
        if not os.path.isdir(args.module_dir) or missing:
            raise cli.UsageError("--module-dir", "a folder holding the built modules %s" % ", ".join(MODULES),
                                 args.module_dir)
    except cli.UsageError as e:
        cli.refuse(parser.prog, str(e))
    args.module_dir = os.path.abspath(args.module_dir)
    return args


def sanitized(folder):
    """Whether the modules in `folder` were built with AddressSanitizer:
    their symbol tables then ask for its runtime."""
    for path in module_files(folder).values():
        with open(path, "rb") as f:
            if b"__asan_init" in f.read():
                return True
    return False


def run_environment(module_dir):
    """The variables this process must be started again with, or {}."""
    wanted = {}
    if sanitized(module_dir):
        if "libasan" not in os.environ.get("LD_PRELOAD", ""):
            libraries = []
            for name in ("libasan.so", "libstdc++.so.6"):
                try:
                    found = subprocess.run(["gcc", "-print-file-name=" + name], capture_output=True, text=True,
                                           check=True).stdout.strip()
                except (OSError, subprocess.CalledProcessError):
                    found = ""
                if not os.path.isabs(found):
                    return None
                libraries.append(found)
            wanted["LD_PRELOAD"] = " ".join(libraries)
        defaults = {"PYTHONMALLOC": "malloc", "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=0",
                    "LSAN_OPTIONS": "suppressions=%s:print_suppressions=0" % os.path.join(
                        rebind_world.REPO, "tests", "lsan.supp"),
                    "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1"}
    else:
        defaults = {"PYTHONMALLOC": "debug"}
    for name, value in defaults.items():
        if name not in os.environ:
            wanted[name] = value
    return wanted


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    args = parse(argv)
    wanted = run_environment(args.module_dir)
    if wanted is None:
        print("fuzz_interference: the modules in %s were built with AddressSanitizer, whose runtime gcc does not "
              "name: set LD_PRELOAD as tests/fuzz/README.md shows" % args.module_dir, file=sys.stderr)
        return EXIT_LOAD
    if wanted:
        os.environ.update(wanted)
        os.execv(sys.executable, [sys.executable, os.path.abspath(__file__)] + list(argv))
    try:
        world = rebind_world.World(args.module_dir, root=tempfile.mkdtemp(prefix="qv-interfere-"))
        sizing = __import__("_quorvex_sizing")
    except Exception as e:  # noqa: B902 - reported in one line
        if args.traceback:
            traceback.print_exc()
        print("fuzz_interference: the modules in %s could not be loaded: %s: %s" % (args.module_dir,
              type(e).__name__, e), file=sys.stderr)
        return EXIT_LOAD
    cases = choose(args.seed, args.cases)
    try:
        found = run(cases, world, sizing, args.jobs, args.timeout, sys.stdout)
    except KeyboardInterrupt:
        return EXIT_INTERRUPTED
    finally:
        shutil.rmtree(world.root, ignore_errors=True)
    print("%d cases run, %d with a finding" % (len(cases), found), flush=True)
    return EXIT_FINDING if found else 0


if __name__ == "__main__":
    sys.exit(main())
