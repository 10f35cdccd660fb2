"""Which of the lab's files are written, so that Ctrl-C while they are
written can say which are not, and leaves no half-written one."""
import os


class Writing:
    """`files`: {flag: path} in the order they are written; `start(flag)`
    and `done(flag)` around each."""

    def __init__(self, files):
        self.files = dict(files)
        self.written = set()
        self.current = None

    def start(self, flag):
        self.current = flag

    def done(self, flag):
        self.written.add(flag)
        self.current = None

    def stop(self):
        """After an interruption: removes the file that was being written
        and names every file not written ("PATH (--flag), ...")."""
        if self.current is not None:
            try:
                os.remove(self.files[self.current])
            except OSError:
                pass
        return ", ".join("%s (%s)" % (path, flag) for flag, path in self.files.items() if flag not in self.written)
