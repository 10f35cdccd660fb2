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
with a spin_wheel() function, whose every spin must be a pocket of the
wheel (a whole number from 0 to 36): its first spin is checked before the
estimates start, a later one ends them with an error naming it. The wheel
is seeded (--seed, default 7) through its seed() when it has one, so that
the estimates are the same at each run. Quorvex and the helper module
_quorvex_sizing are taken from --module-dir.
"""
from .command_start import end_on_sigterm_as_on_ctrl_c, started

started(__name__)  # first: a Ctrl-C while the rest is imported ends in one line

import argparse
import os
import sys
import traceback

from . import cli, module_paths, progress_bar, run_settings, sizing
from .sizing import Amounts, RunError, exceeded
from .table_rules import POCKETS

AMOUNTS = ("INITIAL_BALANCE", "GOAL", "MAX_LOSS")


def check_amounts(args):
    """The amounts as play and the lab check them, by the same functions and
    in the same words: each a money amount (above 0, whole cents, at most
    the largest a run takes), the loss limit no higher than the balance,
    each chip given once."""
    for name, field in zip(AMOUNTS, ("initial_balance", "goal", "max_loss")):
        setattr(args, field, run_settings.parse_amount(getattr(args, field), name))
    run_settings.check_loss_limit(args.initial_balance, args.max_loss, "MAX_LOSS")
    chips = [run_settings.parse_amount(text, "CHIP") for text in args.chips]
    cli.check_given_once(chips, "CHIP", " ".join(args.chips))
    args.chips = chips
    for chip in chips:
        if not exceeded(chip, amounts_of(args)):
            run_settings.check_goal_units(args.goal, chip, "GOAL")


def amounts_of(args):
    return Amounts(args.initial_balance, args.goal, args.max_loss)


class Progress(progress_bar.ProgressBar, sizing.Watch):
    """The share of the estimates' runs done, and the chip at work."""

    def show(self, label):
        self.advance(0, label)

    def advance(self, count, label):
        self.label = label
        super().advance(count)

    def text(self, elapsed):
        return "%3d%%  %s" % (100 * self.done // max(1, self.total), self.label)

    def exact_started(self, chip):
        self.show("chip %s: exact chance" % chip)  # the exact walk can take a while

    def runs_done(self, chip, count):
        self.advance(count, "chip %s" % chip)

    def chip_done(self, chip):
        self.close()


EXIT_CODES = """\
exit codes:
  0    the chances were worked out
  2    bad usage: an amount or flag refused (one line on stderr)
  3    the engine could not be loaded, or it or the wheel failed (one line;
       --traceback shows it whole)
  130  interrupted (Ctrl-C, or SIGTERM, which ends it as Ctrl-C does)
"""


def parse_args(argv):
    parser = cli.Parser(prog=cli.command_name(cli.SIZE), description=__doc__.split("\n\n")[0],
                        epilog=__doc__.split("\n\n", 2)[2] + "\n" + EXIT_CODES,
                        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("initial_balance", metavar="INITIAL_BALANCE")
    parser.add_argument("goal", metavar="GOAL")
    parser.add_argument("max_loss", metavar="MAX_LOSS")
    parser.add_argument("chips", nargs="+", metavar="CHIP")
    parser.add_argument("--wheel", help="module file whose spin_wheel() gives the results, pockets 0 to %d "
                        "(default: host/Percentages.py when present, else a seeded wheel)" % (POCKETS - 1))
    parser.add_argument("--seed", default=str(run_settings.DEFAULTS.seed), metavar="N",
                        help="seed of the wheel, through its seed() when it has one (default %d)"
                        % run_settings.DEFAULTS.seed)
    parser.add_argument("--host", help="folder with Rulvanta's modules for loading Quorvex (default: host/)")
    module_paths.add_module_dir_flag(parser, "the built Quorvex and _quorvex_sizing")
    parser.add_argument("--modules", dest="module_dir", help=argparse.SUPPRESS)  # --module-dir's old name
    parser.add_argument("--progress", choices=("auto", "always", "never"), default="auto",
                        help="progress bar on the standard error (default: when it is a terminal)")
    parser.add_argument("--traceback", action="store_true", help="show an error with its whole traceback")
    args = parser.parse_args(argv)
    try:
        check_amounts(args)
        args.seed = run_settings.parse_seed(args.seed)
        if args.wheel is not None and not os.path.isfile(args.wheel):
            raise cli.UsageError("--wheel", "an existing Python module file", args.wheel)
        if args.host and not os.path.isdir(args.host):
            raise cli.UsageError("--host", "an existing folder of Rulvanta's modules", args.host)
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
        sys.stderr.write("\n%s: interrupted\n" % parser.prog)
        return cli.EXIT_INTERRUPTED
    except BrokenPipeError:
        cli.quiet_closed_pipe()
        return cli.EXIT_OK
    except RunError as error:
        sys.stderr.write("%s: %s\n" % (parser.prog, error))
        return cli.EXIT_RUN_ERROR
    except Exception as error:  # the engine or the wheel failed
        sys.stdout.flush()
        if args.traceback:
            traceback.print_exc()
        sys.stderr.write("%s: %s: %s\n" % (parser.prog, type(error).__name__, error))
        return cli.EXIT_RUN_ERROR


def size(args):
    engine = sizing.load_engine(module_paths.module_dir_of(args), sizing.host_dir(args.host))
    wheel = sizing.wheel_for(args.wheel, args.seed)
    sizing.use_wheel(engine, wheel)

    amounts = amounts_of(args)
    fitting = [chip for chip in args.chips if not exceeded(chip, amounts)]
    enabled = args.progress == "always" or (args.progress == "auto" and sys.stderr.isatty())
    progress = Progress(sizing.RUNS * len(fitting), sys.stderr, enabled)

    print("Reaching a goal of %s from %s, with at most %s lost (wheel: %s)"
          % (amounts.goal, amounts.balance, amounts.max_loss, sizing.wheel_name(wheel)))
    print("Model: the first dozen staked on every spin with a Fibonacci stake that restarts after a win;")
    print("the sizing operations' model of a run, not the live strategy's triggers and progressions")
    print()
    print("%10s  %9s  %9s  %s" % ("chip", "exact", "estimate", "95% interval"))
    sized = []
    for chip in args.chips:
        result = sizing.size_chip(engine, chip, amounts, progress)
        sized.append(result)
        print(row_text(result))
    print()
    best = sizing.best_chip(sized)
    if best is not None:
        print("Best chip by the exact chance: %s (%.2f%%)" % (best.chip, best.best_by))
    else:
        print("No chip has a chance above 0 with these amounts")
    for note in notes(sized):
        print(note)
    sys.stdout.flush()
    return cli.EXIT_OK


def row_text(result):
    """The chip's line of the table."""
    if not result.fits:
        return ("%10s  does not fit the amounts: larger than %s; not simulated"
                % (result.chip, " and ".join("%s (%s)" % (excess.name, excess.value) for excess in result.excess)))
    exact, estimate = result.exact, result.estimate
    exact_text = "%8.2f%%" % exact.percent if exact.percent is not None else "%9s" % "-"
    return "%10s  %s  %8.2f%%  [%.2f%%, %.2f%%]%s" % (result.chip, exact_text, estimate.percent, estimate.low,
                                                     estimate.high, " *" if exact.differs else "")


def notes(sized):
    """The lines under the table: the chips with no exact chance, and those
    whose chance at the amounts' decimal values differs (marked *)."""
    for result in sized:
        if result.exact is None:
            continue
        if result.exact.problem is not None:
            yield "%s: no exact chance (%s)" % (result.chip, result.exact.problem)
        if result.exact.differs:
            yield ("* %s: with the amounts at their decimal value the chance is %.2f%%; the runs hold "
                   "the balance in binary floats, which tip balances that land exactly on a level"
                   % (result.chip, result.exact.at_decimal_values))


def run_command():
    end_on_sigterm_as_on_ctrl_c()
    code = main()
    cli.quiet_closed_pipe()
    return code


if __name__ == "__main__":
    sys.exit(run_command())
