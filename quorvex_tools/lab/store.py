"""A study's store (`--store FILE.db`, SQLite): the mergeable part of each
finished chunk of runs, with the settings that made it, so that a batch
stopped by Ctrl-C, a crash or SIGKILL goes on where it stopped, and a larger
--runs extends a finished study with the next seeds.

Tables:
    study   one row: `format` (this layout's number) and `identity`, the
            canonical JSON of what decides a run's result (every
            combination's settings but the seed, in the order the flags list
            them, and the swept fields); a store of another identity is refused
    chunks  one row per stored chunk: `first_seed`, `last_seed` (the seeds
            first..last, every combination that was played at them) and
            `part`, the chunk's tally.BatchTally as JSON text

A chunk is written in one transaction, so a process killed at any moment
leaves whole chunks only. The seeds of the chunks are absolute: a batch
takes the stored chunks that lie inside its own seed range (none twice) and
plays the rest, so the same store serves a longer study, a study started at
another seed or a shard of it.
"""
import json
import os
import sqlite3
import time

from ..cli import UsageError
from . import tally as tallies

FLAG = "--store"
FORMAT = 1
ACCEPTS = "a file path in an existing folder where a store can be written (FILE.db)"

_SCHEMA = """
CREATE TABLE study (format INTEGER NOT NULL, identity TEXT NOT NULL);
CREATE TABLE chunks (first_seed INTEGER NOT NULL, last_seed INTEGER NOT NULL, part TEXT NOT NULL);
CREATE INDEX chunks_by_seed ON chunks (first_seed, last_seed);
"""


def identity(combinations, swept):
    """The canonical JSON text of what decides the runs' results."""
    settings = []
    for combination in combinations:
        values = combination.as_dict()
        del values["seed"]
        settings.append(values)
    return json.dumps({"combinations": settings, "swept": list(swept)}, sort_keys=True, separators=(",", ":"))


def _connect(path, mode):
    # uri mode "rw" never makes a file; "rwc" makes it when missing
    uri = "file:%s?mode=%s" % (_uri_path(path), mode)
    return sqlite3.connect(uri, uri=True, isolation_level=None, timeout=30)


def _uri_path(path):
    return os.path.abspath(path).replace("%", "%25").replace("?", "%3f").replace("#", "%23")


def _read_identity(connection):
    rows = connection.execute("SELECT format, identity FROM study").fetchall()
    if len(rows) != 1:
        raise sqlite3.DatabaseError("no study row")
    return rows[0]


def check(path, study_identity):
    """Before anything runs: the absolute path of a store that can be
    written and, when it exists, was made with these settings; UsageError
    (nothing written) otherwise. A missing file is not made here."""
    text = str(path)
    absolute = os.path.abspath(text)
    if not text.strip() or os.path.isdir(absolute) or not os.path.isdir(os.path.dirname(absolute)):
        raise UsageError(FLAG, ACCEPTS, text)
    if not os.path.exists(absolute):
        try:
            # a file the check makes is removed again
            with open(absolute, "x"):
                pass
            os.remove(absolute)
        except OSError:
            raise UsageError(FLAG, ACCEPTS, text) from None
        return absolute
    try:
        connection = _connect(absolute, "rw")
    except sqlite3.Error:
        raise UsageError(FLAG, ACCEPTS, text) from None
    try:
        try:
            found_format, found_identity = _read_identity(connection)
        except sqlite3.Error:
            raise UsageError(FLAG, "a store the lab wrote (FILE.db), or a new file", text) from None
        if found_format != FORMAT:
            raise UsageError(FLAG, "a store of this lab's format %d, not %r (a new file starts one)"
                             % (FORMAT, found_format), text)
        if found_identity != study_identity:
            raise UsageError(FLAG, "a store of the same settings and sweep (this one holds %s)"
                             % describe(found_identity), text)
        try:
            # takes the write lock and gives it back: writes nothing
            connection.execute("BEGIN IMMEDIATE")
            connection.execute("ROLLBACK")
        except sqlite3.Error:
            raise UsageError(FLAG, ACCEPTS, text) from None
    finally:
        connection.close()
    return absolute


def describe(found_identity):
    """A store's identity in a few words, for the refusal of another one."""
    try:
        values = json.loads(found_identity)
        combinations = values["combinations"]
        first = combinations[0]
    except (ValueError, KeyError, IndexError, TypeError):
        return "settings this lab cannot read"
    fields = ("type", "prog", "window", "base_unit", "balance", "goal", "max_loss")
    text = ", ".join("%s %s" % (f.replace("_", " "), first.get(f)) for f in fields)
    if len(combinations) > 1:
        text = "a sweep of %s over %d combinations, the first %s" % (", ".join(values["swept"]) or "settings",
                                                                       len(combinations), text)
    return text


