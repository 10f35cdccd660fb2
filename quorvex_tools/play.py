"""Plays one live run of the Quorvex strategy at the simulated table.

The engine's console lines and the table's own line for every spin appear
as the run goes. As soon as the run ends come the outcome and the line
`stopped: ...` naming the run condition that ended it, with its figures;
then the run's record, where the plot, the stored run and the report went,
and whether the engine's balance agrees with what the table's ledger took
and paid.

    python -m quorvex_tools.play [--type DC|Sections] [--prog NAME] [--window N] ...

Every flag is checked before anything runs. Run with --help for every flag
and the exit codes.
"""
from .command_start import end_on_sigterm_as_on_ctrl_c, started

started(__name__)  # first: a Ctrl-C while the rest is imported ends in one line

import argparse
import dataclasses
import json
import math
import os
import shutil
import sys
import traceback

from . import addresses, cli, engine_modules, first_stake, module_paths, run_settings, spin_log, whole_file
from .live_run import Options, Run
from .engine_contract import settings_path
from .settings_file import read_settings_file

SENDER_VARIABLE = addresses.SENDER_VARIABLE

EXIT_CODES = """\
exit codes:
  0    the run ended, and the engine's balance agrees with the table's ledger
       or parts from it by design (refused windows, missed closings, refused chips)
  1    the run ended, and the balances disagree
  2    bad usage: a flag was refused before anything ran (one line on stderr)
  3    the run ended with an error (one line with its type and text, and
       where the report went if it was sent; --traceback shows it whole)
%s  130  interrupted (Ctrl-C, or SIGTERM, which ends the run as Ctrl-C does:
       the same line, and the --result file), at any moment of the run
""" % cli.WRITE_FAILED_HELP


# ------------------------------------------------------------------ flags

CLOSE_AFTER = 15.0              # seconds the statistics window stays open after the run

def parser():
    p = cli.Parser(prog=name(), description="Play one live run of Quorvex at a simulated "
                   "roulette table.", epilog=EXIT_CODES,
                   formatter_class=argparse.RawDescriptionHelpFormatter)
    run_settings.add_flags(p)
    stats = p.add_mutually_exclusive_group()
    stats.add_argument("--live-stats", dest="live_stats", action="store_true", default=True,
                       help="show and feed the statistics window (default)")
    stats.add_argument("--no-live-stats", dest="live_stats", action="store_false",
                       help="no statistics window and no plot file")
    p.add_argument("--close-after", default=None, metavar="SECONDS",
                   help="close the statistics window by itself this long after the run ends, "
                        "so that an unattended run ends; at least 0, 0 keeping it open until "
                        "you close it (default %s)" % run_settings.default_number(CLOSE_AFTER))
    p.add_argument("--settings-file", action="store_true",
                   help="hand the settings over in form_data.txt (in a temporary APPDATA, removed "
                        "at the end) instead of in the call")
    p.add_argument("--appdata", default=None, metavar="DIR",
                   help="play the settings that DIR/Brisklot_Roulette/form_data.txt holds, as "
                        "Rulvanta hands them over: the engine reads that file (APPDATA is DIR "
                        "for the run) and empties it; an empty file is waited for")
    p.add_argument("--to", dest="to_addr", default=None, metavar="ADDR",
                   help="address that receives the report (default %s)" % run_settings.TO_ADDR)
    p.add_argument("--from", dest="from_addr", default=None, metavar="ADDR",
                   help="sender address of the report (sets %s for the run; default: that "
                        "variable's value, checked as this flag is, else the engine's own address)"
                        % SENDER_VARIABLE)
    p.add_argument("--log", default=None, metavar="FILE.csv",
                   help="write one line per spin of the table: " + ", ".join(spin_log.COLUMNS))
    p.add_argument("--result", default=None, metavar="FILE",
                   help="write the run's result as a JSON object with the keys " + ", ".join(RESULT_KEYS)
                        + " (also for a refused or interrupted command)")
    p.add_argument("--data-dir", default=os.path.join(module_paths.BUILD_DIR, "play"), metavar="DIR",
                   help="folder of the run database, the outbox and the plots (default build/play)")
    module_paths.add_module_dir_flag(p)
    p.add_argument("--quiet-table", action="store_true", help="no line from the table per spin")
    p.add_argument("--quiet-engine", action="store_true",
                   help="none of the engine's console lines (its scans, steps and scales)")
    p.add_argument("--traceback", action="store_true",
                   help="show an error of the run with its whole traceback")
    p.add_argument("--check-only", action="store_true", help=argparse.SUPPRESS)
    return p


