#!/usr/bin/env python3
"""Name-rebinding fuzzer of the Quorvex and Add_strategy_Quorvex modules.

Every name the modules look up is read from their C++ sources
(looked_up_names.py) and found at run time: a key of a module's namespace
(a module or host object it bound at load, or one of its own operations),
a builtin, a module imported at the moment of use, or an attribute or
method of an object the namespace reaches (os.path.join, tempfile.mkstemp,
sys.stdout.write...). Each operation's valid call is first run once with
the name replaced by a tripwire; the operation uses the name when the
tripwire is touched or the outcome changes. Then the valid call runs with
the name rebound to each wrong shape: None, numbers and texts of the wrong
kind, containers of wrong types and lengths, objects whose __str__, __eq__,
__hash__, __index__, __iter__... raise or rebind sys.stdout and the name
itself, callables that raise or return those shapes or a changed real
result, and the name deleted.

Each case runs in a child process forked from a supervisor that has both
modules loaded, with a watchdog. An ordinary exception is the expected
answer. A finding is: a signal or a non-zero exit (a sanitizer report),
a SystemError (also one raised by operator.call for a result returned with
an error set), a hang, a BaseException nobody raised, a write to file
descriptor 1 or 2 or a change of fds 0-2 (closed, another file, another
mode). Each finding is printed with a script that reproduces it.

    rebind_names.py [--seed S] [--cases N] [--jobs K] [--module-dir DIR]
                    [--name NAME] [--timeout SECONDS] [--traceback]

Exit codes: 0 no finding, 1 a finding, 2 usage, 3 the modules could not be
loaded, 130 interrupted (what was found so far is printed).
"""
import json
import os
import random
import select
import signal
import sys
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import looked_up_names  # noqa: E402
import rebind_world  # noqa: E402
from rebind_world import ENGINE, INSTALLER, INSTALL  # noqa: E402

sys.path.insert(0, rebind_world.REPO)
from quorvex_tools import cli  # noqa: E402
from quorvex_tools.progress_bar import ProgressBar  # noqa: E402

EXIT_FINDING, EXIT_LOAD = 1, 3

# ----------------------------------------------------------------- shapes
# Each shape is source text; ORIG stands for the holder's own value of the
# name, MEDDLE for a function that rebinds the name everywhere to None.
VALUES = ["None", "0", "-1", "2 ** 64", "3.5", "float('nan')", "True", "'12'", "''", "'\\ud800'", "b'12'",
          "[]", "[3, 'x']", "(3,)", "(1, 2, 3, 4, 5)", "{}", "{'a': 1}", "set()", "object()"]
OBJECTS = ["Raises(%r)" % what for what in ("str", "repr", "eq", "hash", "index", "int", "float", "iter",
                                             "len", "bool", "getattr", "call")] + \
          ["Rebinds(MEDDLE)", "RebindingStr('h', MEDDLE)"]
CALLABLES = ["raising"] + ["returning(%s)" % v for v in VALUES + OBJECTS]
DERIVED = ["derived(ORIG, %r)" % how for how in ("list", "first", "longer", "text")]
DELETED = "deleted"
ALL_SHAPES = VALUES + OBJECTS + CALLABLES + DERIVED + [DELETED]
# Rebinding an operation is the call fuzzer's and the call-order tests' job;
# here only a few shapes each.
OPERATION_SHAPES = ["None", "raising", "returning((1, 2, 3, 4, 5))", "returning(Raises('iter'))", DELETED]
TRIPWIRE = "Tripwire()"
# Shapes that hand out descriptor 0 or 1 (True is 1) as a number.
DESCRIPTOR_SHAPES = {"0", "True", "False", "returning(0)", "returning(True)", "returning(False)"}


class Target:
    """One place a looked-up name lives: kind is namespace, operation,
    builtin, imported or attribute; holders are source texts of the objects
    (or namespace dicts) that hold it."""

    def __init__(self, kind, name, holders, modules):
        self.kind, self.name, self.holders, self.modules = kind, name, holders, modules

    def label(self):
        where = {"namespace": "%s namespace" % "/".join(self.modules), "operation": "operation",
                 "builtin": "builtin", "imported": "module in sys.modules"}.get(self.kind, "attribute")
        return "%s (%s)" % (self.name, where)

    def shapes(self, original_callable):
        if self.kind == "operation":
            return OPERATION_SHAPES
        return [s for s in ALL_SHAPES if original_callable or not s.startswith("derived")]

    def rebinding(self, shape):
        """Source lines that rebind the name at every holder to `shape`."""
        put_none = ", ".join("put(%s, %r, None)" % (h, self.name) for h in self.holders)
        meddle = "lambda: (%s,)" % put_none
        lines = []
        for holder in self.holders:
            if shape == DELETED:
                lines.append("remove(%s, %r)" % (holder, self.name))
            else:
                text = shape.replace("ORIG", "get(%s, %r)" % (holder, self.name)).replace("MEDDLE", meddle)
                lines.append("put(%s, %r, %s)" % (holder, self.name, text))
        return lines


