"""Sizing a run: for each chip of a table, the exact chance of reaching the
goal beside the engine's 10 000-run estimate.

    python -m quorvex_tools.size INITIAL_BALANCE GOAL MAX_LOSS CHIP [CHIP ...]

What it models: the sizing operations' own model of play, not the live
strategy. A simulated run stakes on the first dozen on every spin with a
Fibonacci stake (1, 1, 2, 3, 5... chips) that restarts after each win, and
stops before a stake that could take the balance below the loss floor, or
at the goal. The live run's trigger windows, progressions and table limit
play no part.

For each chip (base unit) this prints the exact chance that a simulated run
reaches the goal, the estimate that Quorvex_Percentage would give (10 000
runs of the engine's Quorvex_Simulator against the wheel) with its 95%
interval, and the best chip by the exact chance. A chip that doesn't fit the
amounts (larger than the goal, the balance or the loss) is not simulated, as
in Quorvex_Optimal_Base_Unit. A progress bar runs on the standard error
while the estimates are made; Ctrl-C ends at once, after the chips done.

The wheel is Rulvanta's stand-in host/Percentages.py when the project has
it, else a seeded pseudo-random wheel; --wheel names another module file
with a spin_wheel() function. Quorvex and the helper module _quorvex_sizing
are taken from build/python (or --modules).
"""
from .command_start import started

started(__name__)  # first: a Ctrl-C while the rest is imported ends in one line

import argparse
import importlib.util
import os
import random
import sys
import traceback
import types

from . import cli, module_paths, progress_bar, run_settings
from .module_paths import ROOT
from .score_interval import wilson

RUNS = 10000
AMOUNTS = ("INITIAL_BALANCE", "GOAL", "MAX_LOSS")


def check_amounts(args):
    """The amounts as play and the lab check them, by the same functions and
    in the same words: each a money amount (above 0, whole cents, at most
    the largest a run takes), the loss limit no higher than the balance,
    each chip given once."""
    for name, field in zip(AMOUNTS, ("initial_balance", "goal", "max_loss")):
        setattr(args, field, run_settings.parse_amount(getattr(args, field), name))
    run_settings.check_loss_limit(args.initial_balance, args.max_loss, "MAX_LOSS")
    chips = []
    for text in args.chips:
        chip = run_settings.parse_amount(text, "CHIP")
        # A repeated chip is refused rather than merged: it is most likely a
        # slip for another value, and its two rows would show two estimates.
        if chip in chips:
            raise cli.UsageError("CHIP", "each chip value once (%s is given twice)" % chip, text)
        chips.append(chip)
    args.chips = chips
    for chip in chips:
        if not exceeded(chip, args.initial_balance, args.goal, args.max_loss):
            run_settings.check_goal_units(args.goal, chip, "GOAL")


class RunError(Exception):
    """Something the command needs and cannot get (the engine, the wheel)."""


def load_file_module(name, path):
    spec = importlib.util.spec_from_file_location(name, path)
    if spec is None:
        raise cli.UsageError("--wheel", "a Python module file", path)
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
    host = module_paths.HOST_DIR
    if all(os.path.exists(os.path.join(host, m + ".py")) for m in ("Rulvanta", "Percentages", "Live_Graph")):
        return host
    return os.path.join(ROOT, "tests", "fakes")


def wheel_for(args):
    path = args.wheel
    if path is None:
        default = os.path.join(module_paths.HOST_DIR, "Percentages.py")
        if not os.path.exists(default):
            return seeded_wheel(args.seed if args.seed is not None else 1)
        path = default
    wheel = load_file_module("sizing_wheel", path)
    if not callable(getattr(wheel, "spin_wheel", None)):
        raise cli.UsageError("--wheel", "a module file with a spin_wheel() function", path)
    if args.seed is not None and callable(getattr(wheel, "seed", None)):
        wheel.seed(args.seed)
    return wheel


