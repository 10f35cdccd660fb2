#!/usr/bin/env python3
"""References and memory under repeated calls of every operation.

For each operation of both modules, one well-formed and one or more
ill-formed calls are repeated N times (after a warm-up). Then:

  refs     the reference counts of the (non-immortal) arguments and of the
           first result are what they were before the N calls
  host     no value that the scripted host handed out is still referenced
  blocks   sys.getallocatedblocks() did not grow in every round by half a
           block a call or more (the interpreter's small objects)
  objects  len(gc.get_objects()) did not grow in every round likewise
  malloc   the bytes malloc holds (glibc's mallinfo2, which the C++ side
           and the interpreter's larger buffers draw from) did not grow in
           every round by MALLOC_LEAK_PER_CALL bytes a call or more
  args     no list or dict argument grew: what a call changes in its
           arguments by design (a scan appends to the history it is given)
           is put back before each call (DESIGNED_CHANGES), so that it
           neither hides a leak nor looks like one

The resident set is shown, not judged: it also counts the allocators' pages
touched once and kept (up to about 1 MB over the page rewrites), which is no
leak. Two long runs keep memory flat: a live run of many cycles (its own
history lists aside, which grow by design) and a run of success
percentages.

  refcheck.py --calls 100000                 # the long run, every operation
  refcheck.py --calls 2000 --only get_dozen  # one operation

Exit codes: 0 no finding, 1 a finding, 2 usage, 130 interrupted.

The memory figures need the interpreter's own allocator and glibc's malloc:
under PYTHONMALLOC=malloc (the sanitizer build) getallocatedblocks() is 0
and malloc is the sanitizer's, so references and tracked objects are judged
here and LeakSanitizer judges the bytes at exit. Stdlib only.
"""
import argparse
import ctypes
import ctypes.util
import gc
import json
import os
import random
import shutil
import sys
import tempfile
import time
from typing import NamedTuple

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, REPO)  # the tests' package
os.environ.setdefault("QV_SOURCE_DIR", REPO)

from tests.support import harden_support as hs  # noqa: E402  (loads Quorvex against the scripted hosts)

Q = hs.Quorvex
SCRIPT = hs.SCRIPT
MALLOC = os.environ.get("PYTHONMALLOC") == "malloc"


class _MallInfo(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in
                "arena ordblks smblks hblks hblkhd usmblks fsmblks uordblks fordblks keepcost".split()]


try:
    _libc = ctypes.CDLL(ctypes.util.find_library("c"))
    _libc.mallinfo2.restype = _MallInfo
except (OSError, AttributeError, TypeError):
    _libc = None


def malloc_in_use():
    """The bytes malloc has handed out and not had back (glibc's mallinfo2:
    the heap's chunks in use and the blocks it mapped on their own, between
    which a block of the same size can move): what a leak of the modules'
    C++ side grows, while the resident set also moves with the allocators'
    arenas and pages touched once."""
    if _libc is None:
        return 0
    info = _libc.mallinfo2()
    return info.uordblks + info.hblkhd


# A leak of the smallest block malloc hands out (32 bytes with its header)
# at one call in four grows the bytes in use by this much a call, in every
# round; the interpreter's caches and buffers settle after the warm-up and
# then move by some kilobytes either way.
MALLOC_LEAK_PER_CALL = 8
MALLOC_NOISE = 4096


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


class Memory(NamedTuple):
    """What the process holds at one moment."""
    blocks: int   # the interpreter's allocated blocks
    objects: int  # objects the collector tracks
    rss: int      # resident bytes (allocator pages included)
    malloc: int   # bytes malloc has handed out


def memory_now():
    return Memory(sys.getallocatedblocks(), len(gc.get_objects()), rss_bytes(), malloc_in_use())


def built(text):
    """A text object of its own, neither interned nor immortal."""
    return "".join(list(text))


class Whole(int):
    """A whole number object of its own: small ints are immortal."""


def big(n):
    return Whole(n)


