"""Plays one live run of the Quorvex strategy at the simulated table.

The engine's console lines and the table's own line for every spin appear
as the run goes. As soon as the run ends come the outcome and the line
`stopped: ...` naming the run condition that ended it, with its figures;
then the run's record, where the plot, the stored run and the report went,
and whether the engine's balance agrees with what the table's ledger took
and paid.

    tools/play.py [--type DC|Sections] [--prog NAME] [--window N] ...

Every flag is checked before anything runs. Run with --help for every flag
and the exit codes.
"""
import argparse
import dataclasses
import json
import math
import os
import shutil
import sys
import tempfile
import traceback
import types

TOOLS_DIR = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(TOOLS_DIR)
if TOOLS_DIR not in sys.path:
    sys.path.insert(0, TOOLS_DIR)

import addresses  # noqa: E402
import cli  # noqa: E402
import run_settings  # noqa: E402
import spin_log  # noqa: E402
import stop_reason  # noqa: E402
from run_settings import SETTINGS_FILE, SETTINGS_FOLDER, cents_text, money, settings_path  # noqa: E402

STAND_IN_SCREEN = (1920, 1080)
SENDER_VARIABLE = addresses.SENDER_VARIABLE

EXIT_CODES = """\
exit codes:
  0    the run ended, and the engine's balance agrees with the table's ledger
       or parts from it by design (refused windows, missed closings)
  1    the run ended, and the balances disagree
  2    bad usage: a flag was refused before anything ran (one line on stderr)
  3    the run ended with an error (one line with its type and text, and
       where the report went if it was sent; --traceback shows it whole)
  130  interrupted (Ctrl-C), at any moment of the run
"""


# ------------------------------------------------------------------ flags

def parser():
    p = cli.Parser(prog="play.sh", description="Play one live run of Quorvex at a simulated "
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
                        "so that an unattended run ends; at least 0 (default 15; 0 keeps it "
                        "open until you close it)")
    p.add_argument("--settings-file", action="store_true",
                   help="hand the settings over in form_data.txt (in a temporary APPDATA, removed "
                        "at the end) instead of in the call")
    p.add_argument("--appdata", default=None, metavar="DIR",
                   help="play the settings that DIR/Brisklot_Roulette/form_data.txt holds, as "
                        "Rulvanta hands them over: the engine reads that file (APPDATA is DIR "
                        "for the run) and empties it; an empty file is waited for")
    p.add_argument("--to", dest="to_addr", default=None, metavar="ADDR",
                   help="address that receives the report (default player@example.com)")
    p.add_argument("--from", dest="from_addr", default=None, metavar="ADDR",
                   help="sender address of the report (sets %s for the run; default: that "
                        "variable's value, checked as this flag is, else the engine's own address)"
                        % SENDER_VARIABLE)
    p.add_argument("--log", default=None, metavar="FILE.csv",
                   help="write one line per spin of the table: " + ", ".join(spin_log.COLUMNS))
    p.add_argument("--result", default=None, metavar="FILE",
                   help="write the run's result as a JSON object: exit, outcome, stopped, "
                        "settings, record, error")
    p.add_argument("--data-dir", default=os.path.join(ROOT, "build", "play"), metavar="DIR",
                   help="folder of the run database, the outbox and the plots (default build/play)")
    p.add_argument("--module-dir", default=os.environ.get("QV_MODULE_DIR") or
                   os.path.join(ROOT, "build", "python"), metavar="DIR",
                   help="folder of the built Quorvex module (default build/python)")
    p.add_argument("--quiet-table", action="store_true", help="no line from the table per spin")
    p.add_argument("--traceback", action="store_true",
                   help="show an error of the run with its whole traceback")
    p.add_argument("--check-only", action="store_true", help=argparse.SUPPRESS)
    return p


def parse_seconds(text, flag):
    return run_settings.parse_number(text, flag, "a number of seconds of at least 0", float,
                                     lambda value: math.isfinite(value) and value >= 0)


def engine_window(wait):
    """The trigger window the engine makes of a settings file's "wait" value."""
    if wait == False or wait == " " or wait == "" or wait is None:  # noqa: E712  (the engine's tests)
        return 0
    return int(wait)


