"""The lab's progress bar on stderr: runs done, runs per second, time left,
time per run; shown from the first moment (0 of N) when it is asked for,
and, once the runs are done, which files are being written."""
import math

from .. import progress_bar


def clock_text(seconds):
    seconds = int(round(seconds))
    hours, rest = divmod(seconds, 3600)
    minutes, secs = divmod(rest, 60)
    return "%d:%02d:%02d" % (hours, minutes, secs) if hours else "%d:%02d" % (minutes, secs)


def per_run_text(seconds, micro="\u00b5"):
    """A run's time in the unit that shows it with three figures or so:
    seconds, milliseconds, or microseconds (`micro` is the prefix's sign,
    "u" where the stream can't show "\u00b5")."""
    if seconds >= 1:
        return "%.1f s" % seconds
    if seconds >= 0.001:
        return "%.1f ms" % (seconds * 1e3)
    return "%.1f %ss" % (seconds * 1e6, micro)


def micro_sign(stream):
    """The sign of micro that `stream` can write: "\u00b5", else "u" (a
    stream of text with no encoding writes any)."""
    encoding = getattr(stream, "encoding", None)
    try:
        if encoding is not None:
            "\u00b5".encode(encoding)
    except (UnicodeEncodeError, LookupError):
        return "u"
    return "\u00b5"


class RecentRate:
    """Runs per second lately: the runs and the seconds of the study so
    far, each weighted by exp(-age / tau), divided. Early on (a study
    younger than tau) that is the plain average; later the last few tau
    seconds count most, so that a change of pace (a race whose rounds play
    fewer rows, a machine that gets busy) moves the estimate within a few
    tau, and chunks that arrive in bursts do not. tau grows with the study
    (a tenth of its age, at least TAU_LEAST seconds): the longer it has run,
    the steadier its estimate."""

    TAU_LEAST = 5.0
    TAU_SHARE = 0.1

    def __init__(self):
        self.runs = 0.0      # the weighted runs
        self.seconds = 0.0   # the weighted seconds
        self.at = 0.0        # the study's age at the last update

    def update(self, elapsed, count):
        """`count` runs finished by `elapsed` seconds into the study."""
        step = max(0.0, elapsed - self.at)
        tau = max(self.TAU_LEAST, self.TAU_SHARE * elapsed)
        decay = math.exp(-step / tau)
        self.runs = self.runs * decay + count
        self.seconds = self.seconds * decay + step
        self.at = max(self.at, elapsed)

    def rate(self):
        """Runs per second, or None before any run finished."""
        if self.runs <= 0 or self.seconds <= 0:
            return None
        return self.runs / self.seconds


class Progress(progress_bar.ProgressBar):
    """Nothing shows in the first `delay` seconds, so that a batch that takes
    a moment stays quiet; the line is redrawn at most every tenth of a second,
    also while no run finishes (its clock moves)."""

    width = 28

    def __init__(self, total, stream, enabled, delay=0.3, now=None):
        kwargs = {} if now is None else {"now": now}
        super().__init__(total, stream, enabled, delay=delay, every=0.1, **kwargs)
        self.recent = RecentRate()
        self.doing = None

    def advance(self, count):
        self.recent.update(self.now() - self.started, count)
        super().advance(count)

    def writing(self, names):
        """Says, at once, that the runs are done and these files are being written."""
        self.doing = "writing " + ", ".join(names)
        self.drawn_at = None
        self.delay = 0.0
        super().advance(0)

    def left(self):
        """Seconds left at the recent rate, or None before any run finished."""
        rate = self.recent.rate()
        return (self.total - self.done) / rate if rate else None

    def text(self, elapsed):
        if self.doing is not None:
            return "%d/%d runs done, %s" % (self.done, self.total, self.doing)
        if not self.done:
            return "%d/%d runs  %s elapsed, the first run is playing" % (self.done, self.total, clock_text(elapsed))
        rate = self.recent.rate() or 0.0
        left = self.left()
        return "%d/%d runs  %.0f runs/s  %s left  %s per run" % (
            self.done, self.total, rate, clock_text(left) if left is not None else "--:--",
            per_run_text(elapsed / self.done, micro_sign(self.stream)))