class Files:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="qv-refs-")
        self.settings = os.path.join(self.root, "form_data.txt")
        self.bad_settings = os.path.join(self.root, "bad.txt")
        self.page = os.path.join(self.root, "index.html")
        with open(self.settings, "w") as f:
            json.dump({"Quorvex_prog": "Fibonacci", "wait": "3", "Quorvex_type": "DC", "x": [1, 2]}, f)
        with open(self.bad_settings, "w") as f:
            f.write("{\"wait\": ")

    PAGE = ('<select>\n    <option value="Vestrel">Vestrel</option> \n</select>\n<div id="x">\n  <div>\n'
            '  </div>\n</div>\n<p>{ end }</p>\n')

    def fresh_page(self):
        with open(self.page, "w") as f:
            f.write(self.PAGE)
        return self.page

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def installer_module(files):
    if "Add_strategy_Quorvex" in sys.modules:
        return sys.modules["Add_strategy_Quorvex"]
    import importlib.util
    if importlib.util.find_spec("Add_strategy_Quorvex") is None:
        return None
    sys._MEIPASS = os.path.join(files.root, "no-pages")
    out, sys.stdout = sys.stdout, hs._Discard()
    try:
        import Add_strategy_Quorvex
    finally:
        sys.stdout = out
    return Add_strategy_Quorvex


def _put_back_scan_history(args):
    """A scan appends the results it reads to the history list it is given
    (the caller goes on with it): empty it again, the same list object."""
    if len(args) > 8 and type(args[8]) is list:
        args[8].clear()


def _put_back_scan_dc(args):
    _put_back_scan_history(args)
    if len(args) > 9 and type(args[9]) is list:  # the steps it sets
        args[9][:] = [0, 0, 0, 0, 0, 0]


# operation -> what puts back, before each repeated call, what the
# operation changes in its arguments by design.
DESIGNED_CHANGES = {
    "scan_n_numbers_DC": _put_back_scan_dc,
    "scan_n_sections": _put_back_scan_history,
}


