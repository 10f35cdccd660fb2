"""Plays one live run of the Quorvex strategy at the simulated table.

The engine's console lines and the table's own line for every spin appear
as the run goes; at the end come the outcome, the run's record, where the
plot, the stored history and the report went, and whether the engine's
balance agrees with what the table's ledger took and paid.

    tools/play.py [--type DC|Sections] [--prog NAME] [--window N] ...

Run with --help for every flag.
"""
import argparse
import json
import os
import sys
import tempfile
import traceback
import types

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

PROGRESSIONS = ("Fibonacci", "Scaled Progression A", "Scaled Progression B", "Scaled Progression C")
STAND_IN_SCREEN = (1920, 1080)


def parse_args(argv):
    p = argparse.ArgumentParser(
        prog="play.sh", description="Play one live run of Quorvex at a simulated roulette table.")
    p.add_argument("--type", default="DC",
                   help='strategy type: "DC" plays dozens and columns, "Sections" (any other '
                        'value) the wheel sections (default DC)')
    p.add_argument("--prog", default="Fibonacci", choices=PROGRESSIONS,
                   help="stake progression (default Fibonacci)")
    p.add_argument("--window", type=int, default=6, metavar="N",
                   help="spins a group must be absent before it is staked (default 6)")
    p.add_argument("--base-unit", type=float, default=1.0, metavar="MONEY",
                   help="money value of one stake unit (default 1)")
    p.add_argument("--balance", type=float, default=100.0, metavar="MONEY",
                   help="starting balance, of the run and of the table (default 100)")
    p.add_argument("--goal", type=float, default=10.0, metavar="MONEY",
                   help="gain at which the run is won (default 10)")
    p.add_argument("--max-loss", type=float, default=50.0, metavar="MONEY",
                   help="loss the run may not exceed (default 50)")
    p.add_argument("--seed", type=int, default=7, help="seed of the table's wheel (default 7)")
    stats = p.add_mutually_exclusive_group()
    stats.add_argument("--live-stats", dest="live_stats", action="store_true", default=True,
                       help="show and feed the statistics window (default)")
    stats.add_argument("--no-live-stats", dest="live_stats", action="store_false",
                       help="no statistics window and no plot file")
    p.add_argument("--close-after", type=float, default=15.0, metavar="SECONDS",
                   help="close the statistics window by itself this long after the run ends, "
                        "so that an unattended run ends (default 15; 0 keeps it open until "
                        "you close it)")
    p.add_argument("--settings-file", action="store_true",
                   help="hand the settings over in form_data.txt (in a temporary APPDATA) "
                        "instead of in the call")
    p.add_argument("--casino", default="Simulated Casino")
    p.add_argument("--table", default="Table 1")
    p.add_argument("--currency", default="EUR")
    p.add_argument("--to", dest="to_addr", default="player@example.com",
                   help="address that receives the report")
    p.add_argument("--from", dest="from_addr", default=None, metavar="ADDR",
                   help="sender address of the report (sets QUORVEX_SENDER_ADDRESS for the run; "
                        "default: that variable's value, else the engine's own address)")
    p.add_argument("--chips", default=None, metavar="LIST",
                   help="the table's chip values, comma-separated (default 0.1,0.5,1,2,5,10,25,100,500)")
    p.add_argument("--max-dozen", type=float, default=None, metavar="MONEY",
                   help="the table's maximum stake on a dozen (default 1000)")
    p.add_argument("--gate-miss", type=float, default=0.0, metavar="P",
                   help="chance that a betting window refuses stakes (default 0)")
    p.add_argument("--close-miss", type=float, default=0.0, metavar="P",
                   help="chance that the betting time fails to close (default 0)")
    p.add_argument("--light-polls", type=int, default=0, metavar="N",
                   help="how many is_light polls answer true at start-up (default 0; any true "
                        "poll makes the engine wait 7 seconds)")
    p.add_argument("--data-dir", default=os.path.join(ROOT, "build", "play"),
                   help="folder of the history database, the outbox and the plots "
                        "(default build/play)")
    p.add_argument("--module-dir", default=os.environ.get("QV_MODULE_DIR") or
                   os.path.join(ROOT, "build", "python"),
                   help="folder of the built Quorvex module (default build/python)")
    p.add_argument("--quiet-table", action="store_true", help="no line from the table per spin")
    return p.parse_args(argv)


def money(value):
    """A flag's money value as the engine expects it: whole numbers stay whole."""
    return int(value) if float(value).is_integer() else value


