"""The lab's progress bar on stderr: runs done, runs per second, time left,
time per run; shown from the first moment (0 of N) when it is asked for."""
from .. import progress_bar


def clock_text(seconds):
    seconds = int(round(seconds))
    hours, rest = divmod(seconds, 3600)
    minutes, secs = divmod(rest, 60)
    return "%d:%02d:%02d" % (hours, minutes, secs) if hours else "%d:%02d" % (minutes, secs)


def per_run_text(seconds):
    return "%.1f ms" % (seconds * 1000) if seconds < 1 else "%.1f s" % seconds


class Progress(progress_bar.ProgressBar):
    """Nothing shows in the first `delay` seconds, so that a batch that takes
    a moment stays quiet; the line is redrawn at most every tenth of a second,
    also while no run finishes (its clock moves)."""

    width = 28

    def __init__(self, total, stream, enabled, delay=0.3):
        super().__init__(total, stream, enabled, delay=delay, every=0.1)

    def text(self, elapsed):
        if not self.done:
            return "%d/%d runs  %s elapsed, the first run is playing" % (self.done, self.total, clock_text(elapsed))
        rate = self.done / elapsed if elapsed > 0 else 0.0
        left = (self.total - self.done) / rate if rate > 0 else None
        return "%d/%d runs  %.0f runs/s  %s left  %s per run" % (
            self.done, self.total, rate, clock_text(left) if left is not None else "--:--",
            per_run_text(elapsed / self.done))