def forms(files):
    """operation -> list of (label, maker); a maker gives (args, setup) with
    fresh argument objects; setup runs before each call."""
    I = installer_module(files)
    steps = lambda: [1, 0, 2, 0, 0, big(1)]  # noqa: E731
    table = {
        "read_data_from_file": [("file", lambda: ((built(files.settings),), None)),
                                ("bad json", lambda: ((built(files.bad_settings),), None)),
                                ("missing", lambda: ((built(files.settings + ".none"),), None))],
        "process_data": [("map", lambda: (({"wait": built("12"), "Quorvex_prog": [1]},), None)),
                         ("list", lambda: (([built("x")],), None))],
        "get_section": [("int", lambda: ((big(26),), None)), ("text", lambda: ((built("26"),), None)),
                        ("huge", lambda: ((10 ** 30 + 26,), None))],
        "get_dozen": [("big int", lambda: ((big(5),), None)), ("float", lambda: ((float("24.0"),), None))],
        "get_column": [("big int", lambda: ((big(36),), None)), ("list", lambda: (([1],), None))],
        "get_missing_dozens": [("list", lambda: (([big(5), 30, float("14.0")], big(2)), None)),
                               ("text in it", lambda: (([1, built("x")], 2), None))],
        "get_missing_columns": [("list", lambda: (([big(1), 2], big(5)), None)),
                                ("not a sequence", lambda: ((object(), 2), None))],
        "bet_amount_per_dozens": [("A", lambda: ((built("Scaled Progression A"), steps(), [1, 1, 3, 1, 1, 1]),
                                                 None)),
                                  ("past the table", lambda: (("Scaled Progression A", [6] * 6, [1] * 6), None))],
        "bet_amount_per_columns": [("B", lambda: ((built("Scaled Progression B"), [0, 0, 0, 10, 0, 1],
                                                   [1, 1, 1, 2, 1, 1]), None)),
                                   ("short", lambda: (("Scaled Progression B", [0, 0], [1]), None))],
        "bet_amount_per_section": [("fib", lambda: ((built("Fibonacci"), big(3), 1, built("Section C")), None)),
                                   ("no step", lambda: (("Scaled Progression A", 0, 1, "Section A"), None))],
        "bet_amount_per_step": [("C", lambda: ((built("Scaled Progression C"), [7, 0, 0, 0, 0, 3],
                                                [3, 1, 1, 1, 1, 1]), None)),
                                ("fib", lambda: (("Fibonacci", [1, 2, 3, 4, 5, 6], [1] * 6), None))],
        "profit_brut": [("win", lambda: ((big(14), "Scaled Progression A", [0, 2, 0, 0, 1, 0], [1] * 6,
                                          [2, 5]), None)),
                        ("bad indexes", lambda: ((14, "Scaled Progression A", [0, 2, 0, 0, 1, 0], [1] * 6, 5),
                                                 None))],
        "profit_brut_S": [("win", lambda: ((0, built("Scaled Progression A"), 2, 4, big(1)), None)),
                          ("bad scale", lambda: ((0, "Scaled Progression A", 2, 9, 1), None))],
        "scan_n_numbers_DC": [("scan", lambda: (hs.scan_dc_args(), "scan DC")),
                              ("window 0", lambda: (hs.scan_dc_args(scan_times=0), None))],
        "scan_n_sections": [("scan", lambda: (hs.scan_sections_args(), "scan sections")),
                            ("history not a list", lambda: (hs.scan_sections_args(just_start=False,
                                                                                  numbers=None)[:8] + (5,),
                                                            "scan sections"))],
        "Quorvex_Strategy": [("live DC", lambda: (hs.strategy_args(["Scaled Progression A", 5, "DC"]), "live DC")),
                             ("live sections", lambda: (hs.strategy_args(["Scaled Progression B", 3, "Sections"]),
                                                        "live sections")),
                             ("no window", lambda: (hs.strategy_args(["Fibonacci", 0, "DC"]), None))],
        "Quorvex_Simulator": [("run", lambda: ((1, big(100), 10, 20), "spins")),
                              ("text", lambda: ((built("x"), 100, 10, 20), "spins"))],
        "Quorvex_Percentage": [("goal 0", lambda: ((1, big(100), 0, float("20.5")), None)),
                               ("text", lambda: ((1, built("x"), 1, 20), None))],
        "Quorvex_Optimal_Base_Unit": [("none fits", lambda: (("Other", built("T1"), "USD", 100, 0, 20), None)),
                                      ("bad amount", lambda: (("Other", "T1", "USD", built("x"), 5, 20), None))],
    }
    if I is not None:
        anchor = '<option value="Vestrel">Vestrel</option> '
        table.update({
            "add_code_after_line": [("insert", lambda: ((files.fresh_page(), built("\nX\n"), built(anchor)), None)),
                                    ("not found", lambda: ((files.fresh_page(), "\nX\n", built("zz")), None)),
                                    ("missing file", lambda: ((built(files.page + ".none"), "\nX\n", anchor),
                                                              None))],
            "add_code_after_two_lines": [("insert", lambda: ((files.fresh_page(), built("\nY\n"),
                                                              built("<select>")), None)),
                                         ("anchor not text", lambda: ((files.fresh_page(), "\nY\n", [1]), None))],
            "add_code_after_three_lines": [("insert", lambda: ((files.fresh_page(), built("\nZ\n"),
                                                                built("<select>")), None))],
            "delete_blocks_from_html_file": [("remove", lambda: ((files.fresh_page(), [built('id="x"')]), None)),
                                             ("marker not text", lambda: ((files.fresh_page(), [1]), None))],
            "delete_blocks_from_js_file": [("remove", lambda: ((files.fresh_page(), [built("{ end")]), None)),
                                           ("missing file", lambda: ((built(files.page + ".none"), ["{"]), None))],
        })
    return table, I


def one_call(fn, args, scenario, seed=1, put_back=None):
    if put_back is not None:
        put_back(args)
    if scenario is not None:
        SCRIPT.reset(random.Random(hs.scenario_seed(scenario) if scenario in hs.SCENARIOS else seed),
                     budget=200000)
    else:
        SCRIPT.reset(random.Random(seed), budget=200000)
    try:
        return fn(*args), None
    except Exception as e:
        e.__traceback__ = None
        return None, e


def immortal(obj):
    return sys.getrefcount(obj) >= hs.IMMORTAL


def container_sizes(args):
    """The number of entries of each list, dict, set or bytearray argument."""
    return [len(a) if type(a) in (list, dict, set, bytearray) else None for a in args]


