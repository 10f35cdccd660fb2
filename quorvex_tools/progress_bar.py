"""The progress bar of the long commands: one line on stderr, redrawn in
place, with a bar of the work done and what the command says of it."""
import time


class ProgressBar:
    """`total` units of work; `advance` counts those done and redraws the
    line, at most every `every` seconds (always when the work is done) and
    not in the first `delay` seconds, so that short work stays quiet. A
    command says what it shows after the bar in `text`."""

    width = 30

    def __init__(self, total, stream, enabled, *, delay=0.0, every=0.0, now=time.monotonic):
        self.total, self.stream, self.enabled = total, stream, enabled
        self.delay, self.every, self.now = delay, every, now
        self.started = now()
        self.drawn_at = None
        self.done = 0

    def text(self, elapsed):
        """What follows the bar, `elapsed` seconds after the start."""
        return ""

    def bar(self):
        filled = self.width * self.done // max(1, self.total)
        return "[%s%s]" % ("#" * filled, "." * (self.width - filled))

    def advance(self, count):
        self.done += count
        if not self.enabled:
            return
        moment = self.now()
        if moment - self.started < self.delay:
            return
        if self.drawn_at is not None and moment - self.drawn_at < self.every and self.done < self.total:
            return
        self.drawn_at = moment
        self.stream.write("\r%s %s\033[K" % (self.bar(), self.text(moment - self.started)))
        self.stream.flush()

    def close(self):
        """Clears the line, if it was drawn, for what is printed next."""
        if self.enabled and self.drawn_at is not None:
            self.stream.write("\r\033[K")
            self.stream.flush()
            self.drawn_at = None
