"""What every command of this project does alike: a refusal is one line on
stderr naming the flag and what it accepts, with exit code 2; no traceback
reaches the user unless --traceback asks for it; a closed pipe ends quietly.
"""
import argparse
import os
import sys

EXIT_OK = 0
EXIT_DISAGREE = 1
EXIT_USAGE = 2
EXIT_RUN_ERROR = 3
EXIT_INTERRUPTED = 130


class UsageError(Exception):
    """A flag's value the command refuses; the text names the flag and what it accepts."""

    def __init__(self, flag, accepts, value=None):
        text = "%s takes %s" % (flag, accepts)
        if value is not None:
            text += ", not %r" % (value,)
        super().__init__(text)
        self.flag = flag


class Parser(argparse.ArgumentParser):
    """argparse with its refusals in one line (no usage block) and exit code 2."""

    def error(self, message):
        refuse(self.prog, message)


def refuse(prog, message):
    sys.stderr.write("%s: %s\n" % (prog, message))
    sys.stderr.flush()
    sys.exit(EXIT_USAGE)


def quiet_closed_pipe():
    """Where stdout is a pipe that the reader closed (`| head`), the command
    ends quietly instead of with a BrokenPipeError."""
    try:
        sys.stdout.flush()
    except BrokenPipeError:
        pass
    # Whatever is still buffered would fail again at exit.
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, sys.stdout.fileno())
    os.close(devnull)