def read_settings_file(path, flag="--appdata"):
    """(type, prog, window) of a settings file, checked as the flags are; None
    when the file is empty (the engine waits for it)."""
    where = "a folder whose %s/%s " % (SETTINGS_FOLDER, SETTINGS_FILE)
    if not os.path.isfile(path):
        raise cli.UsageError(flag, where + "exists", os.path.dirname(os.path.dirname(path)))
    if os.path.getsize(path) == 0:
        return None
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except (ValueError, UnicodeDecodeError) as error:
        raise cli.UsageError(flag, where + "holds one JSON object (%s)" % error) from None
    if not isinstance(data, dict):
        raise cli.UsageError(flag, where + "holds one JSON object, not %s" % type(data).__name__)
    kind = data.get("Quorvex_type")
    if kind not in run_settings.TYPES:
        raise cli.UsageError(flag, where + 'maps "Quorvex_type" to "DC" or "Sections" exactly '
                             "(any other value plays the wheel sections)", kind)
    prog = data.get("Quorvex_prog")
    if prog not in run_settings.PROGRESSIONS:
        raise cli.UsageError(flag, where + 'maps "Quorvex_prog" to ' + run_settings.PROG_ACCEPTS, prog)
    try:
        window = engine_window(data.get("wait"))
    except (TypeError, ValueError):
        window = None
    if window is None or not 1 <= window <= run_settings.DISPLAY_LENGTH:
        raise cli.UsageError(flag, where + 'maps "wait" to ' + run_settings.WINDOW_ACCEPTS, data.get("wait"))
    return kind, prog, window


@dataclasses.dataclass
class Options:
    settings: run_settings.RunSettings
    to_addr: str
    from_addr: str
    close_after: float
    appdata: str        # the folder whose settings file the engine reads, or None
    log: str
    result: str
    data_dir: str
    quiet_table: bool
    settings_file: bool
    live_stats: bool


def check_args(args):
    """Options of checked flags; raises cli.UsageError naming the first refused flag."""
    settings = run_settings.from_args(args)
    close_after = parse_seconds(args.close_after, "--close-after") if args.close_after is not None else 15.0
    to_addr = addresses.parse_address(args.to_addr, "--to") if args.to_addr is not None \
        else "player@example.com"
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
                   data_dir, args.quiet_table, args.settings_file, args.live_stats)


def flag_value(argv, flag):
    """The value of `flag` in raw arguments, for a refusal that comes before parsing ends."""
    for i, arg in enumerate(argv):
        if arg == flag and i + 1 < len(argv):
            return argv[i + 1]
        if arg.startswith(flag + "="):
            return arg[len(flag) + 1:]
    return None


# ------------------------------------------------------------------ the run

def load_modules(module_dir):
    host = os.path.join(ROOT, "host")
    for path in (module_dir, host):
        while path in sys.path:
            sys.path.remove(path)
    sys.path.insert(0, module_dir)
    sys.path.insert(0, host)
    import Rulvanta
    import Live_Graph
    import Percentages
    import Quorvex
    return Rulvanta, Live_Graph, Percentages, Quorvex


def check_screen(quorvex):
    """The engine clicks at the screen's centre; without a display it gets a
    stand-in screen of the usual size."""
    try:
        size = tuple(quorvex.screen.size())
        return size, None
    except Exception as error:  # no display to measure
        quorvex.screen = types.SimpleNamespace(size=lambda: STAND_IN_SCREEN)
        return STAND_IN_SCREEN, str(error)


def write_settings_file(settings):
    """A temporary APPDATA whose settings file holds `settings` as Rulvanta writes them."""
    appdata = tempfile.mkdtemp(prefix="quorvex-appdata-")
    os.makedirs(os.path.join(appdata, SETTINGS_FOLDER))
    with open(settings_path(appdata), "w", encoding="utf-8") as out:
        json.dump({"Quorvex_prog": settings.prog, "wait": str(settings.window),
                   "Quorvex_type": settings.type}, out)
    return appdata


def balance_check(engine_balance, table):
    """Says whether the engine's balance and the table's ledger agree, and
    why when they part ways by design. Returns (agrees, explained, text)."""
    engine_cents = round(engine_balance * 100)
    table_cents = table.balance_cents
    on_layout = table.on_layout_cents()
    if engine_cents == table_cents:
        return True, True, ("the engine's final balance %s agrees with the table's ledger (%s)"
                            % (cents_text(engine_cents), cents_text(table_cents)))
    reasons = []
    if table.refused_gates:
        reasons.append("the table refused stakes %d time(s) (can_I_bet false): the engine deducts "
                       "the cycle's stake even when its gate was false and nothing was placed"
                       % table.refused_gates)
    if table.missed_closings:
        reasons.append("the betting time failed to close %d time(s) (bet_time_closed false): the "
                       "engine keeps the stake deducted and leaves that spin unsettled while the "
                       "chips stay on the table" % table.missed_closings)
    if on_layout:
        reasons.append("%s in chips is still on the table, unsettled" % cents_text(on_layout))
    text = ("the engine's final balance %s and the table's ledger %s differ by %s"
            % (cents_text(engine_cents), cents_text(table_cents), cents_text(engine_cents - table_cents)))
    if table.refused_gates or table.missed_closings:
        return False, True, text + ", by design: " + "; ".join(reasons)
    return False, False, text + ": the engine and the table DISAGREE"