class Store:
    """An open store (see the module text). `open` makes a new file."""

    def __init__(self, path, study_identity, combinations):
        self.path, self.combinations = path, combinations
        self.connection = _connect(path, "rwc")
        self.connection.execute("PRAGMA journal_mode=WAL")
        self.connection.execute("PRAGMA synchronous=NORMAL")
        self.connection.execute("BEGIN IMMEDIATE")
        try:
            tables = {row[0] for row in self.connection.execute("SELECT name FROM sqlite_master WHERE type='table'")}
            if "study" not in tables:
                for statement in filter(str.strip, _SCHEMA.split(";")):
                    self.connection.execute(statement)
                self.connection.execute("INSERT INTO study (format, identity) VALUES (?, ?)",
                                        (FORMAT, study_identity))
            elif _read_identity(self.connection) != (FORMAT, study_identity):
                raise ValueError("%s holds another study" % path)
            self.connection.execute("COMMIT")
        except BaseException:
            self.connection.execute("ROLLBACK")
            self.connection.close()
            raise

    def close(self):
        self.connection.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def chunks(self):
        """Every stored chunk: [(first seed, last seed)] in seed order."""
        return self.connection.execute("SELECT first_seed, last_seed FROM chunks ORDER BY first_seed, last_seed"
                                       ).fetchall()

    def stored_within(self, first, last):
        """The stored parts whose seeds lie inside first..last, none
        overlapping another, merged into one BatchTally, and the seed ranges
        they cover, [(first, last)] in order."""
        found = tallies.BatchTally(self.combinations)
        covered = []
        rows = self.connection.execute(
            "SELECT first_seed, last_seed, part FROM chunks WHERE first_seed >= ? AND last_seed <= ? "
            "ORDER BY first_seed, last_seed DESC", (first, last))
        for low, high, part in rows:
            if covered and low <= covered[-1][1]:
                continue  # a chunk that another one taken already covers in part
            found.merge(tallies.BatchTally.from_json(json.loads(part)))
            if covered and covered[-1][1] + 1 == low:
                covered[-1] = (covered[-1][0], high)
            else:
                covered.append((low, high))
        return found, covered

    def add(self, first, last, part):
        """Stores one finished chunk (a BatchTally of seeds first..last) in one transaction."""
        text = json.dumps(part.to_json(), separators=(",", ":"), allow_nan=False)
        self.connection.execute("BEGIN IMMEDIATE")
        try:
            self.connection.execute("INSERT INTO chunks (first_seed, last_seed, part) VALUES (?, ?, ?)",
                                    (first, last, text))
        except BaseException:
            self.connection.execute("ROLLBACK")
            raise
        self.connection.execute("COMMIT")


def missing(first, last, covered):
    """The seed ranges of first..last that `covered` (sorted, inside it)
    leaves to play: [(first, last)]."""
    gaps, at = [], first
    for low, high in covered:
        if low > at:
            gaps.append((at, low - 1))
        at = max(at, high + 1)
    if at <= last:
        gaps.append((at, last))
    return gaps


def seeds_of(part):
    """(first, last) seed of a chunk's BatchTally, or None when it holds no run."""
    ranges = [t.seeds for t in part.tallies if t.seeds]
    if not ranges:
        return None
    return min(r[0][0] for r in ranges), max(r[-1][1] for r in ranges)


class ChunkWriter:
    """Takes a batch's chunk parts as they finish, in seed order, and stores
    them: the parts of consecutive seeds are joined and written as one
    chunk at most every `every` seconds (and whatever is left on flush), so
    a process killed loses at most that much play."""

    def __init__(self, study_store, every=1.0, clock=time.monotonic):
        self.store, self.every, self.clock = study_store, every, clock
        self.pending, self.span = None, None
        self.written = clock()

    def __call__(self, part):
        span = seeds_of(part)
        if span is None:
            return
        if self.pending is not None and span[0] != self.span[1] + 1:
            self.flush()
        if self.pending is None:
            self.pending, self.span = tallies.BatchTally(len(part.tallies)), span
        self.pending.merge(part)
        self.span = (self.span[0], span[1])
        if self.clock() - self.written >= self.every:
            self.flush()

    def flush(self):
        if self.pending is not None:
            self.store.add(self.span[0], self.span[1], self.pending)
            self.pending, self.span = None, None
        self.written = self.clock()


class StoredBatch:
    """A batch played against a store: the seeds first..first+runs-1 that
    the store lacks are played (each missing range by its own batch) and
    stored as they finish; `tally` is the stored part merged with the new.
    `make_batch(first, runs, parts)` makes the batch of one range, whose
    chunk parts go to `parts` in seed order. It has what the lab reads of a
    Batch: tally, interrupted, dropped, rounds, total."""

    def __init__(self, study_store, make_batch, combinations, first, runs, progress=None):
        self.store, self.make_batch = study_store, make_batch
        self.first, self.runs, self.progress = first, runs, progress
        self.total = combinations * runs
        self.tally = tallies.BatchTally(combinations)
        self.interrupted = False
        self.dropped, self.rounds = {}, []
        self.resumed = 0          # runs taken from the store

    def run(self):
        last = self.first + self.runs - 1
        stored, covered = self.store.stored_within(self.first, last)
        self.tally.merge(stored)
        self.resumed = sum(t.runs for t in stored.tallies)
        if self.progress is not None and self.resumed:
            self.progress.advance(self.resumed)
        writer = ChunkWriter(self.store)
        try:
            for low, high in missing(self.first, last, covered):
                work = self.make_batch(low, high - low + 1, writer)
                work.run()
                self.tally.merge(work.tally)
                if work.interrupted:
                    self.interrupted = True
                    break
        finally:
            writer.flush()
        return self.tally