def parse_seconds(text, flag):
    return run_settings.parse_number(text, flag, "a number of seconds of at least 0", float,
                                     lambda value: math.isfinite(value) and value >= 0)


def check_args(args):
    """Options of checked flags; raises cli.UsageError naming the first refused flag."""
    settings = run_settings.from_args(args)
    close_after = parse_seconds(args.close_after, "--close-after") if args.close_after is not None else CLOSE_AFTER
    to_addr = addresses.parse_address(args.to_addr, "--to") if args.to_addr is not None else run_settings.TO_ADDR
    from_addr = addresses.parse_address(args.from_addr, "--from") if args.from_addr is not None else None
    if from_addr is None:
        # --from's default: checked as the flag is, or the report would fail after the run
        from_addr = addresses.sender_from_environment()
    log = cli.parse_output_file(args.log, "--log") if args.log is not None else None
    result = cli.parse_output_file(args.result, "--result") if args.result is not None else None
    data_dir = cli.parse_writable_folder(args.data_dir, "--data-dir")
    appdata = None
    if args.appdata is not None:
        for flag, field in (("--type", "type"), ("--prog", "prog"), ("--window", "window")):
            if getattr(args, field) is not None:
                raise cli.UsageError(flag, "no value with --appdata, whose settings file names it")
        if args.settings_file:
            raise cli.UsageError("--settings-file", "no use with --appdata, which names the file")
        appdata = os.path.abspath(args.appdata)
        if not os.path.isdir(appdata):
            raise cli.UsageError("--appdata", "an existing folder", args.appdata)
        found = read_settings_file(settings_path(appdata))
        if found is not None:
            kind, prog, window = found
            settings = dataclasses.replace(settings, type=kind, prog=prog, window=window)
    return Options(settings, to_addr, from_addr, close_after, appdata, log, result,
                   data_dir, args.quiet_table, args.settings_file, args.live_stats, args.quiet_engine)


def flag_value(argv, flag):
    """The value of `flag` in raw arguments, for a refusal that comes before parsing ends."""
    for i, arg in enumerate(argv):
        if arg == flag and i + 1 < len(argv):
            return argv[i + 1]
        if arg.startswith(flag + "="):
            return arg[len(flag) + 1:]
    return None


def write_refusal(path, error):
    """The result file of a refused command, where one can be written: the
    refusal on stderr is what counts."""
    path = os.path.abspath(path)
    if os.path.isdir(path) or not os.path.isdir(os.path.dirname(path)):
        return
    try:
        write_result(path, cli.EXIT_USAGE, error=error)
    except whole_file.WriteFailed:
        pass


def result_document(code, run=None, error=None, settings=None):
    """What --result writes: one home for its keys (RESULT_KEYS, in the help too)."""
    R = run.Rulvanta if run else None
    outcome = run.outcome() if run else None
    played = run.settings if run else settings
    return {
        "exit": code,
        "outcome": outcome,
        "stopped": run.reason.text if outcome is not None and run.reason else None,
        "settings": played.as_dict() if played else None,
        "record": R.last_record if R else None,
        "error": error,
        "run_id": R.last_run_id if R else None,
        "report": R.last_report if R else None,
    }


RESULT_KEYS = tuple(result_document(cli.EXIT_OK))


def write_result(path, code, run=None, error=None, settings=None):
    if path is None:
        return
    result = result_document(code, run, error, settings)
    with whole_file.written(path) as out:
        json.dump(result, out, default=str)
        out.write("\n")


def name():
    """The name that heads this command's lines."""
    return cli.command_name(cli.PLAY)


