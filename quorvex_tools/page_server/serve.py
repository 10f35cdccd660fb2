"""The serve loop: the page installed, then served until Ctrl-C, one run
at a time; Ctrl-C ends a run that plays and the server at once."""
import dataclasses
import shutil
import subprocess
import sys
import tempfile
import threading

from ..cli import EXIT_INTERRUPTED, EXIT_RUN_ERROR, UsageError
from .answer import count_text
from .handler import PageServer
from .install import install_page, installer_library
from .options import HOST, PROG


def serve(options):
    """Serves the installed page in options.page_dir until Ctrl-C; the exit
    code (EXIT_INTERRUPTED, or EXIT_RUN_ERROR when the install failed).
    UsageError when the port can't be had."""
    try:
        server = PageServer(options)
    except OSError as error:
        raise UsageError("--port", "a port free on %s, not %d (%s)"
                         % (HOST, options.port, error.strerror or error)) from None
    try:
        try:
            install_page(options.page_dir, installer_library(options.module_dir))
        except (RuntimeError, OSError, subprocess.SubprocessError) as error:
            print("%s: %s" % (PROG, error), file=sys.stderr)
            return EXIT_RUN_ERROR
        thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True)
        thread.start()
        print("%s: the installed page is at %s (Ctrl-C stops)" % (PROG, server.url), flush=True)
        try:
            forever = threading.Event()
            while not forever.wait(0.2):
                pass
        except KeyboardInterrupt:
            runner = server.runner
            if runner.stop():
                why = "the run that was playing was ended"
            elif runner.played:
                why = count_text(runner.played, "run was", "runs were") + " played"
            else:
                why = "no run was played"
            server.shutdown()
            # the ended run's own lines (which its thread hands on) come before the server's last one
            runner.wait_for_player(5)
            print("%s: interrupted; %s" % (PROG, why), file=sys.stderr, flush=True)
            return EXIT_INTERRUPTED
    finally:
        server.server_close()


def serve_in_folder(options):
    """serve(), in a temporary page folder when options.page_dir is None
    (removed at the end)."""
    temporary = options.page_dir is None
    if temporary:
        options = dataclasses.replace(options, page_dir=tempfile.mkdtemp(prefix="quorvex-page-"))
    try:
        return serve(options)
    except KeyboardInterrupt:
        print("%s: interrupted" % PROG, file=sys.stderr, flush=True)
        return EXIT_INTERRUPTED
    finally:
        if temporary:
            shutil.rmtree(options.page_dir, ignore_errors=True)
