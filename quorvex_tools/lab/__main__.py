"""The strategy lab (flags.DESCRIPTION says what it does).

    lab.sh [settings flags as for play.sh] [--runs N] [--seed S] [--jobs K]
           [--rank won|gain] [--race] [--confirm N]
           [--json FILE [--json-runs]] [--csv FILE] [--report FILE.html] [--progress]
           [--simulator native|stand-in] [--wide]

Run i plays the table seeded S+i, exactly as `play.sh --seed S+i
--no-live-stats` would, with no real waiting: at the native table (the
engine's own decisions, many runs a call), or with --simulator stand-in
the engine's Quorvex_Strategy at the Python stand-in, run by run. Any of --type, --prog,
--window, --base-unit, --goal and --max-loss may list values separated by
commas (--prog all, --type all: every one): each combination plays the same
seeds and gets one row, ranked by the chance of "Won" (or the mean gain)
and compared with the top row seed by seed.
"""
from ..command_start import started

started(__name__)  # first: a Ctrl-C while the rest is imported ends in one line

import sys  # noqa: E402

from .. import cli  # noqa: E402
from . import flags, study  # noqa: E402


class Terminal:
    """How the command shows a study as it plays: its summary on stdout,
    a warning in one line on stderr."""

    def say(self, text):
        print("%s: %s" % (study.name(), text), file=sys.stderr)

    def summary(self, plan, played):
        print(study.summary_text(plan, played))
        sys.stdout.flush()


def shown(outcome, terminal):
    """Shows how the study ended: the files written on stdout, then its
    lines on stderr; the exit code."""
    try:
        for flag, path in outcome.written:
            print("%s: %s" % (flag[2:], path))
        sys.stdout.flush()
        for line in outcome.lines:
            terminal.say(line)
    except BrokenPipeError:
        cli.quiet_closed_pipe()
        return cli.EXIT_OK
    except KeyboardInterrupt:
        terminal.say("interrupted")
        return cli.EXIT_INTERRUPTED
    return outcome.exit_code


def main(argv=None):
    args = flags.parsed(sys.argv[1:] if argv is None else argv)
    try:
        plan = flags.plan_of(args)
    except cli.UsageError as error:
        cli.refuse(study.name(), str(error))
    if args.check_only:
        return cli.EXIT_OK
    terminal = Terminal()
    return shown(study.run(plan, terminal, show_traceback=args.traceback), terminal)


if __name__ == "__main__":
    sys.exit(main())