class Progress(progress_bar.ProgressBar):
    """The share of the estimates' runs done, and the chip at work."""

    def show(self, label):
        self.advance(0, label)

    def advance(self, count, label):
        self.label = label
        super().advance(count)

    def text(self, elapsed):
        return "%3d%%  %s" % (100 * self.done // max(1, self.total), self.label)


def exceeded(chip, balance, goal, max_loss):
    """The amounts the chip is larger than, as (name, value) pairs; empty when it fits."""
    return [(name, value) for name, value in (("the goal", goal), ("the balance", balance),
                                              ("the loss limit", max_loss)) if chip > value]


EXIT_CODES = """\
exit codes:
  0    the chances were worked out
  2    bad usage: an amount or flag refused (one line on stderr)
  3    the engine could not be loaded or failed (one line; --traceback shows it whole)
  130  interrupted (Ctrl-C)
"""


def parse_args(argv):
    parser = cli.Parser(prog="size.py", description=__doc__.split("\n\n")[0],
                        epilog=__doc__.split("\n\n", 2)[2] + "\n" + EXIT_CODES,
                        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("initial_balance", metavar="INITIAL_BALANCE")
    parser.add_argument("goal", metavar="GOAL")
    parser.add_argument("max_loss", metavar="MAX_LOSS")
    parser.add_argument("chips", nargs="+", metavar="CHIP")
    parser.add_argument("--wheel", help="module file whose spin_wheel() gives the results "
                        "(default: host/Percentages.py when present, else a seeded wheel)")
    parser.add_argument("--seed", type=int, help="seed for the wheel (through its seed() when it has one)")
    parser.add_argument("--host", help="folder with Rulvanta's modules for loading Quorvex "
                        "(default: host/ when present, else tests/fakes/)")
    parser.add_argument("--modules", default=module_paths.BUILT_MODULES,
                        help="folder with the built Quorvex and _quorvex_sizing (default: %s)"
                        % module_paths.BUILT_MODULES_TEXT)
    parser.add_argument("--progress", choices=("auto", "always", "never"), default="auto",
                        help="progress bar on the standard error (default: when it is a terminal)")
    parser.add_argument("--traceback", action="store_true", help="show an error with its whole traceback")
    args = parser.parse_args(argv)
    try:
        check_amounts(args)
        if args.wheel is not None and not os.path.isfile(args.wheel):
            raise cli.UsageError("--wheel", "an existing Python module file", args.wheel)
    except cli.UsageError as error:
        cli.refuse(parser.prog, str(error))
    return parser, args


def main(argv=None):
    parser, args = parse_args(argv)
    try:
        return size(args)
    except cli.UsageError as error:
        cli.refuse(parser.prog, str(error))
    except KeyboardInterrupt:
        sys.stdout.flush()
        sys.stderr.write("\nsize.py: interrupted\n")
        return cli.EXIT_INTERRUPTED
    except BrokenPipeError:
        cli.quiet_closed_pipe()
        return cli.EXIT_OK
    except RunError as error:
        sys.stderr.write("size.py: %s\n" % error)
        return cli.EXIT_RUN_ERROR
    except Exception as error:  # the engine or the wheel failed
        sys.stdout.flush()
        if args.traceback:
            traceback.print_exc()
        sys.stderr.write("size.py: %s: %s\n" % (type(error).__name__, error))
        return cli.EXIT_RUN_ERROR


def size(args):
    try:
        module_paths.use(args.modules, host_dir(args))
        import Quorvex
        import _quorvex_sizing
    except ImportError as error:
        raise RunError(module_paths.load_problem(
            error, "can't load the engine (%s); build it first or pass --modules")) from None
    wheel = wheel_for(args)
    Quorvex.Percentages = wheel

    balance, goal, max_loss = args.initial_balance, args.goal, args.max_loss
    simulator = Quorvex.Quorvex_Simulator
    fitting = [chip for chip in args.chips if not exceeded(chip, balance, goal, max_loss)]
    enabled = args.progress == "always" or (args.progress == "auto" and sys.stderr.isatty())
    progress = Progress(RUNS * len(fitting), sys.stderr, enabled)
    step = RUNS // 100

    print("Reaching a goal of %s from %s, with at most %s lost (wheel: %s)"
          % (goal, balance, max_loss, getattr(wheel, "__file__", wheel.__name__)))
    print("Model: the first dozen staked on every spin with a Fibonacci stake that restarts after a win;")
    print("the sizing operations' model of a run, not the live strategy's triggers and progressions")
    print()
    print("%10s  %9s  %9s  %s" % ("chip", "exact", "estimate", "95% interval"))
    rows = []
    notes = []
    for chip in args.chips:
        over = exceeded(chip, balance, goal, max_loss)
        if over:
            print("%10s  does not fit the amounts: larger than %s; not simulated"
                  % (chip, " and ".join("%s (%s)" % pair for pair in over)))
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
            notes.append("* %s: with the amounts at their decimal value the chance is %.2f%%; the runs hold "
                         "the balance in binary floats, which tip balances that land exactly on a level"
                         % (chip, model))
        exact_text = "%8.2f%%" % exact if exact is not None else "%9s" % "-"
        print("%10s  %s  %8.2f%%  [%.2f%%, %.2f%%]%s" % (chip, exact_text, estimate, low, high, mark))
        rows.append((chip, exact if exact is not None else 0.0))
    print()
    best = max(rows, key=lambda row: row[1])  # the first of equal ones
    if best[1] > 0:
        print("Best chip by the exact chance: %s (%.2f%%)" % (best[0], best[1]))
    else:
        print("No chip has a chance above 0 with these amounts")
    for note in notes:
        print(note)
    sys.stdout.flush()
    return cli.EXIT_OK


def run_command():
    code = main()
    cli.quiet_closed_pipe()
    return code


if __name__ == "__main__":
    sys.exit(run_command())
