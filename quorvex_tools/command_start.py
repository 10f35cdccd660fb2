"""What a command does first when it is run (`python -m quorvex_tools.NAME`):
a Ctrl-C while its modules are still being imported ends it as Ctrl-C does
later, in one line and exit 130 with no traceback. A command module calls
`started(__name__)` before its other imports; imported as a library, it
changes nothing.

The scripts (play.sh, lab.sh, tools/python) start the command with SIGINT
blocked, so that a Ctrl-C during the interpreter's own start waits:
`started` lets it in once the line and the exit code are in place."""
import os
import sys

_shown_as_usual = None


def _command_name():
    """The command's name as its other lines give it: the script's that
    started it (play.sh), else the last part of the module run
    (quorvex_tools.lab.__main__ is "lab"), else the program's file."""
    from .command_names import SCRIPT_NAME_VARIABLE  # a module of no imports: safe while starting
    if os.environ.get(SCRIPT_NAME_VARIABLE):
        return os.environ[SCRIPT_NAME_VARIABLE]
    spec = getattr(sys.modules.get("__main__"), "__spec__", None)
    if getattr(spec, "name", None):
        return spec.name.removesuffix(".__main__").rpartition(".")[2]
    return os.path.basename(sys.argv[0] or "python")


def _nothing_done(name):
    """What was not done, as the command says it: the merge plays nothing
    and merged nothing; every other command played nothing."""
    from .command_names import MERGE  # a module of no imports: safe while starting
    return "nothing was merged" if name == MERGE else "nothing was played"


def _interrupted_while_starting(kind, value, traceback):
    """Every uncaught exception but KeyboardInterrupt is shown as usual."""
    if not issubclass(kind, KeyboardInterrupt):
        _shown_as_usual(kind, value, traceback)
        return
    try:
        sys.stdout.flush()
    except (OSError, ValueError):
        pass
    name = _command_name()
    sys.stderr.write("%s: interrupted while starting; %s\n" % (name, _nothing_done(name)))
    sys.stderr.flush()
    os._exit(130)


def install_interrupt_hook():
    """Makes sys.excepthook end a KeyboardInterrupt in one line and exit 130
    (once; the hook it replaces shows every other exception)."""
    global _shown_as_usual
    if sys.excepthook is not _interrupted_while_starting:
        _shown_as_usual = sys.excepthook
        sys.excepthook = _interrupted_while_starting


def started(module_name):
    """Called by a command module with its __name__: installs the hook when
    the module runs as the program ("__main__"), not when it is imported."""
    if module_name == "__main__":
        install_interrupt_hook()
        import signal  # once the hook is in place
        signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGINT})


def _terminated(signum, frame):
    raise KeyboardInterrupt


def end_on_sigterm_as_on_ctrl_c():
    """From here on SIGTERM ends the command as Ctrl-C does: its line, what
    was finished kept, its files written, exit 130."""
    import signal
    signal.signal(signal.SIGTERM, _terminated)
