"""Serves Rulvanta's sample page with the strategy installed, and plays the
runs that its Start button asks for at the simulated table.

    python3.12 -m quorvex_tools.serve_page [--port N] [--page-dir DIR] [--appdata DIR]
                                   [--data-dir DIR] [--seed N] [--module-dir DIR]

At start the sample page (host/page) is copied into a folder beside a copy
of the built installer, and the installer is imported there, as Rulvanta
does at each start. The page is served on 127.0.0.1 only, until Ctrl-C.
Start hands the form's values over: they are checked, stored as Rulvanta
stores them (one JSON object keyed by the form's field names, in
APPDATA/Brisklot_Roulette/form_data.txt), and the run is played at the
simulated table by quorvex_tools.play, the engine reading its strategy
settings from that file. The outcome, why the run stopped and the settings
it was played with go back to the page, with the run's number; the page
can then start another run. One run plays at a time: a Start while one
plays is turned away. Values that no run can be played with are refused
with a message on the page.
"""
from .command_start import end_on_sigterm_as_on_ctrl_c, started

started(__name__)  # first: a Ctrl-C while the rest is imported ends in one line

import os
import signal
import sys

from . import addresses, cli, engine_contract, module_paths, run_settings
from .cli import Parser, UsageError, refuse
from .page_server.install import installer_library
from .page_server.options import DEFAULT_PORT, HOST, PROG, ServerOptions
from .page_server.serve import serve_in_folder

EXIT_CODES = ("Exit codes: 2 bad usage, 3 the install failed, 130 stopped by Ctrl-C or SIGTERM (the server's "
              "end; a run that plays ends with it). "
              "A Start whose settings file or result file cannot be written (no space left, no permission, "
              "its folder gone) is not played: one line on the console and on the page names the file and why, "
              "and the server goes on; a run that cannot write its own files ends with play's exit code %d."
              % cli.EXIT_WRITE_FAILED)


def parse_port(text, flag="--port"):
    accepts = "a whole number from 0 to 65535 (0: any free port)"
    try:
        port = int(str(text).strip(), 10)
    except ValueError:
        raise UsageError(flag, accepts, text) from None
    if not 0 <= port <= 65535:
        raise UsageError(flag, accepts, text)
    return port


def parse_args(argv):
    p = Parser(prog=PROG, description=__doc__.split("\n\n")[0].replace("\n", " "), epilog=EXIT_CODES)
    p.add_argument("--port", default=str(DEFAULT_PORT), metavar="N",
                   help="port on %s, 0 for any free one (default %d)" % (HOST, DEFAULT_PORT))
    p.add_argument("--page-dir", default=None, metavar="DIR",
                   help="folder to install the page into and serve from (the sample page is copied "
                        "there when it holds none; default: a temporary folder, removed at the end)")
    p.add_argument("--data-dir", default=os.path.join(module_paths.BUILD_DIR, "play"), metavar="DIR",
                   help="folder of the history database, the outbox and the plots (default build/play)")
    p.add_argument("--appdata", default=None, metavar="DIR",
                   help="the application-data folder of the settings file "
                        "DIR/Brisklot_Roulette/form_data.txt (default DATA_DIR/appdata)")
    p.add_argument("--seed", default=str(run_settings.DEFAULTS.seed), metavar="N",
                   help="seed of the table's wheel for the first run; each later run takes the next "
                        "one (default %d)" % run_settings.DEFAULTS.seed)
    p.add_argument("--max-spins", default=str(run_settings.DEFAULTS.max_spins), metavar="N",
                   help="table spins after which a run is ended as \"%s\" (default %d)"
                        % (engine_contract.SPIN_LIMIT, run_settings.DEFAULTS.max_spins))
    module_paths.add_module_dir_flag(p, "the built Quorvex and Add_strategy_Quorvex modules")
    p.add_argument("--traceback", action="store_true", help="show the whole traceback of an unexpected error")
    args = p.parse_args(argv)
    if sys.version_info[:2] != module_paths.ENGINE_PYTHON:
        refuse(PROG, "runs under Python 3.12, the interpreter the modules are built for (this is %d.%d): "
               "run it with %s" % (sys.version_info[:2] + (module_paths.LAUNCHER,)))
    try:
        port = parse_port(args.port)
        seed = run_settings.parse_seed(args.seed)
        max_spins = run_settings.parse_max_spins(args.max_spins)
        addresses.sender_from_environment()  # every run would be refused with it
    except UsageError as error:
        refuse(PROG, str(error))
    module_dir = os.path.abspath(module_paths.module_dir_of(args))
    if not os.path.isdir(module_dir) or installer_library(module_dir) is None or not any(
            name.startswith("Quorvex.") for name in os.listdir(module_dir)):
        refuse(PROG, "--module-dir takes the folder of the built Quorvex and Add_strategy_Quorvex "
                     "modules (%s), not %r" % (module_paths.NOT_BUILT_HINT, module_dir))
    data_dir = os.path.abspath(args.data_dir)
    appdata = os.path.abspath(args.appdata or os.path.join(data_dir, "appdata"))
    page_dir = os.path.abspath(args.page_dir) if args.page_dir is not None else None
    for flag, folder in (("--data-dir", data_dir), ("--appdata", appdata), ("--page-dir", page_dir)):
        if folder is None:
            continue
        try:
            os.makedirs(folder, exist_ok=True)
        except OSError as error:
            refuse(PROG, "%s takes a folder that can be made and written, not %r (%s)"
                   % (flag, folder, error.strerror or error))
    return ServerOptions(port=port, page_dir=page_dir, module_dir=module_dir, data_dir=data_dir,
                         appdata=appdata, seed=seed, max_spins=max_spins, traceback=args.traceback)


def main(argv=None):
    # Ctrl-C ends the server even when it was started where SIGINT is
    # ignored (a background job of a script); the run's process, started
    # from here, then takes it too.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    end_on_sigterm_as_on_ctrl_c()  # a run that plays is ended, the temporary page folder removed
    options = parse_args(sys.argv[1:] if argv is None else argv)
    try:
        return serve_in_folder(options)
    except UsageError as error:
        refuse(PROG, str(error))


if __name__ == "__main__":
    sys.exit(main())
