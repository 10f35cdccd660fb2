"""The progress bar's estimate of the time left, on a synthetic clock: the
chunks' arrivals of a study are played to the bar as the batch reports
them (each chunk's runs when it arrives, and the bar's clock every tenth of
a second), and its estimate is held against the time the study really had
left, from the moment a tenth of the runs is done. The time per run in a
unit that shows it, however fast the runs."""
import io
import random
import unittest

from quorvex_tools.lab import progress as bars


class Clock:
    def __init__(self):
        self.now = 0.0

    def __call__(self):
        return self.now


def shown_bar(total):
    """(bar, clock, text): a bar of `total` runs shown at once into a text
    stream, on a clock of its own."""
    clock = Clock()
    out = io.StringIO()
    return bars.Progress(total, out, True, delay=0.0, now=clock), clock, out


def steady(rng, total, jobs, chunk, seconds):
    """Arrivals of `jobs` workers each playing chunks of `chunk` runs in
    about `seconds` (+-20%): [(time, runs)]."""
    free = [0.0] * jobs
    arrivals, left = [], total
    while left > 0:
        k = min(range(jobs), key=free.__getitem__)
        runs = min(chunk, left)
        free[k] += seconds * runs / chunk * rng.uniform(0.8, 1.2)
        arrivals.append((free[k], runs))
        left -= runs
    return sorted(arrivals)


def paced(rng, phases, chunk):
    """Arrivals of chunks of `chunk` runs at the rates of `phases`: [(runs, runs per second)]."""
    arrivals, at = [], 0.0
    for runs, rate in phases:
        while runs > 0:
            step = min(chunk, runs)
            at += step / rate * rng.uniform(0.5, 1.5)
            arrivals.append((at, step))
            runs -= step
    return arrivals


def worst_error(arrivals, totals):
    """The largest (|estimate - truth| - 1 s) / truth over the arrivals
    after a tenth of the runs is done (the bar shows whole seconds, so that
    an error below one is not seen); `totals(done)` is the total the bar
    knows once `done` runs are in (a race drops rows)."""
    clock = Clock()
    bar = bars.Progress(totals(0), io.StringIO(), False, now=clock)
    end = arrivals[-1][0]
    worst, done, tick = 0.0, 0, 0.0
    for at, runs in arrivals:
        while tick + 0.1 < at:        # the batch moves the bar's clock while runs play
            tick += 0.1
            clock.now = tick
            bar.advance(0)
        clock.now = at
        bar.advance(runs)
        done += runs
        bar.total = totals(done)
        if done >= bar.total / 10 and at < end:
            left = bar.left()
            truth = end - at
            worst = max(worst, (abs(left - truth) - 1.0) / truth)
    return worst


def whole_average_error(arrivals, share):
    """What done/elapsed would have said once `share` of the runs were done."""
    total = sum(r for _, r in arrivals)
    done = 0
    for at, runs in arrivals:
        done += runs
        if done >= share * total:
            left = (total - done) / (done / at)
            return abs(left - (arrivals[-1][0] - at)) / (arrivals[-1][0] - at)


class Estimate(unittest.TestCase):
    def test_within_a_third_of_the_truth_once_a_tenth_is_done(self):
        rng = random.Random(22)
        fixed = lambda total: (lambda done: total)   # noqa: E731
        cases = [
            # name, arrivals, what the bar's total is as the runs come in
            ("8 workers, chunks of 200 runs", steady(rng, 400_000, 8, 200, 0.25), fixed(400_000)),
            ("1 worker, long chunks", steady(rng, 20_000, 1, 200, 2.0), fixed(20_000)),
            ("15 workers, short chunks", steady(rng, 1_000_000, 15, 50, 0.05), fixed(1_000_000)),
            # the pace falls to a quarter early on: the machine got busy
            ("pace falls early", paced(rng, [(50_000, 2000.0), (950_000, 500.0)], 200), fixed(1_000_000)),
            # the pace doubles early on
            ("pace rises early", paced(rng, [(30_000, 500.0), (970_000, 1000.0)], 200), fixed(1_000_000)),
        ]
        # a race of 1 000 rows and 10 rounds of 200 seeds: 900 rows drop after
        # round 1, 5 after round 2 and 3 after round 4; the later rounds, of
        # fewer rows, play at a lower pace (a shorter span has a longer tail)
        playing = [1000, 100, 95, 95, 92, 92, 92, 92, 92, 92]
        race = paced(rng, [(rows * 200, 3000.0 if k == 0 else 2400.0) for k, rows in enumerate(playing)], 200)

        def race_total(done):
            # what the bar knows: the rounds played, and the rest at the rows playing now
            played, at = 0, 0
            for k, rows in enumerate(playing):
                if done < played + rows * 200:
                    return played + rows * 200 * (10 - k)
                played += rows * 200
            return played
        cases.append(("race, rows dropped after the rounds", race, race_total))
        for name, arrivals, totals in cases:
            with self.subTest(name):
                self.assertLess(worst_error(arrivals, totals), 1 / 3)

    def test_the_cases_need_the_recent_rate(self):
        # the whole run's average is far off in the cases whose pace changes,
        # so the case above holds only for an estimate of the recent pace
        rng = random.Random(22)
        falls = paced(rng, [(50_000, 2000.0), (950_000, 500.0)], 200)
        self.assertGreater(whole_average_error(falls, 0.1), 1 / 3)

    def test_no_estimate_before_a_run_and_writing_is_said(self):
        bar, clock, out = shown_bar(100)
        clock.now = 1.0
        bar.advance(0)
        self.assertIsNone(bar.left())
        self.assertIn("0/100 runs  0:01 elapsed, the first run is playing", out.getvalue())
        clock.now = 2.0
        bar.advance(50)
        # 50 runs in 2 s, the first second weighted a little less
        self.assertAlmostEqual(bar.left(), 50 / (50 / (1 + bars.math.exp(-1 / bars.RecentRate.TAU_LEAST))))
        bar.advance(50)
        bar.writing(["a.json", "b.html"])
        self.assertTrue(out.getvalue().endswith("100/100 runs done, writing a.json, b.html\033[K"),
                        repr(out.getvalue()[-80:]))



class TimePerRun(unittest.TestCase):
    def test_in_a_unit_that_shows_it(self):
        cases = [  # seconds per run, the stream's encoding, the text
            (2.5, "utf-8", "2.5 s"), (1.0, "utf-8", "1.0 s"), (0.25, "utf-8", "250.0 ms"),
            (0.001, "utf-8", "1.0 ms"), (0.00004, "utf-8", "40.0 \u00b5s"), (0.0000004, "utf-8", "0.4 \u00b5s"),
            (0.00004, "ascii", "40.0 us"), (0.00004, "latin-1", "40.0 \u00b5s"),
        ]
        for seconds, encoding, text in cases:
            with self.subTest(seconds=seconds, encoding=encoding):
                stream = io.TextIOWrapper(io.BytesIO(), encoding=encoding)
                self.assertEqual(bars.per_run_text(seconds, bars.micro_sign(stream)), text)

    def test_the_bar_of_fast_runs(self):
        bar, clock, out = shown_bar(100000)
        clock.now = 2.0
        bar.advance(50000)
        self.assertIn("50000/100000 runs  25000 runs/s  0:02 left  40.0 \u00b5s per run", out.getvalue())


if __name__ == "__main__":
    unittest.main()