def check_form(fn, maker, n, warmup, put_back=None):
    """Repeats one form n times; returns a dict of findings and figures.
    `put_back(args)` runs before each call (DESIGNED_CHANGES)."""
    out, sys.stdout = sys.stdout, hs._Discard()
    try:
        # Host values: none kept after a handful of calls.
        args, scenario = maker()
        SCRIPT.keep_handed = True
        one_call(fn, args, scenario, put_back=put_back)
        handed = list(SCRIPT.handed)
        SCRIPT.handed.clear()
        kept = [type(v).__name__ for v in handed if not immortal(v) and sys.getrefcount(v) > 2]
        del handed

        args, scenario = maker()
        result, error = one_call(fn, args, scenario, put_back=put_back)
        for _ in range(warmup):
            one_call(fn, args, scenario, put_back=put_back)
        sizes_before = container_sizes(args)
        args_before = [None if immortal(a) else sys.getrefcount(a) for a in args]
        result_before = None if result is None or immortal(result) else sys.getrefcount(result)
        # Four rounds: a leak grows in every one of them, the interpreter's
        # caches and free lists settle after the first.
        gc.collect()
        blocks, objs, mallocs = [], [], []
        rss0 = rss_bytes()
        per_round = max(1, n // 4)
        for _ in range(4):
            b0, o0, m0 = sys.getallocatedblocks(), len(gc.get_objects()), malloc_in_use()
            for _ in range(per_round):
                one_call(fn, args, scenario, put_back=put_back)
            gc.collect()
            blocks.append(sys.getallocatedblocks() - b0)
            objs.append(len(gc.get_objects()) - o0)
            mallocs.append(malloc_in_use() - m0)
        rss1 = rss_bytes()
        args_after = [None if immortal(a) else sys.getrefcount(a) for a in args]
        sizes_after = container_sizes(args)
        result_after = None if result is None or immortal(result) else sys.getrefcount(result)
    finally:
        sys.stdout = out
    return {
        "outcome": type(error).__name__ if error is not None else "ok",
        "args": [(i, b, a) for i, (b, a) in enumerate(zip(args_before, args_after)) if b != a],
        "result": (result_before, result_after) if result_before != result_after else None,
        "grown args": [(i, b, a) for i, (b, a) in enumerate(zip(sizes_before, sizes_after))
                       if b is not None and a > b],
        "host kept": kept,
        "blocks": blocks,
        "objects": objs,
        "malloc": mallocs,
        "rss": rss1 - rss0,
        "per round": per_round,
    }


def judge(fig):
    bad = []
    if fig["args"]:
        bad.append("argument refcounts changed %s" % fig["args"])
    if fig["result"]:
        bad.append("result refcount %s -> %s" % fig["result"])
    if fig["host kept"]:
        bad.append("host values kept: %s" % fig["host kept"])
    # One block kept per call is a growth of `per round` in every round; the
    # interpreter's free lists and caches move by some dozens either way.
    limit = max(40, fig["per round"] // 2)
    if not MALLOC and min(fig["blocks"]) >= limit:
        bad.append("allocated blocks grew in every round: %s" % fig["blocks"])
    if min(fig["objects"]) >= limit:
        bad.append("tracked objects grew in every round: %s" % fig["objects"])
    # Under the sanitizer, malloc is its own and LeakSanitizer judges it.
    malloc_limit = max(MALLOC_NOISE, MALLOC_LEAK_PER_CALL * fig["per round"])
    if not MALLOC and min(fig["malloc"]) >= malloc_limit:
        bad.append("malloc'd bytes grew in every round by %d or more: %s" % (malloc_limit, fig["malloc"]))
    for i, b, a in fig["grown args"]:
        bad.append("argument %d grew from %d to %d entries over the rounds: a change the call makes by design "
                   "is put back before each call (DESIGNED_CHANGES), else it looks like a leak or hides one"
                   % (i, b, a))
    return bad


def check_all(n, warmup=20, only=None, report=None):
    files = Files()
    try:
        table, _ = forms(files)
        findings = []
        for module in [Q] + ([sys.modules["Add_strategy_Quorvex"]] if "Add_strategy_Quorvex" in sys.modules
                             else []):
            for name, fn in vars(module).items():
                if type(fn).__name__ != "builtin_function_or_method" or fn.__module__ != module.__name__:
                    continue
                if only and name not in only:
                    continue
                if name not in table:
                    findings.append((name, "-", ["no call forms for this operation"]))
                    continue
                for label, maker in table[name]:
                    heavy = name in ("Quorvex_Strategy", "Quorvex_Percentage", "scan_n_numbers_DC",
                                     "scan_n_sections", "Quorvex_Simulator")
                    # A page rewrite writes and reads a file each call (about 1 ms,
                    # 10 ms on a loaded disk): as many calls as the heavy forms.
                    rewrites = name.startswith(("add_code", "delete_blocks"))
                    reps = max(50, n // 20) if (heavy or rewrites) and n > 2000 else n
                    t0 = time.time()
                    # A page rewrite fills some interpreter cache of about six
                    # hundred blocks over its first thousand calls (bounded:
                    # it stops growing there), so those forms warm up longer.
                    fig = check_form(fn, maker, reps, max(warmup, reps // 10, 1200 if rewrites else 0),
                                     put_back=DESIGNED_CHANGES.get(name))
                    bad = judge(fig)
                    if report:
                        report("%-28s %-18s %-19s x%-6d blocks %-22s objects %-16s malloc %-24s rss %+8d %5.1fs %s" % (
                            name, label, fig["outcome"], reps, fig["blocks"], fig["objects"], fig["malloc"], fig["rss"],
                            time.time() - t0, "; ".join(bad) or "ok"))
                    if bad:
                        findings.append((name, label, bad))
        return findings
    finally:
        files.close()


def long_live_run(cycles_budget, report=None):
    """A live run that the host ends after `cycles_budget` host calls, with
    memory sampled along the way. Its own history (spins, balances,
    numbers) grows by design; what must stay flat is everything else, and
    after the run everything is given back."""
    history = [0]  # points plotted so far: the length of the run's own lists

    def plotted(name, xs, ys, stake, *rest):
        history[0] = len(xs)

    def play(samples):
        def observe(calls):
            samples.append((calls, sys.getallocatedblocks(), len(gc.get_objects()), rss_bytes(), history[0]))

        args = hs.strategy_args(["Scaled Progression A", 3, "DC"], goal=10 ** 9, max_loss=10 ** 9, base_unit=0.1)
        SCRIPT.reset(random.Random(3), budget=cycles_budget, answers={"update_graph": plotted})
        SCRIPT.observer = observe
        SCRIPT.observe_every = max(1000, cycles_budget // 50)
        out, sys.stdout = sys.stdout, hs._Discard()
        try:
            Q.Quorvex_Strategy(*args)
        except Exception as e:
            e.__traceback__ = None
        finally:
            sys.stdout = out
            SCRIPT.observer = None
        return samples[1] if len(samples) > 1 else samples[0], samples[-1]

    play([])  # the same run once before: fills the interpreter's caches and free lists
    gc.collect()
    base = memory_now()
    first, last = play([])
    gc.collect()
    after = memory_now()
    figs = {"calls": SCRIPT.calls, "first": first, "last": last, "base": base, "after": after}
    points = max(1, last[4] - first[4])
    figs["blocks per point"] = (last[1] - first[1]) / points
    figs["objects per point"] = (last[2] - first[2]) / points
    if report:
        report("long live run: %d host calls, %d points plotted; during the run, per point of the run's own "
               "history (spin, balance, result): %+.2f blocks, %+.2f objects, %+.0f bytes RSS; after the run: "
               "blocks %+d, objects %+d, malloc'd bytes %+d, RSS %+d bytes"
               % (SCRIPT.calls, last[4], figs["blocks per point"], figs["objects per point"],
                  (last[3] - first[3]) / points, after.blocks - base.blocks, after.objects - base.objects,
                  after.malloc - base.malloc, after.rss - base.rss))
    return figs


# What a run gives back may differ by the interpreter's free lists (some
# hundred blocks) and its larger buffers (some kilobytes); a leak of the
# run's state is a block or more per host call.
RUN_BLOCKS_KEPT = 200
RUN_MALLOC_KEPT = 64 * 1024


def live_run_findings(figs):
    bad = []
    kept = Memory(*(a - b for a, b in zip(figs["after"], figs["base"])))
    if (not MALLOC and (kept.blocks > RUN_BLOCKS_KEPT or kept.malloc > RUN_MALLOC_KEPT)) or \
            kept.objects > RUN_BLOCKS_KEPT:
        bad.append("the long live run did not give its memory back: blocks %+d, objects %+d, malloc'd bytes %+d"
                   % (kept.blocks, kept.objects, kept.malloc))
    # A point of history is a spin number, a balance and a result: about
    # two new objects (small results are shared). A leak per host call
    # would add a dozen or more per point.
    if (not MALLOC and figs["blocks per point"] > 4) or figs["objects per point"] > 1:
        bad.append("the long live run grew faster than its history: %+.2f blocks, %+.2f objects a point"
                   % (figs["blocks per point"], figs["objects per point"]))
    return bad


def long_sizing_run(repeats, report=None, warmup=5):
    """Success percentages, one after the other: memory after the first
    `warmup` of them (the interpreter's caches filled) and after all."""
    out, sys.stdout = sys.stdout, hs._Discard()
    first = None
    try:
        for i in range(warmup + repeats):
            SCRIPT.reset(random.Random(i), budget=10 ** 9)
            Q.Quorvex_Percentage(1, 100, 5, 10)
            if i == warmup - 1 or (warmup == 0 and i == 0):
                gc.collect()
                first = memory_now()
    finally:
        sys.stdout = out
    gc.collect()
    last = memory_now()
    if report:
        report("long sizing run: %d percentages (%d simulated runs) after %d: blocks %+d, objects %+d, "
               "malloc'd bytes %+d, RSS %+d bytes"
               % (repeats, repeats * 10000, warmup, last.blocks - first.blocks, last.objects - first.objects,
                  last.malloc - first.malloc, last.rss - first.rss))
    return first, last


def sizing_run_findings(first, last):
    kept = Memory(*(a - b for a, b in zip(last, first)))
    if (not MALLOC and (kept.blocks > RUN_BLOCKS_KEPT or kept.malloc > RUN_MALLOC_KEPT)) or \
            kept.objects > RUN_BLOCKS_KEPT:
        return ["the long sizing run grew: blocks %+d, objects %+d, malloc'd bytes %+d"
                % (kept.blocks, kept.objects, kept.malloc)]
    return []


class _Parser(argparse.ArgumentParser):
    def error(self, message):  # one line, no usage block
        self.exit(2, "refcheck: %s\n" % message)


def _at_least_one(text):
    try:
        value = int(text)
    except ValueError:
        value = 0
    if value < 1:
        raise argparse.ArgumentTypeError("takes a whole number of 1 or more, not %r" % text)
    return value


def operation_names():
    files = Files()
    try:
        return set(forms(files)[0])
    finally:
        files.close()


def main(argv=None):
    p = _Parser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--calls", type=_at_least_one, default=100000)
    p.add_argument("--only", nargs="+", metavar="OPERATION")
    p.add_argument("--live-calls", type=_at_least_one, default=2_000_000, help="host calls of the long live run")
    p.add_argument("--percentages", type=_at_least_one, default=100,
                   help="success percentages of the long sizing run")
    p.add_argument("--skip-long-runs", action="store_true")
    args = p.parse_args(argv)
    unknown = sorted(set(args.only or ()) - operation_names())
    if unknown:
        p.error("--only takes operations of the modules (%s), not %s"
                % (", ".join(sorted(operation_names())), ", ".join(unknown)))
    try:
        findings = check_all(args.calls, only=args.only, report=print)
        ok = not findings
        if not args.skip_long_runs:
            bad = live_run_findings(long_live_run(args.live_calls, report=print))
            bad += sizing_run_findings(*long_sizing_run(args.percentages, report=print))
            for line in bad:
                print("FINDING: " + line)
            ok = ok and not bad
    except KeyboardInterrupt:
        print("refcheck: interrupted; the lines above are the forms checked", file=sys.stderr)
        return 130
    for name, label, bad in findings:
        print("FINDING %s [%s]: %s" % (name, label, "; ".join(bad)))
    print("refcheck: %s" % ("no finding" if ok else "findings above"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
