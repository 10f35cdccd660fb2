"""One live run at the simulated table as play.sh plays it: the checked
options, the table and the statistics window set up from them, the
engine's call, and what the run left (record, plot, stored run, report,
spin log, ledger and balance check)."""
import contextlib
import dataclasses
import os
import sys

from . import addresses, cli, engine_modules, run_settings, spin_log, stop_reason
from .counted import counted
from .balance_check import balance_check, closings_text
from .engine_contract import SPIN_LIMIT, run_record, settings_path, trigger_window
from .money import cents_text, engine_amount
from .settings_file import temporary_appdata

SENDER_VARIABLE = addresses.SENDER_VARIABLE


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
    quiet_engine: bool = False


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


def last_cycle_chips_cents(table):
    """What the chips of the table's last staked window came to, in cents,
    the refused ones included (None when no chip was ever put down)."""
    if table.layout or table.window_refused[0]:
        return table.on_layout_cents() + table.window_refused[1]
    for entry in reversed(table.ledger):
        if entry["staked_cents"] or entry["refused_chips"]:
            return entry["staked_cents"] + entry["refused_cents"]
    return None


def ledger_text(table):
    """The table's ledger in one line: spins, money, and what it refused or left unsettled."""
    text = "%s played, staked %s, paid %s, balance %s" % (
        counted(table.spins, "spin"), cents_text(table.staked_cents), cents_text(table.returned_cents),
        cents_text(table.balance_cents))
    if table.refused_chips:
        text += "; refused %s worth %s that did not fit its balance" % (
            counted(table.refused_chips, "chip"), cents_text(table.refused_chip_cents))
    if table.unclosed_bets:
        text += "; %s" % closings_text(table)
    if table.on_layout_cents():
        text += "; %s in chips still on the table, unsettled" % cents_text(table.on_layout_cents())
    return text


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
        self.spin_limit = None    # the table's SpinLimitReached, when the run ended at the limit
        self.exit_code = None     # once the summary has been printed
        self.console = sys.stdout  # where this command's lines go while the engine's may be dropped

    def say(self, text=""):
        print(text, file=self.console, flush=True)

    def record(self):
        """The RunRecord the run handed over, or None before its end."""
        handed = self.Rulvanta.last_record
        return None if handed is None else run_record(handed)

    def outcome(self):
        """The run's outcome: the engine's, or "Spin Limit" when the table
        ended the run; None before its end."""
        if self.spin_limit is not None:
            return SPIN_LIMIT
        record = self.record()
        return None if record is None else record.result

    # what the run's end asks for ----------------------------------------
    def explain(self, record):
        stake, limit_stake = self.watch.stakes(self.settings)
        self.reason = stop_reason.explain(self.settings, run_record(record).balance, stake, limit_stake)
        return self.reason.text

    def print_end(self):
        """The outcome and the stop reason, once, as soon as the run ends."""
        if self.ended_printed or self.outcome() is None:
            return
        self.ended_printed = True
        self.say()
        self.say("outcome: %s" % self.outcome())
        if self.reason is not None:
            self.say(self.reason.line())
        below = self.below_floor()
        if below is not None:
            self.say(below.line())

    def below_floor(self):
        """A stop_reason.BelowFloor when the engine's final balance is below the loss floor."""
        record = self.record()
        if record is None:
            return None
        balances = self.Rulvanta.saved_series[-1] if self.Rulvanta.saved_series else []
        table = self.table()
        chips = last_cycle_chips_cents(table) if table is not None else None
        return stop_reason.below_floor(self.settings, record.balance,
                                       balances[-2] if len(balances) >= 2 else None,
                                       None if chips is None else chips / 100)

    def on_graph_run(self, graph):
        self.print_end()
        if self.outcome() is not None:
            graph.set_outcome(self.outcome(), self.reason.text if self.reason else None)

    def on_graph_wait(self, graph):
        """The window stays open: what the run left comes first, then how long the window waits."""
        self.summary()
        close_after = self.Live_Graph.close_after
        if close_after is not None:
            self.say("the statistics window is open; it closes in %g s (--close-after), Ctrl-C ends now"
                     % close_after)
        else:
            self.say("the statistics window is open until you close it (--close-after 0); Ctrl-C ends now")

    def file_settings_read(self, values):
        prog, wait, kind = values
        try:
            window = trigger_window(wait)
        except (TypeError, ValueError):
            window = wait
        self.settings = dataclasses.replace(self.settings, type=kind, prog=prog, window=window)
        self.Rulvanta.update_run(self.settings.as_dict())

    # the run --------------------------------------------------------------
    def set_up(self):
        options, settings = self.options, self.settings
        R, G = self.Rulvanta, self.Live_Graph
        data_dir = options.data_dir
        R.configure(**run_settings.table_settings(settings, R.settings()["max_bets"], data_dir=data_dir,
                                                  verbose=not options.quiet_table), console=self.console)
        R.begin_run(settings.as_dict(), explain=self.explain)
        self.Percentages.seed(settings.seed)
        G.output_dir = os.path.join(data_dir, "plots")
        G.close_after = options.close_after if options.close_after > 0 else None
        G.last_svg_path = None
        start, goal, max_loss = stop_reason.engine_amounts(settings)
        G.levels = {"goal": start + goal, "loss floor": start - max_loss}
        G.currency = settings.currency
        G.on_run = self.on_graph_run
        G.on_wait = self.on_graph_wait
        if options.from_addr:
            os.environ[SENDER_VARIABLE] = options.from_addr
        size, screen_problem = engine_modules.check_screen(self.Quorvex)
        if screen_problem:
            print("%s: no display (%s); the focus clicks go to a stand-in screen of %dx%d"
                  % (cli.command_name(cli.PLAY), screen_problem, size[0], size[1]))

    def play(self):
        options, settings = self.options, self.settings
        number = run_settings.settings_list(settings)
        appdata = options.appdata
        if options.settings_file:
            appdata = self.temporary_appdata = temporary_appdata(settings)
        if appdata is not None:
            os.environ["APPDATA"] = appdata
            self.settings_file = settings_path(appdata)
            number = 0
        if appdata is not None and os.path.getsize(self.settings_file) == 0:
            print("%s: waiting for the settings in %s (the engine reads it until they are "
                  "written; Ctrl-C ends)" % (cli.command_name(cli.PLAY), self.settings_file), flush=True)
        else:
            print("%s: %s, %s, window %d, base unit %s, balance %s, goal %s, loss limit %s, seed %d, "
                  "at %s / %s%s" % (cli.command_name(cli.PLAY), settings.type, settings.prog, settings.window, engine_amount(settings.base_unit),
                                    engine_amount(settings.balance), engine_amount(settings.goal), engine_amount(settings.max_loss),
                                    settings.seed, settings.casino, settings.table,
                                    ", from %s" % self.settings_file if appdata else ""), flush=True)
        engine_console = engine_modules.NullSink() if options.quiet_engine else self.console
        try:
            with self.watch, SettingsWatch(self.Quorvex, self.file_settings_read), \
                    contextlib.redirect_stdout(engine_console):
                self.Quorvex.Quorvex_Strategy(*run_settings.strategy_arguments(
                    settings, number, options.to_addr, options.live_stats))
        except self.Rulvanta.SpinLimitReached as reached:
            self.end_at_spin_limit(reached)

    def end_at_spin_limit(self, reached):
        """The table ended the run before the engine did: it is stored as
        "Spin Limit" with its reason; the engine handed no record or report."""
        self.spin_limit = reached
        table = self.table()
        self.reason = stop_reason.spin_limit(self.settings, reached.spins, table.balance_cents / 100)
        self.Rulvanta.end_run(SPIN_LIMIT, self.reason.text)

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
        """Prints what the run left, once; returns the exit code it earns."""
        if self.exit_code is None:
            with contextlib.redirect_stdout(self.console):
                self.exit_code = self._summary()
        return self.exit_code

    def _summary(self):
        R, options = self.Rulvanta, self.options
        self.print_end()
        record = R.last_record
        table = self.table()
        if record is None and self.spin_limit is not None:
            print("record: none from the engine (it hands its record over at its end, which the run did not "
                  "reach); the stored run holds the outcome %s, the stop reason, the table's balance and its "
                  "spins" % SPIN_LIMIT)
        else:
            print("record: %s" % (record,))
        if options.live_stats and self.spin_limit is not None:
            print("plot: none (the engine draws it at its end, which the run did not reach)")
        elif options.live_stats:
            print("plot: %s" % (self.Live_Graph.last_svg_path or "(not written)"))
        else:
            print("plot: none (live stats off)")
        print("stored run: %s, run %s (table runs: the settings, the outcome, the stop reason and "
              "the record; history: the record; balance_series: spins, balances)"
              % (R.database_path(), R.last_run_id))
        print("report: %s" % (R.last_report or ("(not sent: the engine sends it at its end)" if self.spin_limit
                                                 else "(not sent)")))
        if self.settings_file:
            print("settings file: %s, %d bytes after the run%s"
                  % (self.settings_file, os.path.getsize(self.settings_file),
                     " (a temporary folder's, removed now)" if self.temporary_appdata else ""))
        log = self.write_log()
        if log:
            print("spin log: %s" % log)
        print("table ledger: %s" % ledger_text(table))
        if self.spin_limit is not None:
            print("balance check: none; the engine handed no final balance, the money left at the table is %s"
                  % cents_text(table.balance_cents))
            return cli.EXIT_OK
        if not record:
            print("balance check: no record to compare")
            return cli.EXIT_DISAGREE
        agrees, explained, text = balance_check(run_record(record).balance, table)
        print("balance check: %s" % text)
        return cli.EXIT_OK if explained else cli.EXIT_DISAGREE
