"""Plays every run of a batch, in worker processes or in this one, and sums
them up as they arrive (tally.BatchTally), so that memory does not grow with
the number of runs.

A batch is one or more combinations of settings, each played at the same
seeds first .. first+runs-1. The work is cut into chunks (cut): a range of
seeds of a block of the combinations, small enough that every worker has
work whatever the shape of the batch and the bar moves. A worker plays a
chunk in one call of the native table, or run by run at the Python
stand-in (chunk_play.py: `simulator`), and hands back each combination's
Tally and its seeds' outcomes; once every combination of a seed range is
in, this process adds their paired sums, the range's seeds at once in
native code (pair_sums.py), exactly as if the runs of a seed had met in
one place. Which worker plays a chunk changes nothing, since every run starts
from its own seed; each worker holds the next chunk while it plays one, and
chunks are taken back in order (seed range by seed range), so the runs' rows
(when asked for) reach the sinks in seed order through a buffer of at most
a few chunks.

A raced batch is played in rounds of seeds; after each round the rows that
the ranking finds worse than the top one with corrected confidence stop
being played (ranking.race_drops).

Ctrl-C: the workers ignore it and are ended at once by this process, which
keeps the runs finished so far and says that the batch was interrupted.
The native table always plays in worker processes, one at least: there a
single run can last minutes (a trigger that hardly ever comes, a spin limit
of a billion), and only a process can be ended at once in the middle of
it; the stand-in plays in this process when one worker is asked for.
However this process ends, its workers end with it (end_with_parent), and
they hold no pipe end of the command's output (leave_the_output).
"""
import collections
import contextlib
import dataclasses
import multiprocessing
import multiprocessing.connection
import os
import signal

from .. import module_paths
from ..child_processes import end_with_parent
from . import chunk_play, runner
from . import tally as tallies
from .chunk_play import ChunkResult, SeedColumns  # noqa: F401  (the lab's names)
from .played import Played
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


# A chunk plays about this many runs at most, by the table that plays it:
# small enough that the workers finish together and the bar moves (a
# native chunk of the default settings takes a few tens of milliseconds,
# a stand-in one about as long at its own pace), large enough that handing
# it over and taking its tallies back costs the lab's process little.
MOST_CHUNK_RUNS = {chunk_play.NATIVE: 4000, chunk_play.STAND_IN: 200}
# Chunks per worker of a span, at least, when the runs allow.
CHUNKS_PER_WORKER = 16
# Chunks a worker holds at once: the next one is at hand when one ends, so a
# worker never waits for this process.
HELD_PER_WORKER = 2


@dataclasses.dataclass(frozen=True)
class Chunk:
    """Seeds start..stop-1 of the combinations `rows`; chunks are numbered
    in the order they are taken back, seed block by seed block."""
    number: int
    start: int
    stop: int
    rows: tuple
    block: int          # the seed block (start..stop) it is one row block of


# Seeds a seed block holds at least, where a chunk's runs allow: the paired
# sums of a block cost the lab's process one pass over the pairs of its
# rows, whatever its seeds, so a wide sweep's blocks of one seed each made
# that process the study's bottleneck.
LEAST_BLOCK_SEEDS = 256