def installer_layout(world):
    """The installer's namespace as its first import leaves it, read in a
    child process: the install at import runs once per process, and the
    cases that call it must be the first import in theirs."""
    read_end, write_end = os.pipe()
    sys.stdout.flush()
    sys.stderr.flush()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(read_end)
            data = json.dumps(rebind_world.layout(world.load_installer())).encode()
            while data:
                data = data[os.write(write_end, data):]
        finally:
            os._exit(0)
    os.close(write_end)
    chunks = []
    while True:
        chunk = os.read(read_end, 65536)
        if not chunk:
            break
        chunks.append(chunk)
    os.close(read_end)
    _, status = os.waitpid(pid, 0)
    if status != 0 or not chunks:
        raise RuntimeError("the installer could not be imported (status %d)" % status)
    return {key: tuple(value) for key, value in json.loads(b"".join(chunks)).items()}


def operations_of(layouts):
    """(module name, operation) of every operation, and the install at import."""
    found = [(module, key) for module in (ENGINE, INSTALLER) for key, (kind, _) in layouts[module].items()
             if kind == "operation"]
    return found + [(INSTALLER, INSTALL)]


def find_targets(world, layouts, source_dir, only=None):
    """Every place of every looked-up name, classified in the loaded world."""
    import builtins
    names = looked_up_names.looked_up_names(source_dir)
    operations = set(operations_of(layouts))
    by_name = {}
    for module, texts in names.items():
        for text, kinds in texts.items():
            entry = by_name.setdefault(text, {"modules": set(), "import": False})
            entry["modules"].add(module)
            entry["import"] |= "import" in kinds
    for module, op in operations:
        if op != INSTALL:
            by_name.setdefault(op, {"modules": set(), "import": False})["modules"].add(module)
    roots = [("vars(%s)[%r]" % (ENGINE, key), value) for key, value in vars(world.engine).items()
             if not key.startswith("__") and layouts[ENGINE][key][0] != "operation"]
    roots += [("vars(%s)[%r]" % (INSTALLER, key), sys.modules[name]) for key, (kind, name) in
              layouts[INSTALLER].items() if kind == "module" and name in sys.modules]
    roots += [("sys.modules[%r]" % t, sys.modules[t]) for t, e in by_name.items() if e["import"] and t in sys.modules]
    roots.append(("sys", sys))
    reachable = world.reachable(roots)
    targets = []
    for text in sorted(by_name):
        if only is not None and text != only:
            continue
        modules = sorted(by_name[text]["modules"])
        for module in modules:
            if text in layouts[module]:
                kind = "operation" if (module, text) in operations else "namespace"
                targets.append(Target(kind, text, ["vars(%s)" % module], [module]))
        if text.isidentifier() and hasattr(builtins, text) and not text.startswith("__"):
            targets.append(Target("builtin", text, ["builtins"], modules))
        if by_name[text]["import"] and text in sys.modules:
            targets.append(Target("imported", text, ["sys.modules"], modules))
        if text.isidentifier():
            holders = [expr for expr, obj in reachable if _holds(obj, text)]
            if holders:
                targets.append(Target("attribute", text, holders, modules))
    return targets


def _holds(obj, name):
    import types
    if isinstance(obj, types.ModuleType):
        return name in vars(obj)
    try:
        return hasattr(obj, name)
    except Exception:
        return False


# ------------------------------------------------------------------ cases
def case_program(operation, lines):
    """The statements one case runs after the World is made."""
    return "\n".join(lines + [rebind_world.call_text(operation)])


def reproduction(module_dir, operation, lines):
    """A script a person can paste to see one case happen."""
    return "\n".join([
        "import operator, sys, builtins",
        "sys.path.insert(0, %r)" % HERE,
        "import rebind_world",
        "from rebind_world import *",
        "w = World(%r, installer=%r)" % (module_dir, operation != INSTALL),
        "from tests.support import installer_support",
        "Quorvex, Add_strategy_Quorvex = w.engine, w.installer",
        case_program(operation, lines),
    ])


