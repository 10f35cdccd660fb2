"""What every command of this project does alike: a refusal is one line on
stderr naming the flag and what it accepts, with exit code 2; no traceback
reaches the user unless --traceback asks for it; an output path is checked
before anything runs; a closed pipe ends quietly.
"""
import argparse
import os
import sys
import tempfile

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
    """The absolute path of a file the command will write; UsageError unless
    it can be opened for writing: not a folder, in an existing folder, and
    allowed by the system. Asked by opening it (append mode neither
    truncates nor changes a file that is there), since permission bits say
    nothing for root or on a file system such as /proc; a file the check
    had to make is removed again."""
    accepts = "a file path in an existing folder that can be written"
    path = os.path.abspath(str(text))
    if not str(text).strip() or os.path.isdir(path) or not os.path.isdir(os.path.dirname(path)):
        raise UsageError(flag, accepts, text)
    existed = os.path.exists(path)
    try:
        with open(path, "a", encoding="utf-8"):
            pass
    except OSError:
        raise UsageError(flag, accepts, text) from None
    if not existed:
        os.remove(path)
    return path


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
    return path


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
