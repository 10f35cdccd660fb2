"""Plays every run of a batch, in worker processes or in this one.

A batch is one or more combinations of settings, each played at the same
seeds first .. first+runs-1. The work is cut into chunks (a combination and
a range of seeds); which worker plays a chunk changes nothing, since every
run starts from its own seed, and the results are put back in seed order.

Ctrl-C: the workers ignore it and are ended at once by this process, which
keeps the runs finished so far and says that the batch was interrupted.
"""
import multiprocessing
import os
import signal

from . import runner

_worker = {}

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


def chunk_size(total, jobs):
    # Small enough that the workers finish together and Ctrl-C stops soon,
    # large enough that handing chunks over costs little.
    return max(1, min(50, total // (jobs * 16) or 1))


def chunks(combinations, first, runs, size):
    for index in range(len(combinations)):
        for start in range(first, first + runs, size):
            yield index, start, min(start + size, first + runs)


def _start_worker(module_dir, combinations, keep_path, keep_rows):
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    host = runner.LabHost(module_dir)
    host.__enter__()  # bound for the life of the worker
    _worker.update(host=host, combinations=combinations, keep_path=keep_path, keep_rows=keep_rows)


def _play_chunk(chunk):
    index, start, stop = chunk
    host, settings = _worker["host"], _worker["combinations"][index]
    return index, [host.play(settings, seed, keep_path=_worker["keep_path"],
                             keep_rows=_worker["keep_rows"]) for seed in range(start, stop)]


class Batch:
    def __init__(self, combinations, first, runs, *, jobs=1, module_dir=runner.DEFAULT_MODULE_DIR,
                 keep_path=False, keep_rows=False, progress=None, host=None):
        self.combinations = list(combinations)
        self.first, self.runs, self.jobs = first, runs, jobs
        self.module_dir = module_dir
        self.keep_path, self.keep_rows = keep_path, keep_rows
        self.progress = progress
        self.host = host  # a LabHost for the one-process batch (made when needed)
        self.interrupted = False
        self.results = [[] for _ in self.combinations]

    def _advance(self, count):
        if self.progress is not None:
            self.progress.advance(count)

    def run(self):
        """Plays the batch; returns the results of each combination in seed
        order (only the finished runs when Ctrl-C came)."""
        total = len(self.combinations) * self.runs
        work = list(chunks(self.combinations, self.first, self.runs, chunk_size(total, self.jobs)))
        try:
            if self.jobs == 1:
                self._run_here(work)
            else:
                self._run_pool(work)
        except KeyboardInterrupt:
            self.interrupted = True
        for found in self.results:
            found.sort(key=lambda r: r.seed)
        return self.results

    def _run_here(self, work):
        host = self.host or runner.LabHost(self.module_dir)
        with host:
            for index, start, stop in work:
                settings = self.combinations[index]
                for seed in range(start, stop):
                    self.results[index].append(host.play(settings, seed, keep_path=self.keep_path,
                                                         keep_rows=self.keep_rows))
                    self._advance(1)

    def _run_pool(self, work):
        context = pool_context()
        pool = context.Pool(self.jobs, initializer=_start_worker,
                            initargs=(self.module_dir, self.combinations, self.keep_path, self.keep_rows))
        try:
            for index, found in pool.imap_unordered(_play_chunk, work):
                self.results[index].extend(found)
                self._advance(len(found))
            pool.close()
        except BaseException:
            pool.terminate()
            raise
        finally:
            pool.join()


def default_jobs():
    return os.cpu_count() or 1
