"""The Python side of Quorvex: the commands people run (play, size, lab,
merge, serve_page; each `python -m quorvex_tools.NAME`) and the libraries
they share."""
import os
import sys


def _interrupted_while_starting(kind, value, traceback):
    """Ctrl-C before a command's own handling is in place (while its modules
    are still being imported) ends it as Ctrl-C does later: one line and
    exit 130, no traceback. Every other uncaught exception is shown as usual."""
    if not issubclass(kind, KeyboardInterrupt):
        _shown_as_usual(kind, value, traceback)
        return
    main = sys.modules.get("__main__")
    name = getattr(getattr(main, "__spec__", None), "name", None) or os.path.basename(sys.argv[0] or "python")
    try:
        sys.stdout.flush()
    except (OSError, ValueError):
        pass
    sys.stderr.write("%s: interrupted while starting; nothing was played\n" % name.removesuffix(".__main__"))
    sys.stderr.flush()
    os._exit(130)


_shown_as_usual = sys.excepthook
sys.excepthook = _interrupted_while_starting