def cents_text(cents):
    sign = "-" if cents < 0 else ""
    return "%s%d.%02d" % (sign, abs(cents) // 100, abs(cents) % 100)


def load_modules(args):
    host = os.path.join(ROOT, "host")
    for path in (args.module_dir, host):
        if path in sys.path:
            sys.path.remove(path)
    sys.path.insert(0, args.module_dir)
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


def write_settings_file(args):
    appdata = tempfile.mkdtemp(prefix="quorvex-appdata-")
    folder = os.path.join(appdata, "Brisklot_Roulette")
    os.makedirs(folder)
    path = os.path.join(folder, "form_data.txt")
    with open(path, "w", encoding="utf-8") as out:
        json.dump({"Quorvex_prog": args.prog, "wait": str(args.window), "Quorvex_type": args.type},
                  out)
    os.environ["APPDATA"] = appdata
    return path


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


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    for name, value in (("--gate-miss", args.gate_miss), ("--close-miss", args.close_miss)):
        if not 0.0 <= value < 1.0:
            sys.exit("play: %s takes a chance from 0 up to (not including) 1" % name)
    try:
        Rulvanta, Live_Graph, Percentages, Quorvex = load_modules(args)
    except ImportError as error:
        sys.exit("play: cannot load the modules (%s); build first: tools/setup.sh build" % error)

    data_dir = os.path.abspath(args.data_dir)
    max_bets = list(Rulvanta.settings()["max_bets"])
    if args.max_dozen is not None:
        max_bets[5] = money(args.max_dozen)
    table_settings = dict(seed=args.seed, balance=money(args.balance), data_dir=data_dir,
                          max_bets=max_bets, gate_miss=args.gate_miss, close_miss=args.close_miss,
                          light_polls=args.light_polls, verbose=not args.quiet_table)
    if args.chips:
        table_settings["chips"] = [money(float(c)) for c in args.chips.split(",") if c.strip()]
    Rulvanta.configure(**table_settings)
    Percentages.seed(args.seed)
    Live_Graph.output_dir = os.path.join(data_dir, "plots")
    Live_Graph.close_after = args.close_after if args.close_after and args.close_after > 0 else None
    Live_Graph.last_svg_path = None

    if args.from_addr:
        os.environ["QUORVEX_SENDER_ADDRESS"] = args.from_addr

    size, screen_problem = check_screen(Quorvex)
    if screen_problem:
        print("play: no display (%s); the focus clicks go to a stand-in screen of %dx%d"
              % (screen_problem, size[0], size[1]))

    settings_path = None
    if args.settings_file:
        settings_path = write_settings_file(args)
        number = 0
    else:
        number = [args.prog, args.window, args.type]
    print("play: %s, %s, window %d, base unit %s, balance %s, goal %s, loss limit %s, seed %d, at %s / %s"
          % (args.type, args.prog, args.window, money(args.base_unit), money(args.balance),
             money(args.goal), money(args.max_loss), args.seed, args.casino, args.table), flush=True)

    try:
        Quorvex.Quorvex_Strategy(args.casino, args.table, args.currency, money(args.base_unit),
                                 money(args.balance), money(args.goal), money(args.max_loss), number,
                                 args.to_addr, "simulated", args.live_stats)
    except Exception:
        sys.stdout.flush()
        traceback.print_exc()
        print("play: the run ended with an error; nothing was reported", file=sys.stderr)
        return 2

    record = Rulvanta.last_record
    table = Rulvanta.get_table(args.casino, args.table)
    print()
    print("outcome: %s" % (record[7] if record else "(no record)"))
    print("record: %s" % (record,))
    if args.live_stats:
        print("plot: %s" % (Live_Graph.last_svg_path or "(not written)"))
    else:
        print("plot: none (live stats off)")
    print("stored history: %s (table history: the record; table balance_series: spins, balances)"
          % Rulvanta.database_path())
    print("report: %s" % (Rulvanta.last_report or "(not sent)"))
    if settings_path:
        print("settings file: %s, %d bytes after the run" % (settings_path, os.path.getsize(settings_path)))
    print("table ledger: %d spins played, staked %s, paid %s, balance %s"
          % (table.spins, cents_text(table.staked_cents), cents_text(table.returned_cents),
             cents_text(table.balance_cents)))
    if not record:
        print("balance check: no record to compare")
        return 1
    agrees, explained, text = balance_check(record[6], table)
    print("balance check: %s" % text)
    return 0 if explained else 1


if __name__ == "__main__":
    sys.exit(main())
