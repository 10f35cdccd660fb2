"""What every command of this project does alike: a refusal is one line on
stderr naming the flag and what it accepts, with exit code 2; no traceback
reaches the user unless --traceback asks for it; an output path is checked
before anything runs, and a file that cannot be written after all is one
line with an exit code of its own; a closed pipe ends quietly.
"""
import argparse
import errno
import os
import re
import sys
import tempfile

from .command_names import (LAB, MERGE, PLAY, SCRIPT_NAME_VARIABLE, SERVE_PAGE, SIZE,  # noqa: F401  (the commands name themselves through cli)
                            command_name)

EXIT_OK = 0
EXIT_DISAGREE = 1
EXIT_USAGE = 2
EXIT_RUN_ERROR = 3
EXIT_WRITE_FAILED = 4       # a file the command writes could not be written (whole_file.WriteFailed)
EXIT_FAULT = 5              # a fault of the tool itself, not of what it was given
EXIT_INTERRUPTED = 130

# The lines of these two codes in the commands' --help (each command's own list holds them).
WRITE_FAILED_HELP = """\
  4    a file could not be written (no space left, the file too large, no
       permission, its folder gone): one line names the file and why; no part
       of it is left, and an earlier file of that name is kept as it was
"""
FAULT_HELP = """\
  5    a fault of the tool itself, not of what it was given: one line
       (--traceback shows it whole)
"""


class UsageError(Exception):
    """A flag's value the command refuses; the text names the flag and what it accepts."""

    def __init__(self, flag, accepts, value=None):
        text = "%s takes %s" % (flag, accepts)
        if value is not None:
            text += ", not %r" % (value,)
        super().__init__(text)
        self.flag = flag


# Actions that are meant to be given more than once.
_REPEATABLE = (argparse._AppendAction, argparse._AppendConstAction, argparse._CountAction,
               argparse._ExtendAction, argparse._HelpAction, argparse._VersionAction)


class Parser(argparse.ArgumentParser):
    """argparse with its refusals in one line (no usage block) and exit code
    2, no abbreviated flags (`--win 5` is refused, not taken as --window: an
    abbreviation would change its meaning when a flag is added), and a flag
    given twice refused (`--seed 1 --seed 2`), where argparse lets the last
    one win."""

    def __init__(self, *args, **kwargs):
        kwargs.setdefault("allow_abbrev", False)
        super().__init__(*args, **kwargs)

    def error(self, message):
        switch = re.fullmatch(r"argument (\S+): ignored explicit argument (.*)", message)
        if switch:  # `--wide=3`: argparse's words say neither what it takes nor that it refused
            message = "%s takes no value (a switch), not %s" % switch.groups()
        refuse(self.prog, message)

    def parse_known_args(self, args=None, namespace=None):
        args = sys.argv[1:] if args is None else list(args)
        flag = given_twice(self, args)
        if flag is not None:
            self.error("%s is given twice; give it once" % flag)
        return super().parse_known_args(args, namespace)


def given_twice(parser, args):
    """The first flag of `parser` that `args` give a second time (under any of
    its names, as `--flag VALUE` or `--flag=VALUE`), or None."""
    seen = set()
    i = 0
    while i < len(args):
        arg = str(args[i])
        i += 1
        if arg == "--":
            break
        name, joined, _ = arg.partition("=") if arg.startswith("--") else (arg, "", "")
        action = parser._option_string_actions.get(name)
        if action is None:
            continue
        if action.nargs is None and not joined:
            i += 1  # its value, which may look like a flag
        if isinstance(action, _REPEATABLE):
            continue
        if action.dest in seen:
            return name
        seen.add(action.dest)
    return None


def first_repeat(values):
    """The first value that `values` hold a second time, or None."""
    seen = []
    for value in values:
        if value in seen:
            return value
        seen.append(value)
    return None


def check_given_once(values, flag, text):
    """UsageError naming `flag` when a list of values repeats one (`--chips
    0.1,0.1`, `--window 3,3`): most likely a slip for another value."""
    repeat = first_repeat(values)
    if repeat is not None:
        raise UsageError(flag, "each value once (%s is given twice)" % (repeat,), text)


def refuse(prog, message):
    sys.stderr.write("%s: %s\n" % (prog, message))
    sys.stderr.flush()
    sys.exit(EXIT_USAGE)


