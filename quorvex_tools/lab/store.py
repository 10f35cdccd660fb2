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

from ..cli import UsageError
from . import document, tally as tallies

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
        values = document.settings_values(combination)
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


def _is_empty(path):
    """Whether `path` is a file with nothing in it, read rather than asked of
    its size (the files of /proc say 0 bytes and hold text)."""
    try:
        with open(path, "rb") as f:
            return os.path.isfile(path) and f.read(1) == b""
    except OSError:
        return False


def check(path, study_identity):
    """Before anything runs: the absolute path of a store that can be
    written and, when it exists, was made with these settings (an empty
    file is a new store); UsageError (nothing written) otherwise. A missing
    file is not made here."""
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
    if _is_empty(absolute):
        # an empty file (`touch`, a temporary file) is a new store, as SQLite reads it
        try:
            with open(absolute, "a"):
                pass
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

    def __init__(self, path, study_identity, count):
        self.path, self.count = path, count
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
        found = tallies.BatchTally(self.count)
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


def pieces(first, last, size):
    """first..last cut into ranges of at most `size` seeds: [(first, last)]."""
    return [(low, min(low + size - 1, last)) for low in range(first, last + 1, size)]


class StoredBatch:
    """A batch played against a store: the seeds first..first+runs-1 that
    the store lacks are played chunk by chunk, each chunk (a seed range of
    every combination) by a batch of its own, and stored when it has
    finished; `tally` is what the store held merged with what was played.
    `make_batch(first, runs)` makes the batch of one chunk: its run()
    returns its BatchTally and sets its `interrupted` on Ctrl-C (the runs of
    an interrupted chunk count in this sitting's summary, and are not
    stored). It has what the lab reads of a batch: tally, interrupted,
    dropped, rounds, total."""

    def __init__(self, study_store, make_batch, count, first, runs, chunk_seeds, progress=None):
        self.store, self.make_batch = study_store, make_batch
        self.first, self.runs, self.chunk_seeds = first, runs, chunk_seeds
        self.progress = progress
        self.total = count * runs
        self.tally = tallies.BatchTally(count)
        self.interrupted = False
        self.dropped, self.rounds = {}, []
        self.from_store = 0          # runs the store held
        self.played = 0              # runs played in this sitting

    def run(self):
        last = self.first + self.runs - 1
        stored, covered = self.store.stored_within(self.first, last)
        self.tally.merge(stored)
        self.from_store = sum(t.runs for t in stored.tallies)
        if self.progress is not None and self.from_store:
            self.progress.advance(self.from_store)
        for low, high in missing(self.first, last, covered):
            for piece_first, piece_last in pieces(low, high, self.chunk_seeds):
                work = self.make_batch(piece_first, piece_last - piece_first + 1)
                part = work.run()
                self.tally.merge(part)
                self.played += sum(t.runs for t in part.tallies)
                if work.interrupted:
                    self.interrupted = True
                    return self.tally
                self.store.add(piece_first, piece_last, part)
        return self.tally
