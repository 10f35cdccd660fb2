"""Which of the lab's files are written, so that a stop while they are
written (Ctrl-C, a file that cannot be written) can say which are not.
Each file is written whole or not at all (whole_file): the one being
written when the stop came is left as it was before."""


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
        """After a stop: every file not written ("PATH (--flag), ...")."""
        return ", ".join("%s (%s)" % (path, flag) for flag, path in self.files.items() if flag not in self.written)
