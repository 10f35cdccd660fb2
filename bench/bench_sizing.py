#!/usr/bin/env python3.12
"""Speed of Quorvex_Percentage against its floor and a plain Python rendering.

    python3.12 bench/bench_sizing.py [--module-dir DIR] [--repeat 7]

In one process, for each wheel, times
  engine     Quorvex.Quorvex_Percentage (10 000 runs),
  rendering  the same algorithm in plain Python (tests/support/sizing_rendering.py),
  wheel      a Python loop that only calls Percentages.spin_wheel(), as many
             times as the 10 000 runs do,
all fed the very same wheel results, and prints the median of several
timings and the ratios. Wheels: a C-level one (an iterator's __next__ over
fixed results) and a Python-level one (random.randint(0, 36)).
Targets: rendering / engine >= 8 with the C-level wheel, and engine / wheel
<= 1.10 with the Python-level wheel.
"""
import contextlib
import io
import itertools
import os
import random
import statistics
import sys
import time
import types

from bench import bench_cli
from quorvex_tools import cli, module_paths, run_settings

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
Percentages = None  # the wheel of the wheel-only loop, looked up per call like the others do


def wheel_only(n):
    for _ in range(n):
        Percentages.spin_wheel()


def parse_args(argv):
    p = bench_cli.parser("bench_sizing.py", __doc__.split("\n\n")[0], repeat=7)
    p.add_argument("--amounts", nargs=4, metavar=("BASE", "BALANCE", "GOAL", "LOSS"),
                   help="default: 1 100 10 50 (ints) and 0.1 100 10 50")
    args = p.parse_args(argv)
    bench_cli.whole(p, args, "repeat")
    if args.amounts is not None:
        try:
            args.amounts = tuple(run_settings.parse_amount(text, "--amounts") for text in args.amounts)
        except cli.UsageError as error:
            cli.refuse(p.prog, str(error))
    return p, args


def load_modules(module_dir):
    """The engine and the plain rendering, beside the tests' host."""
    module_paths.use(module_dir, host_dir=os.path.join(ROOT, "tests", "fakes"))
    import Quorvex
    from tests.support import sizing_rendering
    return Quorvex, sizing_rendering


def main(argv=None):
    parser, args = parse_args(argv)
    Quorvex, sizing_rendering = bench_cli.load_engine(parser, args.module_dir, load_modules)

    global Percentages
    wheel = types.ModuleType("bench_wheel")
    Quorvex.Percentages = wheel
    sizing_rendering.Percentages = wheel
    Percentages = wheel

    source = random.Random(7)
    results = [source.randint(0, 36) for _ in range(1_000_003)]

    def c_level():
        wheel.spin_wheel = itertools.cycle(results).__next__

    def python_level():
        random.seed(12345)
        wheel.spin_wheel = python_spin

    def python_spin():
        return random.randint(0, 36)

    amount_sets = [args.amounts] if args.amounts else [(1, 100, 10, 50), (0.1, 100, 10, 50)]
    print("Python %s, %d timings each, median" % (sys.version.split()[0], args.repeat))
    for amounts in amount_sets:
        for wheel_name, reset in [("C-level wheel (itertools.cycle(...).__next__)", c_level),
                                  ("Python-level wheel (random.randint(0, 36))", python_level)]:
            # How many spins the 10 000 runs make on these results.
            reset()
            spins = itertools.count()
            inner = wheel.spin_wheel
            wheel.spin_wheel = lambda: (next(spins), inner())[1]
            with contextlib.redirect_stdout(io.StringIO()):
                counted = Quorvex.Quorvex_Percentage(*amounts)
            n = next(spins)

            variants = {
                "engine": lambda: Quorvex.Quorvex_Percentage(*amounts),
                "rendering": lambda: sizing_rendering.Quorvex_Percentage(*amounts),
                "wheel": lambda: wheel_only(n),
            }
            times = {name: [] for name in variants}
            answers = {}
            for _ in range(args.repeat):
                for name, fn in variants.items():
                    reset()
                    with contextlib.redirect_stdout(io.StringIO()):
                        start = time.perf_counter()
                        answer = fn()
                        times[name].append(time.perf_counter() - start)
                    answers[name] = answer
            if answers["engine"] != answers["rendering"] or answers["engine"] != counted:
                raise SystemExit("engine and rendering disagree: %r" % answers)
            median = {name: statistics.median(t) for name, t in times.items()}
            print()
            print("amounts %s, %s: %d spins, %.2f %%" % (amounts, wheel_name, n, answers["engine"]))
            for name in variants:
                print("  %-10s %8.2f ms  %6.1f ns/spin" % (name, median[name] * 1e3, median[name] / n * 1e9))
            print("  rendering / engine = %.2f" % (median["rendering"] / median["engine"]))
            print("  engine / wheel     = %.3f" % (median["engine"] / median["wheel"]))
    return 0


if __name__ == "__main__":
    sys.exit(bench_cli.run("bench_sizing.py", main))