class Finding:
    def __init__(self, kind, detail, operation, target, shape, lines):
        self.kind, self.detail = kind, detail
        self.operation, self.target, self.shape, self.lines = operation, target, shape, lines


INSTALLER_OPERATIONS = set()


def run_child(world, number, operation, target, shape, lines, result_fd):
    """In the forked child: the case's files, fds 1 and 2 on files of their
    own, the rebinding and the call; the verdict goes to `result_fd`."""
    signal.signal(signal.SIGINT, signal.default_int_handler)  # the watchdog's Ctrl-C
    # The verdict's pipe out of the way of the small numbers a case may
    # close and open again, and no other case's pipe open here: a case that
    # reads or writes a descriptor number it was handed must not reach them.
    import fcntl
    high = fcntl.fcntl(result_fd, fcntl.F_DUPFD, 900)
    os.closerange(3, high)
    result_fd = high
    world.fresh(os.path.join(world.root, "case-%d" % number))
    os.chdir(world.folder)  # a path rebound to a bare name lands in the case's folder
    for fd, name in ((1, "fd1"), (2, "fd2")):
        handle = os.open(os.path.join(world.folder, name), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        os.dup2(handle, fd)
        os.close(handle)
    if operation in INSTALLER_OPERATIONS:
        world.load_installer()
    from tests.support import installer_support
    namespace = dict(vars(rebind_world))
    namespace.update(w=world, Quorvex=world.engine, Add_strategy_Quorvex=world.installer,
                     installer_support=installer_support, rebind_world=rebind_world)
    unraisable = []
    sys.unraisablehook = lambda u: unraisable.append("%s: %s" % (type(u.exc_value).__name__, u.exc_value))
    sys.stdout = rebind_world.Out()
    sys.stderr = rebind_world.Out()
    fds_before = rebind_world.fds_state()
    applied, outcome, error = [], None, None
    rebind_world.TOUCHED.clear()
    saved = _saved_holders(target, namespace)
    try:
        for line in lines:
            try:
                exec(line, namespace)
                applied.append(line)
            except (AttributeError, TypeError, KeyError):
                pass  # a holder that takes no such attribute
        outcome = eval(rebind_world.call_text(operation), namespace)
    except BaseException as e:  # noqa: B902 - sorted below
        error = e
    # Put the name back before the verdict is made: the fuzzer's own code
    # uses the same functions.
    for holder, present, value in saved:
        try:
            if present:
                rebind_world.put(holder, target.name, value)
            elif _present(holder, target.name):
                rebind_world.remove(holder, target.name)
        except Exception:  # noqa: B902 - a holder that refuses it
            pass
    sys.stdout, sys.stderr = sys.__stdout__, sys.__stderr__
    fds_after = rebind_world.fds_state()
    verdict = {"applied": applied, "findings": [], "touched": bool(rebind_world.TOUCHED),
               "outcome": _signature(outcome, error, world)}
    e, seen = error, set()
    while e is not None and id(e) not in seen:
        seen.add(id(e))
        if isinstance(e, SystemError):
            verdict["findings"].append(["SystemError", "%s: %s" % (type(e).__name__, e)])
            break
        e = e.__cause__ or e.__context__
    if error is not None and not isinstance(error, (Exception, rebind_world.HostBudgetExceeded)):
        verdict["findings"].append(["non-ordinary", "%s: %s" % (type(error).__name__, error)])
    # A name rebound to hand out 0, 1 or 2 itself (os.open answering 1) makes
    # the Python code it stands for use that descriptor too: not a fault.
    names_a_descriptor = shape in DESCRIPTOR_SHAPES
    if fds_after != fds_before and not names_a_descriptor:
        verdict["findings"].append(["file descriptors", "fds 0-2 before %s, after %s" % (fds_before, fds_after)])
    for fd, name in ((1, "fd1"), (2, "fd2")):
        size = os.path.getsize(os.path.join(world.folder, name))
        if size and not names_a_descriptor:
            verdict["findings"].append(["file descriptors", "%d bytes written to file descriptor %d" % (size, fd)])
    for text in unraisable:
        if "SystemError" in text:
            verdict["findings"].append(["SystemError", "unraisable " + text])
    data = json.dumps(verdict).encode()
    while data:
        data = data[os.write(result_fd, data):]
    os._exit(0)


def _present(holder, name):
    return name in holder if isinstance(holder, dict) else name in getattr(holder, "__dict__", {})


def _saved_holders(target, namespace):
    """(holder, whether it holds the name itself, its value) of a target."""
    saved = []
    for text in (target.holders if target is not None else []):
        try:
            holder = eval(text, namespace)
        except Exception:  # noqa: B902 - a holder the case cannot reach
            continue
        own = _present(holder, target.name)
        saved.append((holder, own, rebind_world.get(holder, target.name) if own else None))
    return saved


def _signature(outcome, error, world):
    """What a call did, to compare with the run without the rebinding."""
    try:
        if error is not None:
            said = "%s: %s" % (type(error).__name__, error)
        else:
            said = "returned " + repr(outcome)
    except Exception as e:  # noqa: B902 - a shape's repr may raise
        said = "unprintable " + type(e).__name__
    pages = sorted((os.path.basename(k), hash(v)) for k, v in world.page_files().items())
    return [said[:300], len(world.host.calls), repr(pages)]


class Supervisor:
    """Keeps up to `jobs` forked cases running, each with its watchdog."""

    def __init__(self, world, jobs, timeout):
        self.world, self.jobs, self.timeout = world, jobs, timeout
        self.running = {}
        self.number = 0

    def start(self, task):
        operation, lines = task["operation"], task["lines"]
        self.number += 1
        read_end, write_end = os.pipe()
        sys.stdout.flush()
        sys.stderr.flush()
        pid = os.fork()
        if pid == 0:
            os.close(read_end)
            try:
                run_child(self.world, self.number, operation, task["target"], task["shape"], lines, write_end)
            finally:
                os._exit(70)
        os.close(write_end)
        self.running[read_end] = {"pid": pid, "task": task, "started": time.monotonic(), "data": b"",
                                  "folder": os.path.join(self.world.root, "case-%d" % self.number)}

    def kill_all(self):
        for job in self.running.values():
            os.kill(job["pid"], signal.SIGKILL)
            os.waitpid(job["pid"], 0)
        self.running.clear()

    def wait_some(self):
        """The finished cases as (task, verdict), verdict None for a crash."""
        ready, _, _ = select.select(list(self.running), [], [], 0.5)
        finished = []
        now = time.monotonic()
        for fd in list(self.running):
            job = self.running[fd]
            if fd in ready:
                chunk = os.read(fd, 65536)
                job["data"] += chunk
                if chunk:
                    continue
            elif now - job["started"] < self.timeout:
                continue
            elif not job.get("interrupted"):
                # A wait without a limit of its own is by design when Ctrl-C
                # ends it; only a case that Ctrl-C does not end is a hang.
                os.kill(job["pid"], signal.SIGINT)
                job["interrupted"] = True
                job["started"] = now - self.timeout + max(2.0, self.timeout / 4)
                continue
            hung = fd not in ready
            if hung:
                os.kill(job["pid"], signal.SIGKILL)
            _, status = os.waitpid(job["pid"], 0)
            os.close(fd)
            del self.running[fd]
            finished.append((job["task"], self._verdict(job, status, hung)))
            _remove_tree(job["folder"])
        return finished

    def _verdict(self, job, status, hung):
        stderr = _tail(os.path.join(job["folder"], "fd2"))
        if hung:
            return {"findings": [["hang", "no end within %.0f s, and Ctrl-C did not end it" % self.timeout]],
                    "applied": job["task"]["lines"]}
        if os.WIFSIGNALED(status):
            name = signal.Signals(os.WTERMSIG(status)).name
            return {"findings": [["signal", "%s\n%s" % (name, stderr)]], "applied": job["task"]["lines"]}
        code = os.WEXITSTATUS(status)
        if code != 0 or not job["data"]:
            return {"findings": [["exit", "the case ended with status %d\n%s" % (code, stderr)]],
                    "applied": job["task"]["lines"]}
        verdict = json.loads(job["data"])
        if job.get("interrupted"):
            verdict["findings"] = [f for f in verdict["findings"]
                                   if not (f[0] == "non-ordinary" and f[1].startswith("KeyboardInterrupt"))]
            verdict["outcome"] = "ended by Ctrl-C"
        return verdict


def _tail(path, size=3000):
    try:
        with open(path, "rb") as f:
            return f.read()[-size:].decode("utf-8", "replace")
    except OSError:
        return ""


def _remove_tree(folder):
    import shutil
    shutil.rmtree(folder, ignore_errors=True)


# ------------------------------------------------------------------- run
class Run:
    """The whole run: the probes, then the cases of every operation and
    name the probes found in use."""

    def __init__(self, args, world, layouts, targets, out):
        self.args, self.world, self.layouts, self.targets, self.out = args, world, layouts, targets, out
        self.supervisor = Supervisor(world, args.jobs, args.timeout)
        self.findings = []
        self.cases_run = 0
        self.used = []

    def operations(self):
        return operations_of(self.layouts)

    def _drain(self, tasks, on_done, bar=None):
        tasks = list(tasks)
        while tasks or self.supervisor.running:
            while tasks and len(self.supervisor.running) < self.args.jobs:
                self.supervisor.start(tasks.pop(0))
            for task, verdict in self.supervisor.wait_some():
                for kind, detail in verdict["findings"]:
                    self.report(Finding(kind, detail, task["operation"], task["target"], task["shape"],
                                        verdict.get("applied", task["lines"])))
                on_done(task, verdict)
                if bar is not None:
                    bar.advance(1)

    def probe(self):
        """Which targets each operation uses."""
        baselines = {}
        tasks = [{"operation": op, "target": None, "shape": None, "lines": []} for _, op in self.operations()]
        self._drain(tasks, lambda t, v: baselines.__setitem__(t["operation"], v.get("outcome")))
        tasks = []
        for module, op in self.operations():
            for target in self.targets:
                if module in target.modules and not (target.kind == "operation" and target.name == op):
                    if op == INSTALL and target.kind in ("namespace", "operation"):
                        continue  # the fresh module's namespace is not the one rebound
                    tasks.append({"operation": op, "target": target, "shape": TRIPWIRE,
                                  "lines": target.rebinding(TRIPWIRE)})
        bar = self.bar(len(tasks), "probes")

        def done(task, verdict):
            if verdict.get("touched") or verdict.get("outcome") != baselines.get(task["operation"]):
                self.used.append((task["operation"], task["target"]))

        self._drain(tasks, done, bar)
        bar.close()

    def cases(self):
        import builtins  # noqa: F401 - what the holders' texts name
        tasks = []
        for op, target in self.used:
            original_callable = self._original_callable(target)
            for shape in target.shapes(original_callable):
                tasks.append({"operation": op, "target": target, "shape": shape, "lines": target.rebinding(shape)})
        random.Random(self.args.seed).shuffle(tasks)
        if self.args.cases is not None:
            tasks = tasks[:self.args.cases]
        bar = self.bar(len(tasks), "cases")

        def done(task, verdict):
            self.cases_run += 1

        self._drain(tasks, done, bar)
        bar.close()
        return len(tasks)

    def _original_callable(self, target):
        names = {"vars": vars, "sys": sys, "builtins": __import__("builtins"),
                 ENGINE: self.world.engine, INSTALLER: self.world.installer}
        for holder in target.holders:
            try:
                if callable(rebind_world.get(eval(holder, names), target.name)):
                    return True
            except Exception:  # noqa: B902 - a holder the probe could not read
                pass
        return False

    def bar(self, total, what):
        run = self

        class Bar(ProgressBar):
            def text(self, elapsed):
                return "%d/%d %s, %d findings, %.0f s" % (self.done, self.total, what, len(run.findings), elapsed)

        return Bar(total, sys.stderr, sys.stderr.isatty() or self.args.progress, every=0.2)

    def report(self, finding):
        self.findings.append(finding)
        target = finding.target.label() if finding.target is not None else "no rebinding"
        print("FINDING %s: %s with %s = %s\n  %s\n  reproduction:\n%s\n" % (
            finding.kind, finding.operation, target, finding.shape,
            finding.detail.strip().replace("\n", "\n  "),
            "\n".join("    " + line for line in
                      reproduction(self.world.module_dir, finding.operation, finding.lines).splitlines())),
            file=self.out, flush=True)


def parse(argv):
    parser = cli.Parser(prog="rebind_names.py", description=__doc__.split("\n\n")[0])
    parser.add_argument("--seed", default="1")
    parser.add_argument("--cases", default=None, help="at most this many cases (default: every one)")
    parser.add_argument("--jobs", default=str(os.cpu_count() or 1))
    parser.add_argument("--module-dir", default=os.environ.get("QV_MODULE_DIR",
                                                               os.path.join(rebind_world.REPO, "build", "python")))
    parser.add_argument("--source-dir", default=rebind_world.REPO, help="where the C++ sources are")
    parser.add_argument("--name", default=None, help="fuzz only this looked-up name")
    parser.add_argument("--timeout", default="20", help="seconds one case may take")
    parser.add_argument("--progress", action="store_true", help="draw the progress bar even when not a terminal")
    parser.add_argument("--traceback", action="store_true")
    args = parser.parse_args(argv)
    args.seed = _whole(args.seed, "--seed", "a whole number", low=None)
    args.jobs = _whole(args.jobs, "--jobs", "a whole number from 1 to 256", low=1, high=256)
    if args.cases is not None:
        args.cases = _whole(args.cases, "--cases", "a whole number of at least 1", low=1)
    try:
        timeout = float(args.timeout)
    except ValueError:
        timeout = -1.0
    if not 0.5 <= timeout <= 3600:
        cli.refuse(parser.prog, "--timeout takes seconds from 0.5 to 3600, not %r" % args.timeout)
    args.timeout = timeout
    if not os.path.isdir(args.module_dir):
        cli.refuse(parser.prog, "--module-dir takes the folder of the built modules, not %r" % args.module_dir)
    if not os.path.isdir(os.path.join(args.source_dir, "engine")):
        cli.refuse(parser.prog, "--source-dir takes the project's source folder, not %r" % args.source_dir)
    args.source_dir = os.path.abspath(args.source_dir)  # the world works in a folder of its own
    args.module_dir = os.path.abspath(args.module_dir)
    if args.name is not None:
        known = set()
        for texts in looked_up_names.looked_up_names(args.source_dir).values():
            known |= set(texts)
        known |= {op for op in rebind_world.VALID_CALLS}
        if args.name not in known:
            cli.refuse(parser.prog, "--name takes a name the modules look up, not %r" % args.name)
    return args


def _whole(text, flag, accepts, low, high=None):
    try:
        value = int(text)
    except ValueError:
        cli.refuse("rebind_names.py", "%s takes %s, not %r" % (flag, accepts, text))
    if (low is not None and value < low) or (high is not None and value > high):
        cli.refuse("rebind_names.py", "%s takes %s, not %r" % (flag, accepts, text))
    return value


def main(argv=None):
    args = parse(sys.argv[1:] if argv is None else argv)
    started = time.monotonic()
    try:
        world = rebind_world.World(args.module_dir, installer=False)
        layouts = {ENGINE: rebind_world.layout(world.engine), INSTALLER: installer_layout(world)}
    except Exception as e:  # noqa: B902 - any failure to load is one line
        if args.traceback:
            traceback.print_exc()
        print("rebind_names.py: the modules in %s could not be loaded: %s: %s" % (
            args.module_dir, type(e).__name__, e), file=sys.stderr)
        return EXIT_LOAD
    missing = [op for _, op in operations_of(layouts) if op not in rebind_world.VALID_CALLS]
    INSTALLER_OPERATIONS.update(op for m, op in operations_of(layouts) if m == INSTALLER and op != INSTALL)
    run = Run(args, world, layouts, find_targets(world, layouts, args.source_dir, args.name), sys.stdout)
    interrupted = False
    total = 0
    try:
        for op in missing:
            run.report(Finding("no valid call", "the fuzzer knows no valid call of %s: add one to "
                               "rebind_world.VALID_CALLS" % op, op, None, None, []))
        run.probe()
        total = run.cases()
    except KeyboardInterrupt:
        interrupted = True
        run.supervisor.kill_all()
    finally:
        _remove_tree(world.root)
    kinds = {}
    for f in run.findings:
        kinds[f.kind] = kinds.get(f.kind, 0) + 1
    print("rebind_names: seed %d, %d names in %d places, %d (operation, name) pairs in use, %d of %d cases run "
          "in %.0f s, %d findings %s%s" % (
              args.seed, len({t.name for t in run.targets}), len(run.targets), len(run.used), run.cases_run,
              total, time.monotonic() - started, len(run.findings), kinds or "",
              " (interrupted)" if interrupted else ""), flush=True)
    if interrupted:
        return cli.EXIT_INTERRUPTED
    return EXIT_FINDING if run.findings else cli.EXIT_OK


if __name__ == "__main__":
    sys.exit(main())