def main(argv=None):
    argv = sys.argv[1:] if argv is None else list(argv)
    try:
        args = parser().parse_args(argv)
    except SystemExit as done:
        if done.code == cli.EXIT_USAGE:
            path = flag_value(argv, "--result")
            if path:
                write_refusal(path, "bad usage (see stderr)")
        raise
    try:
        options = check_args(args)
    except cli.UsageError as error:
        if args.result:
            write_refusal(args.result, str(error))
        cli.refuse(name(), str(error))
    if args.check_only:
        return cli.EXIT_OK
    warning = first_stake.warning(options.settings)
    if warning:
        print("%s: warning: %s" % (name(), warning), file=sys.stderr)

    run = None
    try:
        try:
            modules = engine_modules.load_modules(module_paths.module_dir_of(args))
        except ImportError as error:
            text = module_paths.load_problem(error)
            print("%s: %s" % (name(), text), file=sys.stderr)
            write_result(options.result, cli.EXIT_RUN_ERROR, error=text, settings=options.settings)
            return cli.EXIT_RUN_ERROR
        run = Run(options, modules)
        run.set_up()
        try:
            run.play()
            code = run.summary()  # it writes the spin log, which can fail too
        except whole_file.WriteFailed as error:
            sys.stdout.flush()
            print("%s: %s" % (name(), error), file=sys.stderr)
            write_result(options.result, cli.EXIT_WRITE_FAILED, run, error=str(error))
            return cli.EXIT_WRITE_FAILED
        except Exception as error:
            sys.stdout.flush()
            if args.traceback:
                traceback.print_exc()
            text = "%s: %s" % (type(error).__name__, error)
            told = "the report went to %s" % run.Rulvanta.last_report if run.Rulvanta.last_report \
                else "nothing was reported"
            print("%s: the run ended with an error: %s; %s" % (name(), text, told), file=sys.stderr)
            write_result(options.result, cli.EXIT_RUN_ERROR, run, error=text)
            return cli.EXIT_RUN_ERROR
        write_result(options.result, code, run)
        return code
    except KeyboardInterrupt:
        sys.stdout.flush()
        interrupted(run)
        try:
            write_result(options.result, cli.EXIT_INTERRUPTED, run, error="interrupted")
        except whole_file.WriteFailed as error:
            print("%s: %s" % (name(), error), file=sys.stderr)
        return cli.EXIT_INTERRUPTED
    except whole_file.WriteFailed as error:  # the result file, or the settings file handed over
        sys.stdout.flush()
        print("%s: %s" % (name(), error), file=sys.stderr)
        if options.result is not None and error.path != options.result:
            try:
                write_result(options.result, cli.EXIT_WRITE_FAILED, run, error=str(error))
            except whole_file.WriteFailed as also:
                print("%s: %s" % (name(), also), file=sys.stderr)
        return cli.EXIT_WRITE_FAILED
    finally:
        if run is not None and run.temporary_appdata:
            shutil.rmtree(run.temporary_appdata, ignore_errors=True)


def interrupted(run):
    """What was finished when Ctrl-C came, in one line."""
    done = []
    if run is not None:
        table = run.table()
        if table is not None:
            done.append("%d spin(s) of the table played" % table.spins)
        R = run.Rulvanta
        if run.outcome() is not None:
            done.append("the run had ended (%s) and was stored as run %s" % (run.outcome(), R.last_run_id))
        if R.last_report:
            done.append("the report went to %s" % R.last_report)
        if run.outcome() is None:
            done.append("the run had not ended: nothing was stored or reported")
        try:
            log = run.write_log()
        except Exception:  # the log is a courtesy here; the interrupt is the news
            log = None
        if log:
            done.append("spin log: %s" % log)
    print("%s: interrupted%s" % (name(), "; " + "; ".join(done) if done else ""), file=sys.stderr)


def run_command():
    end_on_sigterm_as_on_ctrl_c()
    # `./play.sh | head`: the run plays to its end, stored and reported, with
    # the lines after the reader's last dropped.
    cli.play_on_when_pipe_closes()
    try:
        code = main()
    except KeyboardInterrupt:  # between the parts main() guards
        print("%s: interrupted" % name(), file=sys.stderr)
        code = cli.EXIT_INTERRUPTED
    cli.quiet_closed_pipe()
    return code


if __name__ == "__main__":
    sys.exit(run_command())