class SettingsWatch:
    """Notes the settings the engine takes from the settings file (its
    process_data, looked up in its module at each use, as the stake
    operations are)."""

    def __init__(self, quorvex, on_read):
        self.quorvex, self.on_read, self.own = quorvex, on_read, None

    def __enter__(self):
        self.own = own = self.quorvex.process_data

        def process_data(data):
            values = own(data)
            self.on_read(values)
            return values
        process_data.__wrapped__ = own
        self.quorvex.process_data = process_data
        return self

    def __exit__(self, *exc):
        self.quorvex.process_data = self.own
        return False


class Run:
    """One run: the modules, the settings as played and what the run left."""

    def __init__(self, options, modules):
        self.options = options
        self.settings = options.settings
        self.Rulvanta, self.Live_Graph, self.Percentages, self.Quorvex = modules
        self.watch = stop_reason.StakeWatch(self.Quorvex)
        self.reason = None
        self.ended_printed = False
        self.settings_file = None
        self.temporary_appdata = None  # made for --settings-file, removed when the command ends

    # what the run's end asks for ----------------------------------------
    def explain(self, record):
        stake, limit_stake = self.watch.stakes(self.settings)
        self.reason = stop_reason.explain(self.settings, record[6], stake, limit_stake)
        return self.reason.text

    def print_end(self):
        """The outcome and the stop reason, once, as soon as the run ends."""
        if self.ended_printed or self.Rulvanta.last_record is None:
            return
        self.ended_printed = True
        print()
        print("outcome: %s" % self.Rulvanta.last_record[7])
        if self.reason is not None:
            print(self.reason.line())
        sys.stdout.flush()

    def on_graph_run(self, graph):
        self.print_end()
        record = self.Rulvanta.last_record
        if record is not None:
            graph.set_outcome(record[7], self.reason.text if self.reason else None)

    def file_settings_read(self, values):
        prog, wait, kind = values
        try:
            window = engine_window(wait)
        except (TypeError, ValueError):
            window = wait
        self.settings = dataclasses.replace(self.settings, type=kind, prog=prog, window=window)
        self.Rulvanta.update_run(self.settings.as_dict())

    # the run --------------------------------------------------------------
    def set_up(self):
        options, settings = self.options, self.settings
        R, G = self.Rulvanta, self.Live_Graph
        data_dir = options.data_dir
        R.configure(**run_settings.table_settings(settings, data_dir=data_dir,
                                                  verbose=not options.quiet_table))
        R.begin_run(settings.as_dict(), explain=self.explain)
        self.Percentages.seed(settings.seed)
        G.output_dir = os.path.join(data_dir, "plots")
        G.close_after = options.close_after if options.close_after > 0 else None
        G.last_svg_path = None
        start, goal, max_loss = stop_reason.engine_amounts(settings)
        G.levels = {"goal": start + goal, "loss floor": start - max_loss}
        G.currency = settings.currency
        G.on_run = self.on_graph_run
        if options.from_addr:
            os.environ[SENDER_VARIABLE] = options.from_addr
        size, screen_problem = check_screen(self.Quorvex)
        if screen_problem:
            print("play: no display (%s); the focus clicks go to a stand-in screen of %dx%d"
                  % (screen_problem, size[0], size[1]))

    def play(self):
        options, settings = self.options, self.settings
        number = run_settings.settings_list(settings)
        appdata = options.appdata
        if options.settings_file:
            appdata = self.temporary_appdata = write_settings_file(settings)
        if appdata is not None:
            os.environ["APPDATA"] = appdata
            self.settings_file = settings_path(appdata)
            number = 0
        if appdata is not None and os.path.getsize(self.settings_file) == 0:
            print("play: waiting for the settings in %s (the engine reads it until they are "
                  "written; Ctrl-C ends)" % self.settings_file, flush=True)
        else:
            print("play: %s, %s, window %d, base unit %s, balance %s, goal %s, loss limit %s, seed %d, "
                  "at %s / %s%s" % (settings.type, settings.prog, settings.window, money(settings.base_unit),
                                    money(settings.balance), money(settings.goal), money(settings.max_loss),
                                    settings.seed, settings.casino, settings.table,
                                    ", from %s" % self.settings_file if appdata else ""), flush=True)
        with self.watch, SettingsWatch(self.Quorvex, self.file_settings_read):
            self.Quorvex.Quorvex_Strategy(*run_settings.strategy_arguments(
                settings, number, options.to_addr, options.live_stats))

    def table(self):
        return self.Rulvanta.tables().get((self.settings.casino, self.settings.table))

    def write_log(self):
        table = self.table()
        if self.options.log is None or table is None:
            return None
        series = self.Rulvanta.saved_series
        spin_log.write(self.options.log, spin_log.rows(self.settings.seed, table, series))
        return self.options.log

    def summary(self):
        """Prints what the run left; returns the exit code it earns."""
        R, options = self.Rulvanta, self.options
        self.print_end()
        record = R.last_record
        table = self.table()
        print("record: %s" % (record,))
        if options.live_stats:
            print("plot: %s" % (self.Live_Graph.last_svg_path or "(not written)"))
        else:
            print("plot: none (live stats off)")
        print("stored run: %s, run %s (table runs: the settings, the outcome, the stop reason and "
              "the record; history: the record; balance_series: spins, balances)"
              % (R.database_path(), R.last_run_id))
        print("report: %s" % (R.last_report or "(not sent)"))
        if self.settings_file:
            print("settings file: %s, %d bytes after the run%s"
                  % (self.settings_file, os.path.getsize(self.settings_file),
                     " (a temporary folder's, removed now)" if self.temporary_appdata else ""))
        log = self.write_log()
        if log:
            print("spin log: %s" % log)
        print("table ledger: %d spins played, staked %s, paid %s, balance %s"
              % (table.spins, cents_text(table.staked_cents), cents_text(table.returned_cents),
                 cents_text(table.balance_cents)))
        if not record:
            print("balance check: no record to compare")
            return cli.EXIT_DISAGREE
        agrees, explained, text = balance_check(record[6], table)
        print("balance check: %s" % text)
        return cli.EXIT_OK if explained else cli.EXIT_DISAGREE


