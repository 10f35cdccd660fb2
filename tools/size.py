#!/usr/bin/env python3.12
"""Sizing a run: for each chip of a table, the exact chance of reaching the
goal beside the engine's 10 000-run estimate.

    python tools/size.py INITIAL_BALANCE GOAL MAX_LOSS CHIP [CHIP ...]

For each chip (base unit) this prints the exact chance that a simulated run
reaches the goal, the estimate that Quorvex_Percentage would give (10 000
runs of the engine's Quorvex_Simulator against the wheel) with its 95%
interval, and the best chip by the exact chance. A chip that doesn't fit the
amounts (larger than the goal, the balance or the loss) is not simulated, as
in Quorvex_Optimal_Base_Unit. A progress bar runs on the standard error
while the estimates are made.

The wheel is Rulvanta's stand-in host/Percentages.py when the project has
it, else a seeded pseudo-random wheel; --wheel names another module file
with a spin_wheel() function. Quorvex and the helper module _quorvex_sizing
are taken from build/python (or --modules).
"""
import argparse
import importlib.util
import math
import os
import random
import sys
import types

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUNS = 10000


def amount(text):
    """A number as Rulvanta passes it: whole when written whole."""
    try:
        return int(text)
    except ValueError:
        pass
    try:
        return float(text)
    except ValueError:
        raise argparse.ArgumentTypeError("not a number: %r" % text) from None