def cut(start, stop, active, jobs, most=MOST_CHUNK_RUNS[chunk_play.NATIVE]):
    """The chunks of seeds start..stop-1 of the combinations `active`, one
    by one, each of about `most` runs at most: a seed range of every
    combination when that is small enough, else also a range of the
    combinations, so that every worker has work whatever the shape of the
    span (few seeds of many combinations or many seeds of few); a seed
    range of at least LEAST_BLOCK_SEEDS seeds where the runs allow."""
    seeds, rows = stop - start, len(active)
    runs = max(1, min(most, seeds * rows // (jobs * CHUNKS_PER_WORKER)))
    seed_size = max(1, min(seeds, max(runs // rows, min(LEAST_BLOCK_SEEDS, runs))))
    row_size = max(1, min(rows, runs // seed_size))
    row_blocks = [tuple(active[at:at + row_size]) for at in range(0, rows, row_size)]
    number = 0
    for block, at in enumerate(range(start, stop, seed_size)):
        for part in row_blocks:
            yield Chunk(number, at, min(at + seed_size, stop), part, block)
            number += 1


class Sinks:
    """What is done with each run beside the tally (None: nothing):
    `rows(index, results)` gets a chunk's runs of one combination in seed
    order; `keep_path` asks the runs of the seeds below it for their balance
    paths (None: none), `keep_rows` every run for its per-spin lines."""

    def __init__(self, rows=None, keep_path=None, keep_rows=False):
        self.rows, self.keep_path, self.keep_rows = rows, keep_path, keep_rows

    def wants_runs(self):
        return self.rows is not None




def leave_the_output(inherited):
    """In a child process: closes the pipe ends it inherited from the
    parent's other children and puts its stdout and stderr on os.devnull,
    so that it holds nothing a reader of the command's output waits on."""
    for fd in inherited:
        try:
            os.close(fd)
        except OSError:
            pass
    null = os.open(os.devnull, os.O_RDWR)
    for fd in (1, 2):
        os.dup2(null, fd)
    os.close(null)


def _worker_main(connection, parent_pid, inherited, module_dir, simulator, combinations, keep_path, keep_rows,
                 wants_runs):
    """A worker: plays the chunks it is sent until it is sent None."""
    ignore_sigint()
    end_with_parent(parent_pid)
    leave_the_output(inherited)
    try:
        player = chunk_play.player(simulator, module_dir)  # for the life of the worker
        while True:
            chunk = connection.recv()
            if chunk is None:
                break
            connection.send(chunk_play.play(player, combinations, chunk, keep_path, keep_rows, wants_runs))
    except EOFError:
        pass
    except Exception as error:  # handed to the batch, which stops with it
        connection.send(WorkerFailed("%s: %s" % (type(error).__name__, error)))


class WorkerFailed(Exception):
    """A worker process could not go on (the batch ends with it)."""


class Workers:
    """Worker processes, each with a pipe of its own, so that one can be
    ended at any moment without leaving a shared queue locked. Each holds
    up to HELD_PER_WORKER chunks; their results come back in the order sent."""

    def __init__(self, count, args):
        context = pool_context()
        forked = context.get_start_method() == "fork"
        self.held = {}          # connection: the chunks it was sent and has not handed back, in order
        self.processes = []
        for _ in range(count):
            mine, theirs = context.Pipe()
            # a forked child inherits this process's ends of the earlier workers' pipes
            inherited = [c.fileno() for c in self.held] + [mine.fileno()] if forked else []
            process = context.Process(target=_worker_main, args=(theirs, os.getpid(), inherited) + args,
                                      daemon=True)
            process.start()
            theirs.close()
            self.processes.append(process)
            self.held[mine] = collections.deque()

    def room(self):
        """A connection that can take one more chunk now (the emptiest), or None."""
        connection = min(self.held, key=lambda c: len(self.held[c]))
        return connection if len(self.held[connection]) < HELD_PER_WORKER else None

    def busy(self):
        return any(self.held.values())

    def send(self, connection, chunk):
        try:
            connection.send(chunk)
        except OSError:
            raise WorkerFailed("a worker process ended before it took chunk %r" % (chunk,)) from None
        self.held[connection].append(chunk)

    def finished(self, timeout):
        """The chunks' results that came within `timeout` seconds."""
        found = []
        waiting = [c for c, chunks in self.held.items() if chunks]
        for connection in multiprocessing.connection.wait(waiting, timeout):
            try:
                result = connection.recv()
            except EOFError:
                raise WorkerFailed("a worker process ended in the middle of chunk %r" % (self.held[connection][0],))
            if isinstance(result, WorkerFailed):
                raise result
            self.held[connection].popleft()
            found.append(result)
        return found

    def close(self):
        for connection in self.held:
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


class SeedBlocks:
    """The chunks' seed outcomes until every combination of a seed block is
    in; then their paired sums are added to the batch's tally, the
    block's seeds at once (tally.BatchTally.add_block, in native code)."""

    def __init__(self, tally, rows):
        self.tally, self.rows = tally, rows
        self.blocks = {}

    def take(self, chunk, columns):
        found = self.blocks.setdefault(chunk.block, {})
        found.update(columns)
        if len(found) < self.rows:
            return
        del self.blocks[chunk.block]
        self._add(found, chunk.stop - chunk.start)

    def _add(self, found, seeds):
        active = sorted(found)
        self.tally.add_block(active, [found[i] for i in active])

    def finish(self):
        """After Ctrl-C: the paired sums of the rows of each seed block
        that are in, so that every run taken is paired with the others of
        its seed."""
        for found in self.blocks.values():
            self._add(found, len(next(iter(found.values())).ended))
        self.blocks.clear()


class Batch:
    def __init__(self, combinations, first, runs, *, jobs=1, module_dir=None,
                 sinks=None, progress=None, host=None, race=None, rows=None, simulator=chunk_play.NATIVE):
        """`race`: None, or a function (BatchTally, active indices) -> the
        indices to stop playing, called after each round (race_rounds.Race);
        `rows`: the combination indices played (None: every one);
        `simulator`: the table that plays (chunk_play.SIMULATORS)."""
        self.combinations = list(combinations)
        self.rows = list(range(len(self.combinations))) if rows is None else sorted(rows)
        self.first, self.runs, self.jobs = first, runs, jobs
        self.module_dir = module_paths.default_module_dir() if module_dir is None else module_dir
        self.sinks = sinks or Sinks()
        self.progress = progress
        self.host = host  # a LabHost for the one-process batch at the stand-in (made when needed)
        if simulator not in chunk_play.SIMULATORS:
            raise ValueError("a simulator is one of %s, not %r" % (", ".join(chunk_play.SIMULATORS), simulator))
        self.simulator = simulator
        self._player = None   # the one-process batch's chunk_play player
        self.race = race
        self.interrupted = False
        self.tally = tallies.BatchTally(len(self.combinations))
        self.dropped = {}     # combination index: the round (from 1) after which it stopped
        self.rounds = []      # per round: {"round", "first_seed", "last_seed", "playing", "dropped"}
        self.total = len(self.rows) * runs
        self._pool = None
        self._blocks = None   # SeedBlocks of the span playing

    def _advance(self, count):
        if self.progress is not None:
            self.progress.advance(count)

    def run(self):
        """Plays the batch into self.tally (only the finished chunks when
        Ctrl-C came, then self.interrupted is set); returns the tally."""
        race = Race(self.race, self.first, self.runs, self.rows)
        self.dropped, self.rounds = race.dropped, race.rounds
        try:
            chunk_play.load_native(self.module_dir)   # the paired sums are native whichever table plays
        except ImportError:
            if self.simulator == chunk_play.NATIVE:
                raise
            # a build without the native module (no libcrypto): the stand-in's pairs are summed in Python
        try:
            if self.jobs > 1 or self.simulator == chunk_play.NATIVE:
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
            if self._blocks is not None:
                self._blocks.finish()
        except BaseException:
            self._end_pool()
            raise
        return self.tally

    def outcome(self):
        """The Played of this batch, once run."""
        return Played(self.tally, self.dropped, self.rounds, self.interrupted, self.total,
                      sum(t.runs for t in self.tally.tallies), 0, self.jobs)

    def _take(self, chunk, result, blocks):
        """A chunk's result, taken in chunk order: its runs reach the sinks
        in seed order."""
        self.tally.merge_tallies(result.tallies)
        blocks.take(chunk, result.columns)
        if result.runs is not None:
            for index in sorted(result.runs):
                self.sinks.rows(index, result.runs[index])
        self._advance(result.played())

    def _play_span(self, start, stop, active):
        chunks = cut(start, stop, active, self.jobs, MOST_CHUNK_RUNS[self.simulator])
        blocks = self._blocks = SeedBlocks(self.tally, len(active))
        wants = self.sinks.wants_runs()
        if self._pool is None:
            if self.simulator == chunk_play.STAND_IN and self.host is None:
                self.host = runner.LabHost(self.module_dir)
            if self._player is None:
                self._player = chunk_play.player(self.simulator, self.module_dir, self.host)
            try:
                for chunk in chunks:
                    result = chunk_play.play(self._player, self.combinations, chunk, self.sinks.keep_path,
                                             self.sinks.keep_rows, wants)
                    self._take(chunk, result, blocks)
            finally:
                self._player.close()
                self._player = None
            return
        # chunks go out at most `ahead` past the one awaited, and are taken in order
        ahead = AHEAD_PER_WORKER * self.jobs
        arrived, sent = {}, collections.deque()   # sent: in order, the one awaited first
        chunk = next(chunks, None)
        while chunk is not None or sent:
            while chunk is not None and len(sent) < ahead:
                connection = self._pool.room()
                if connection is None:
                    break
                self._pool.send(connection, chunk)
                sent.append(chunk)
                chunk = next(chunks, None)
            for result in self._pool.finished(0.1):
                arrived[result.number] = result
            self._advance(0)   # the bar's clock moves while a long run plays
            while sent and sent[0].number in arrived:
                awaited = sent.popleft()
                self._take(awaited, arrived.pop(awaited.number), blocks)

    def _open_pool(self):
        with sigint_held():
            self._pool = Workers(self.jobs, (self.module_dir, self.simulator, self.combinations, self.sinks.keep_path,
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