def write_refusal(path, error):
    """The result file of a refused command, where one can be written: the
    refusal on stderr is what counts."""
    path = os.path.abspath(path)
    if os.path.isdir(path) or not os.path.isdir(os.path.dirname(path)):
        return
    try:
        write_result(path, cli.EXIT_USAGE, error=error)
    except OSError:
        pass


def write_result(path, code, run=None, error=None, settings=None):
    if path is None:
        return
    R = run.Rulvanta if run else None
    record = R.last_record if R else None
    played = run.settings if run else settings
    result = {
        "exit": code,
        "outcome": record[7] if record else None,
        "stopped": run.reason.text if run and run.reason and record else None,
        "settings": played.as_dict() if played else None,
        "record": record,
        "error": error,
        "run_id": R.last_run_id if R else None,
        "report": R.last_report if R else None,
    }
    with open(path, "w", encoding="utf-8") as out:
        json.dump(result, out, default=str)
        out.write("\n")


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
        cli.refuse("play.sh", str(error))
    if args.check_only:
        return cli.EXIT_OK

    run = None
    try:
        try:
            modules = load_modules(args.module_dir)
        except ImportError as error:
            text = "cannot load the modules (%s); build first: ./play.sh builds them" % error
            print("play: " + text, file=sys.stderr)
            write_result(options.result, cli.EXIT_RUN_ERROR, error=text, settings=options.settings)
            return cli.EXIT_RUN_ERROR
        run = Run(options, modules)
        run.set_up()
        try:
            run.play()
            code = run.summary()  # it writes the spin log, which can fail too
        except Exception as error:
            sys.stdout.flush()
            if args.traceback:
                traceback.print_exc()
            text = "%s: %s" % (type(error).__name__, error)
            told = "the report went to %s" % run.Rulvanta.last_report if run.Rulvanta.last_report \
                else "nothing was reported"
            print("play: the run ended with an error: %s; %s" % (text, told), file=sys.stderr)
            write_result(options.result, cli.EXIT_RUN_ERROR, run, error=text)
            return cli.EXIT_RUN_ERROR
        write_result(options.result, code, run)
        return code
    except KeyboardInterrupt:
        sys.stdout.flush()
        interrupted(run)
        write_result(options.result, cli.EXIT_INTERRUPTED, run, error="interrupted")
        return cli.EXIT_INTERRUPTED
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
        if R.last_record is not None:
            done.append("the run had ended (%s) and was stored as run %s" % (R.last_record[7], R.last_run_id))
        if R.last_report:
            done.append("the report went to %s" % R.last_report)
        if R.last_record is None:
            done.append("the run had not ended: nothing was stored or reported")
        try:
            log = run.write_log()
        except Exception:  # the log is a courtesy here; the interrupt is the news
            log = None
        if log:
            done.append("spin log: %s" % log)
    print("play: interrupted%s" % ("; " + "; ".join(done) if done else ""), file=sys.stderr)


if __name__ == "__main__":
    # `./play.sh | head`: the run plays to its end, stored and reported, with
    # the lines after the reader's last dropped.
    cli.play_on_when_pipe_closes()
    try:
        code = main()
    except KeyboardInterrupt:  # between the parts main() guards
        print("play: interrupted", file=sys.stderr)
        code = cli.EXIT_INTERRUPTED
    cli.quiet_closed_pipe()
    sys.exit(code)
