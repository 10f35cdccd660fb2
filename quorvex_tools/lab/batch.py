"""Plays every run of a batch, in worker processes or in this one, and sums
them up as they arrive (tally.BatchTally), so that memory does not grow with
the number of runs.

A batch is one or more combinations of settings, each played at the same
seeds first .. first+runs-1. The work is cut into chunks: a range of seeds
over every combination still played, so that the runs of one seed of all
combinations meet in one worker, which adds their paired sums. Which worker
plays a chunk changes nothing, since every run starts from its own seed;
chunks are handed out a few at a time and taken back in seed order, so the
runs' rows (when asked for) reach the sinks in seed order through a buffer
of at most a few chunks.

A raced batch is played in rounds of seeds; after each round the rows that
the ranking finds worse than the top one with corrected confidence stop
being played (ranking.race_drops).

Ctrl-C: the workers ignore it and are ended at once by this process, which
keeps the runs finished so far and says that the batch was interrupted.
"""
import contextlib
import multiprocessing
import multiprocessing.connection
import os
import signal

from . import runner
from . import tally as tallies
from .race_rounds import RACE_ROUNDS, Race, rounds  # noqa: F401  (RACE_ROUNDS, rounds: the lab's names)

# --jobs takes at most this many worker processes per core: more only share the cores.
JOBS_PER_CORE = 4
# Chunks handed to the workers ahead of the one awaited, per worker.
AHEAD_PER_WORKER = 3

def default_jobs():
    return os.cpu_count() or 1


def most_jobs():
    return JOBS_PER_CORE * default_jobs()


# Names the start method of the worker processes ("fork" or "spawn") instead
# of the system's choice: the tests play spawn's way here (as on Windows).
START_VARIABLE = "QUORVEX_LAB_START"
START_METHODS = ("fork", "spawn")


def pool_context():
    """Worker processes by fork where the system has it, else by spawn (the
    worker's initializer is a function of this module, found by import:
    nothing depends on what a forked worker would inherit)."""
    wanted = os.environ.get(START_VARIABLE)
    if wanted:
        if wanted not in START_METHODS:
            raise ValueError("%s names %r; it takes %s" % (START_VARIABLE, wanted, " or ".join(START_METHODS)))
        return multiprocessing.get_context(wanted)
    methods = multiprocessing.get_all_start_methods()
    return multiprocessing.get_context("fork" if "fork" in methods else "spawn")


@contextlib.contextmanager
def sigint_held():
    """Holds Ctrl-C back while worker processes are started and recorded:
    one forked at the moment Ctrl-C came would be left playing, unrecorded,
    holding the command's output open. The children unblock it themselves."""
    held = hasattr(signal, "pthread_sigmask")
    if held:
        signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT})
    try:
        yield
    finally:
        if held:
            signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGINT})


def ignore_sigint():
    """In a child process: Ctrl-C is for the parent, which ends the child."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    if hasattr(signal, "pthread_sigmask"):
        signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGINT})


def seeds_per_chunk(total, jobs, active):
    # Small enough that the workers finish together and the bar moves, large
    # enough that handing chunks over (and merging their paired sums, which
    # grow with the square of the combinations) costs little.
    runs = max(1, min(50, total // (jobs * 16) or 1))
    return max(1, runs // active, (active + 24) // 25)


class Sinks:
    """What is done with each run beside the tally (None: nothing):
    `rows(index, results)` gets a chunk's runs of one combination in seed
    order; `keep_path` asks the runs of the seeds below it for their balance
    paths (None: none), `keep_rows` every run for its per-spin lines."""

    def __init__(self, rows=None, keep_path=None, keep_rows=False):
        self.rows, self.keep_path, self.keep_rows = rows, keep_path, keep_rows

    def wants_runs(self):
        return self.rows is not None


def play_chunk(host, combinations, chunk, keep_path, keep_rows, wants_runs):
    """Plays seeds start..stop-1 of the combinations `active`: the chunk's
    BatchTally part and, when wanted, its runs of each combination."""
    number, start, stop, active = chunk
    part = tallies.BatchTally(len(combinations))
    runs = {index: [] for index in active} if wants_runs else None
    for seed in range(start, stop):
        path = keep_path is not None and seed < keep_path
        found = {index: host.play(combinations[index], seed, keep_path=path, keep_rows=keep_rows)
                 for index in active}
        part.add_seed(found)
        if wants_runs:
            for index, result in found.items():
                runs[index].append(result)
    return number, part, runs


def _worker_main(connection, module_dir, combinations, keep_path, keep_rows, wants_runs):
    """A worker: plays the chunks it is sent until it is sent None."""
    ignore_sigint()
    try:
        host = runner.LabHost(module_dir)
        host.__enter__()  # bound for the life of the worker
        while True:
            chunk = connection.recv()
            if chunk is None:
                break
            connection.send(play_chunk(host, combinations, chunk, keep_path, keep_rows, wants_runs))
    except Exception as error:  # handed to the batch, which stops with it
        connection.send(WorkerFailed("%s: %s" % (type(error).__name__, error)))


class WorkerFailed(Exception):
    """A worker process could not go on (the batch ends with it)."""


class Workers:
    """Worker processes, each with a pipe of its own, so that one can be
    ended at any moment without leaving a shared queue locked."""

    def __init__(self, count, args):
        context = pool_context()
        self.idle, self.busy = [], {}
        self.processes = []
        for _ in range(count):
            mine, theirs = context.Pipe()
            process = context.Process(target=_worker_main, args=(theirs,) + args, daemon=True)
            process.start()
            theirs.close()
            self.processes.append(process)
            self.idle.append(mine)

    def send(self, chunk):
        connection = self.idle.pop()
        try:
            connection.send(chunk)
        except OSError:
            raise WorkerFailed("a worker process ended before it took chunk %r" % (chunk,)) from None
        self.busy[connection] = chunk

    def finished(self, timeout):
        """The chunks' results that came within `timeout` seconds."""
        found = []
        for connection in multiprocessing.connection.wait(list(self.busy), timeout):
            try:
                result = connection.recv()
            except EOFError:
                raise WorkerFailed("a worker process ended in the middle of chunk %r" % (self.busy[connection],))
            if isinstance(result, WorkerFailed):
                raise result
            del self.busy[connection]
            self.idle.append(connection)
            found.append(result)
        return found

    def close(self):
        for connection in self.idle:
            connection.send(None)
        for process in self.processes:
            process.join()

    def kill(self):
        """Ends every worker at once, wherever it is."""
        for process in self.processes:
            if process.is_alive():
                process.kill()
        for process in self.processes:
            process.join()


