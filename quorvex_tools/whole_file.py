"""A file written whole or not at all: the text goes to a temporary file
beside the target, is flushed to the disk and renamed over it, so that a
reader finds the earlier file or the new one, never part of one. On any
failure (a full disk, a file too large, Ctrl-C) the temporary is removed
and the earlier file stays as it was; a failure to write is a WriteFailed
that names the file and says why.

    with whole_file.written(path) as out:       # text; "wb" for bytes
        out.write(...)
"""
import contextlib
import errno
import os
import secrets
import stat

TEMPORARY_PREFIX = ".partial-"      # a temporary is .partial-NAME.XXXXXXXX, beside NAME
_NAME_KEPT = 40                     # of NAME in the temporary's name, so that it stays short


class WriteFailed(Exception):
    """A file the command writes could not be written; the text names it and says why."""

    def __init__(self, path, reason, kept_earlier=False):
        text = "cannot write %s: %s" % (path, reason)
        if kept_earlier:
            text += "; the earlier file of that name is kept as it was"
        super().__init__(text)
        self.path, self.reason, self.kept_earlier = path, reason, kept_earlier


# What each failure means to the person who gave the path, where the
# system's own words say less (by errno name: not every system has each).
_REASONS = {getattr(errno, code): text for code, text in (
    ("ENOSPC", "no space left on the device"),
    ("EDQUOT", "the disk quota is used up"),
    ("EFBIG", "the file would be larger than this process may write"),
    ("EACCES", "no permission to write there"),
    ("EPERM", "no permission to write there"),
    ("EROFS", "the file system is read-only"),
    ("ENOENT", "its folder is gone"),
    ("ENOTDIR", "its folder is gone"),
    ("ENAMETOOLONG", "the file name is too long for the file system"),
    ("EISDIR", "it is a folder"),
) if hasattr(errno, code)}


def reason(error):
    """Why an OSError failed a write, in a few words."""
    said = _REASONS.get(error.errno)
    return said if said is not None else (error.strerror or str(error))


def _temporary_name(folder, name):
    return os.path.join(folder, "%s%s.%s" % (TEMPORARY_PREFIX, name[:_NAME_KEPT], secrets.token_hex(4)))


_FLAGS = os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_BINARY", 0) | getattr(os, "O_CLOEXEC", 0)


def _sync_folder(folder):
    """Makes the rename itself last through a crash, where the system allows it."""
    try:
        fd = os.open(folder, os.O_RDONLY | getattr(os, "O_DIRECTORY", 0))
    except OSError:
        return
    try:
        os.fsync(fd)
    except OSError:
        pass
    finally:
        os.close(fd)


class _Stream:
    """The stream a block writes to: a failed write or flush is WriteFailed
    naming the file, while any other OSError of the block stays what it is."""

    def __init__(self, stream, path, kept_earlier=False):
        self._stream, self._path, self._kept = stream, path, kept_earlier

    def write(self, data):
        try:
            return self._stream.write(data)
        except OSError as error:
            raise WriteFailed(self._path, reason(error), self._kept) from None

    def writelines(self, lines):
        for line in lines:
            self.write(line)

    def flush(self):
        try:
            self._stream.flush()
        except OSError as error:
            raise WriteFailed(self._path, reason(error), self._kept) from None

    def __getattr__(self, name):
        return getattr(self._stream, name)


def _open(path, mode, encoding, newline):
    return open(path, mode) if "b" in mode else open(path, mode, encoding=encoding, newline=newline)


@contextlib.contextmanager
def _straight_into(path, shown, mode, encoding, newline):
    """A device or pipe (/dev/null, /dev/stdout) is written as it is: it has no
    earlier contents to keep, and a rename would replace the device itself."""
    try:
        out = _open(path, mode, encoding, newline)
    except OSError as error:
        raise WriteFailed(shown, reason(error)) from None
    try:
        yield _Stream(out, shown)
        try:
            out.close()
        except OSError as error:
            raise WriteFailed(shown, reason(error)) from None
    finally:
        with contextlib.suppress(OSError):
            out.close()


@contextlib.contextmanager
def written(path, mode="w", *, encoding="utf-8", newline=None):
    """A stream ("w" text, "wb" bytes) whose contents become the file at
    `path` when the block ends without an exception; WriteFailed naming
    `path` when the file cannot be written. A symbolic link is written
    through: its target becomes the new file."""
    if mode not in ("w", "wb"):
        raise ValueError("whole files are written with mode 'w' or 'wb', not %r" % (mode,))
    path = os.fspath(path)
    try:
        existing = os.stat(path)
    except OSError:
        existing = None
    if existing is not None and not stat.S_ISREG(existing.st_mode) and not stat.S_ISDIR(existing.st_mode):
        # opened by its own name: /dev/stdout's link leads to "pipe:[N]", which realpath makes no path of
        with _straight_into(path, path, mode, encoding, newline) as out:
            yield out
        return
    target = os.path.realpath(path)
    folder, name = os.path.split(target)
    kept = existing is not None and stat.S_ISREG(existing.st_mode)
    temporary = out = None
    # Ctrl-C may come between any two steps: whatever it finds made is removed.
    try:
        try:
            if existing is not None and stat.S_ISDIR(existing.st_mode):
                raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), target)
            while out is None:
                temporary = _temporary_name(folder, name)
                try:
                    fd = os.open(temporary, _FLAGS, 0o666)   # 0o666 less the umask, as open() makes a file
                except FileExistsError:
                    temporary = None                          # another's: never removed here
                    continue
                try:
                    out = os.fdopen(fd, mode) if "b" in mode else os.fdopen(fd, mode, encoding=encoding,
                                                                              newline=newline)
                except BaseException:
                    os.close(fd)
                    raise
        except OSError as error:
            raise WriteFailed(path, reason(error), kept) from None
        yield _Stream(out, path, kept)
        try:
            out.flush()
            if kept and os.chmod in os.supports_fd:
                os.chmod(out.fileno(), stat.S_IMODE(existing.st_mode))  # the earlier file's permissions
            os.fsync(out.fileno())
            out.close()
            os.replace(temporary, target)
            temporary = None
        except OSError as error:
            raise WriteFailed(path, reason(error), kept) from None
    except BaseException:
        if out is not None:
            with contextlib.suppress(OSError):
                out.close()  # a close whose flush fails still closes the descriptor
        if temporary is not None:
            with contextlib.suppress(OSError):
                os.unlink(temporary)
        raise
    _sync_folder(folder)


def write_text(path, text):
    """Writes `text` as the whole file at `path` (UTF-8)."""
    with written(path) as out:
        out.write(text)
    return path