def can_write_in(folder):
    """Whether a file can be made in `folder`, tried with one that is removed
    at once (permissions alone don't tell: root may write everywhere but in
    /proc or on a read-only mount)."""
    try:
        with tempfile.TemporaryFile(dir=folder):
            return True
    except OSError:
        return False


def parse_output_file(text, flag):
    """The absolute path of a file the command will write; UsageError,
    saying what is wrong, unless it can be opened for writing: not a
    folder, in an existing folder, and allowed by the system. Asked by
    opening it (append mode neither truncates nor changes a file that is
    there), since permission bits say nothing for root or on a file system
    such as /proc; a file the check had to make is removed again."""
    path = os.path.abspath(str(text))
    if not str(text).strip():
        raise UsageError(flag, "a file path", text)
    if os.path.isdir(path):
        raise UsageError(flag, "a file path, not a folder", text)
    if not os.path.isdir(os.path.dirname(path)):
        raise UsageError(flag, "a file path in an existing folder", text)
    existed = os.path.exists(path)
    try:
        with open(path, "a", encoding="utf-8"):
            pass
    except OSError as error:
        raise UsageError(flag, cannot_write(path, error), text) from None
    if not existed:
        os.remove(path)
    return path


def cannot_write(path, error):
    """What a path that could not be opened for writing must be instead."""
    if error.errno == errno.ENAMETOOLONG:
        name = os.path.basename(path)
        most = _name_max(os.path.dirname(path))
        if most is not None and len(os.fsencode(name)) > most:
            return "a file name of at most %d bytes (this one has %d)" % (most, len(os.fsencode(name)))
        return "a path the system takes (this one is too long)"
    return "a file path that can be written (%s)" % (error.strerror or error)


def parse_writable_folder(text, flag):
    """The absolute path of a folder the command will keep files in: an
    existing one that can be written, or one that can be made (its nearest
    existing folder can be written)."""
    path = os.path.abspath(str(text))
    existing = path
    while not os.path.exists(existing):
        existing = os.path.dirname(existing)
    if not str(text).strip() or not os.path.isdir(existing) or not can_write_in(existing):
        raise UsageError(flag, "a folder that can be written (made when missing)", text)
    most = _name_max(existing)
    for name in os.path.relpath(path, existing).split(os.sep) if path != existing else ():
        if most is not None and len(os.fsencode(name)) > most:
            raise UsageError(flag, "folder names of at most %d bytes (one has %d)" % (most, len(os.fsencode(name))),
                             text)
    return path


def _name_max(folder):
    """The longest file name the file system of `folder` takes, in bytes, or None when it does not say."""
    try:
        return os.pathconf(folder, "PC_NAME_MAX")
    except (OSError, ValueError, AttributeError):
        return None


def point_at_devnull(stream):
    """Makes the file descriptor of `stream` write to the null device, so
    that what it still buffers goes nowhere, now or at exit."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, stream.fileno())
    os.close(devnull)


def quiet_closed_pipe():
    """Where stdout is a pipe that the reader closed (`| head`), the command
    ends quietly instead of with a BrokenPipeError."""
    try:
        sys.stdout.flush()
    except BrokenPipeError:
        pass
    point_at_devnull(sys.stdout)  # whatever is still buffered would fail again at exit


class _QuietWhenReaderGone:
    """sys.stdout that goes quiet once the reader of its pipe has gone: what
    is written after that is dropped, and the command goes on to its end."""

    def __init__(self, stream):
        self._stream = stream
        self.reader_gone = False

    def write(self, text):
        if not self.reader_gone:
            try:
                return self._stream.write(text)
            except BrokenPipeError:
                self._drop()
        return len(text)

    def flush(self):
        if not self.reader_gone:
            try:
                self._stream.flush()
            except BrokenPipeError:
                self._drop()

    def _drop(self):
        self.reader_gone = True
        point_at_devnull(self._stream)

    def __getattr__(self, name):
        return getattr(self._stream, name)


def play_on_when_pipe_closes():
    """For a command whose work should finish even when its output is cut
    short (`| head`): from here on a closed stdout drops the lines instead
    of failing the work with a BrokenPipeError."""
    sys.stdout = _QuietWhenReaderGone(sys.stdout)