class Batch:
    def __init__(self, combinations, first, runs, *, jobs=1, module_dir=runner.DEFAULT_MODULE_DIR,
                 sinks=None, progress=None, host=None, race=None, rows=None):
        """`race`: None, or a function (BatchTally, active indices) -> the
        indices to stop playing, called after each round (race_rounds.Race);
        `rows`: the combination indices played (None: every one)."""
        self.combinations = list(combinations)
        self.rows = list(range(len(self.combinations))) if rows is None else sorted(rows)
        self.first, self.runs, self.jobs = first, runs, jobs
        self.module_dir = module_dir
        self.sinks = sinks or Sinks()
        self.progress = progress
        self.host = host  # a LabHost for the one-process batch (made when needed)
        self.race = race
        self.interrupted = False
        self.tally = tallies.BatchTally(len(self.combinations))
        self.dropped = {}     # combination index: the round (from 1) after which it stopped
        self.rounds = []      # per round: {"round", "first_seed", "last_seed", "playing", "dropped"}
        self.total = len(self.rows) * runs
        self._pool = None

    def _advance(self, count):
        if self.progress is not None:
            self.progress.advance(count)

    def run(self):
        """Plays the batch into self.tally (only the finished chunks when
        Ctrl-C came, then self.interrupted is set); returns the tally."""
        race = Race(self.race, self.first, self.runs, self.rows)
        self.dropped, self.rounds = race.dropped, race.rounds
        try:
            if self.jobs > 1:
                self._open_pool()
            self._advance(0)
            for number, (start, stop) in enumerate(race.spans, start=1):
                self._play_span(start, stop, race.active)
                # the runs the dropped rows will not play
                self.total -= race.decide(number, self.tally)
                if self.race and self.progress is not None:
                    self.progress.total = self.total
            self._close_pool()
        except KeyboardInterrupt:
            self.interrupted = True
            self._end_pool()
        except BaseException:
            self._end_pool()
            raise
        return self.tally

    def _chunks(self, start, stop, active):
        size = seeds_per_chunk(self.total, self.jobs, len(active))
        for number, at in enumerate(range(start, stop, size)):
            yield number, at, min(at + size, stop), tuple(active)

    def _take(self, part, runs):
        self.tally.merge(part)
        if runs is not None:
            for index in sorted(runs):
                self.sinks.rows(index, runs[index])
        self._advance(sum(t.runs for t in part.tallies))

    def _play_span(self, start, stop, active):
        work = self._chunks(start, stop, active)
        wants = self.sinks.wants_runs()
        if self._pool is None:
            host = self.host or runner.LabHost(self.module_dir)
            self.host = host
            with host:
                for chunk in work:
                    _, part, runs = play_chunk(host, self.combinations, chunk, self.sinks.keep_path,
                                               self.sinks.keep_rows, wants)
                    self._take(part, runs)
            return
        # chunks go out at most `ahead` past the one awaited, and are taken in order
        ahead = AHEAD_PER_WORKER * self.jobs
        arrived, awaited = {}, None
        chunks = iter(work)
        chunk = next(chunks, None)
        while chunk is not None or self._pool.busy or arrived:
            if awaited is None and chunk is not None:
                awaited = chunk[0]
            while chunk is not None and self._pool.idle and chunk[0] - awaited < ahead:
                self._pool.send(chunk)
                chunk = next(chunks, None)
            for number, part, runs in self._pool.finished(0.1):
                arrived[number] = (part, runs)
            self._advance(0)   # the bar's clock moves while a long run plays
            while awaited in arrived:
                self._take(*arrived.pop(awaited))
                awaited += 1

    def _open_pool(self):
        with sigint_held():
            self._pool = Workers(self.jobs, (self.module_dir, self.combinations, self.sinks.keep_path,
                                             self.sinks.keep_rows, self.sinks.wants_runs()))

    def _close_pool(self):
        pool, self._pool = self._pool, None
        if pool is not None:
            pool.close()

    def _end_pool(self):
        """Ends the workers at once (they may be in the middle of a run)."""
        pool, self._pool = self._pool, None
        if pool is not None:
            pool.kill()
