"""The progress bar on stderr: runs done, runs per second, time left."""
import time

WIDTH = 28


def clock_text(seconds):
    seconds = int(round(seconds))
    hours, rest = divmod(seconds, 3600)
    minutes, secs = divmod(rest, 60)
    return "%d:%02d:%02d" % (hours, minutes, secs) if hours else "%d:%02d" % (minutes, secs)


class Progress:
    """Redraws one line at most every `every` seconds; nothing shows in the
    first `delay` seconds, so that a batch that takes a moment stays quiet."""

    def __init__(self, total, stream, enabled, delay=0.3, every=0.1, now=time.monotonic):
        self.total, self.stream, self.enabled = total, stream, enabled
        self.delay, self.every, self.now = delay, every, now
        self.started = now()
        self.drawn_at = None
        self.done = 0

    def line(self, elapsed):
        rate = self.done / elapsed if elapsed > 0 else 0.0
        left = (self.total - self.done) / rate if rate > 0 else None
        filled = WIDTH * self.done // max(1, self.total)
        return "[%s%s] %d/%d runs  %.0f runs/s  %s left" % (
            "#" * filled, "." * (WIDTH - filled), self.done, self.total, rate,
            clock_text(left) if left is not None else "--:--")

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
        self.stream.write("\r" + self.line(moment - self.started) + "\033[K")
        self.stream.flush()

    def close(self):
        if self.enabled and self.drawn_at is not None:
            self.stream.write("\r\033[K")
            self.stream.flush()