def load_file_module(name, path):
    spec = importlib.util.spec_from_file_location(name, path)
    if spec is None:
        raise SystemExit("can't load a module from %s" % path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def seeded_wheel(seed):
    wheel = types.ModuleType("seeded_wheel")
    source = random.Random(seed)
    wheel.spin_wheel = lambda: source.randrange(37)
    wheel.__file__ = "a seeded pseudo-random wheel (seed %s)" % seed
    return wheel


def host_dir(args):
    if args.host:
        return args.host
    host = os.path.join(ROOT, "host")
    if all(os.path.exists(os.path.join(host, m + ".py")) for m in ("Rulvanta", "Percentages", "Live_Graph")):
        return host
    return os.path.join(ROOT, "tests", "fakes")


def wheel_for(args):
    path = args.wheel
    if path is None:
        default = os.path.join(ROOT, "host", "Percentages.py")
        if not os.path.exists(default):
            return seeded_wheel(args.seed if args.seed is not None else 1)
        path = default
    wheel = load_file_module("sizing_wheel", path)
    if not callable(getattr(wheel, "spin_wheel", None)):
        raise SystemExit("%s has no spin_wheel()" % path)
    if args.seed is not None and callable(getattr(wheel, "seed", None)):
        wheel.seed(args.seed)
    return wheel


def wilson(successes, n, z=1.959963984540054):
    """The 95% score interval of a share, in percent."""
    share = successes / n
    centre = (share + z * z / (2 * n)) / (1 + z * z / n)
    half = z * math.sqrt(share * (1 - share) / n + z * z / (4 * n * n)) / (1 + z * z / n)
    return max(0.0, centre - half) * 100, min(1.0, centre + half) * 100


class Progress:
    WIDTH = 30

    def __init__(self, total, stream, enabled):
        self.total, self.stream, self.enabled = total, stream, enabled
        self.done = 0

    def show(self, label):
        if not self.enabled:
            return
        filled = self.WIDTH * self.done // max(1, self.total)
        self.stream.write("\r[%s%s] %3d%%  %s  " % ("#" * filled, "." * (self.WIDTH - filled),
                                                   100 * self.done // max(1, self.total), label))
        self.stream.flush()

    def advance(self, count, label):
        self.done += count
        self.show(label)

    def close(self):
        if self.enabled:
            self.stream.write("\r" + " " * (self.WIDTH + 40) + "\r")
            self.stream.flush()


def fits(chip, balance, goal, max_loss):
    return chip <= goal and chip <= balance and chip <= max_loss


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("initial_balance", type=amount)
    parser.add_argument("goal", type=amount)
    parser.add_argument("max_loss", type=amount)
    parser.add_argument("chips", type=amount, nargs="+", metavar="chip")
    parser.add_argument("--wheel", help="module file whose spin_wheel() gives the results "
                        "(default: host/Percentages.py when present, else a seeded wheel)")
    parser.add_argument("--seed", type=int, help="seed for the wheel (through its seed() when it has one)")
    parser.add_argument("--host", help="folder with Rulvanta's modules for loading Quorvex "
                        "(default: host/ when present, else tests/fakes/)")
    parser.add_argument("--modules", default=os.path.join(ROOT, "build", "python"),
                        help="folder with the built Quorvex and _quorvex_sizing (default: build/python)")
    parser.add_argument("--progress", choices=("auto", "always", "never"), default="auto",
                        help="progress bar on the standard error (default: when it is a terminal)")
    args = parser.parse_args(argv)

    sys.path.insert(0, host_dir(args))
    sys.path.insert(0, args.modules)
    try:
        import Quorvex
        import _quorvex_sizing
    except ImportError as error:
        raise SystemExit("can't load the engine (%s); build it first or pass --modules" % error)
    wheel = wheel_for(args)
    Quorvex.Percentages = wheel

    balance, goal, max_loss = args.initial_balance, args.goal, args.max_loss
    simulator = Quorvex.Quorvex_Simulator
    fitting = [chip for chip in args.chips if fits(chip, balance, goal, max_loss) and chip > 0]
    enabled = args.progress == "always" or (args.progress == "auto" and sys.stderr.isatty())
    progress = Progress(RUNS * len(fitting), sys.stderr, enabled)
    step = RUNS // 100

    print("Reaching a goal of %s from %s, with at most %s lost (wheel: %s)"
          % (goal, balance, max_loss, getattr(wheel, "__file__", wheel.__name__)))
    print()
    print("%10s  %9s  %9s  %s" % ("chip", "exact", "estimate", "95% interval"))
    rows = []
    notes = []
    for chip in args.chips:
        if not fits(chip, balance, goal, max_loss):
            print("%10s  does not fit the amounts: not simulated" % chip)
            rows.append((chip, 0.0))
            continue
        if not chip > 0:
            print("%10s  not a usable chip" % chip)
            rows.append((chip, 0.0))
            continue
        try:
            exact = _quorvex_sizing.exact_chance(chip, balance, goal, max_loss) * 100
            model = _quorvex_sizing.model_chance(chip, balance, goal, max_loss) * 100
        except ValueError as error:
            exact = model = None
            notes.append("%s: no exact chance (%s)" % (chip, error))
        successes = 0
        label = "chip %s" % chip
        progress.show(label)
        for done in range(1, RUNS + 1):
            if simulator(chip, balance, goal, max_loss) == "yes":
                successes += 1
            if done % step == 0:
                progress.advance(step, label)
        estimate = round(successes * 100 / RUNS, 2)
        low, high = wilson(successes, RUNS)
        progress.close()
        mark = ""
        if exact is not None and abs(model - exact) >= 0.005:
            mark = " *"
            notes.append("* %s: with the amounts at their decimal value the chance is %.2f %%; the runs hold "
                         "the balance in binary floats, which tip balances that land exactly on a level"
                         % (chip, model))
        exact_text = "%8.2f%%" % exact if exact is not None else "%9s" % "-"
        print("%10s  %s  %8.2f%%  [%.2f, %.2f]%s" % (chip, exact_text, estimate, low, high, mark))
        rows.append((chip, exact if exact is not None else 0.0))
    print()
    best = max(rows, key=lambda row: row[1])  # the first of equal ones
    if best[1] > 0:
        print("Best chip by the exact chance: %s (%.2f %%)" % (best[0], best[1]))
    else:
        print("No chip has a chance above 0 with these amounts")
    for note in notes:
        print(note)
    return 0


if __name__ == "__main__":
    sys.exit(main())
