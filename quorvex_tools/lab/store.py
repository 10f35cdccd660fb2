"""A study's store (`--store FILE.db`, SQLite): the mergeable part of each
finished chunk of runs, with the settings that made it, so that a batch
stopped by Ctrl-C, a crash or SIGKILL goes on where it stopped, and a larger
--runs extends a finished study with the next seeds.

Tables:
    study   one row: `format` (this layout's number) and `identity`, the
            canonical JSON of what decides a run's result (every
            combination's settings but the seed, in the order the flags list
            them, and the swept fields); a store of another identity is refused
    maximums  one row, `max_bets`: the stand-in table's maximum stakes as the
            environment gave them when the store was made (RULVANTA_MAX_BETS,
            "" when unset), which decide runs beyond the settings; a store
            made before they were kept has no such table
    chunks  one row per stored chunk: `first_seed`, `last_seed` (the seeds
            first..last), `rows` (the combinations played at them as a JSON
            list of indices, NULL for every combination: a raced round plays
            the rows still in the race) and `part`, the chunk's
            tally.BatchTally as JSON text

A chunk is written in one transaction, so a process killed at any moment
leaves whole chunks only. The seeds of the chunks are absolute: a batch
takes the stored chunks that lie inside its own seed range (none twice) and
of at least its rows, and plays the rest, so the same store serves a longer
study, a study started at another seed, a shard of it or a race of its
rows. A raced batch takes each round's stored chunks in turn: the rows a
round plays follow from the tallies of the rounds before it alone, so a
race stopped at any moment and run again reaches the same decisions.
"""
import json
import os
import sqlite3

from .. import whole_file
from ..cli import UsageError, cannot_write
from . import race_rounds, tally as tallies
from .combination_json import settings_values
from .played import Played

FLAG = "--store"
FORMAT = 1
ACCEPTS = "a file path in an existing folder where a store can be written (FILE.db)"

_SCHEMA = """
CREATE TABLE study (format INTEGER NOT NULL, identity TEXT NOT NULL);
CREATE TABLE chunks (first_seed INTEGER NOT NULL, last_seed INTEGER NOT NULL, part TEXT NOT NULL, rows TEXT);
CREATE INDEX chunks_by_seed ON chunks (first_seed, last_seed);
CREATE TABLE maximums (max_bets TEXT NOT NULL);
"""
# The stand-in table's maximum stakes from the environment (host/Rulvanta.py reads it).
MAX_BETS_VARIABLE = "RULVANTA_MAX_BETS"


def table_maximums(environment=os.environ):
    """The stand-in table's maximum stakes as the environment gives them ("" when unset)."""
    return environment.get(MAX_BETS_VARIABLE, "").strip()


def _read_maximums(connection):
    """The maximums a store was made with, or None for a store made before they were kept."""
    tables = {row[0] for row in connection.execute("SELECT name FROM sqlite_master WHERE type='table'")}
    if "maximums" not in tables:
        return None
    rows = connection.execute("SELECT max_bets FROM maximums").fetchall()
    return rows[0][0] if len(rows) == 1 else None


def _said(maximums):
    return "%s=%s" % (MAX_BETS_VARIABLE, maximums) if maximums else "%s unset" % MAX_BETS_VARIABLE


def identity(combinations, swept):
    """The canonical JSON text of what decides the runs' results."""
    settings = []
    for combination in combinations:
        values = settings_values(combination)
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


def check(path, study_identity, maximums=None):
    """Before anything runs: the absolute path of a store that can be
    written and, when it exists, was made with these settings and these
    table maximums (`maximums`, table_maximums() when None; an empty file
    is a new store); UsageError (nothing written) otherwise. A missing
    file is not made here."""
    maximums = table_maximums() if maximums is None else maximums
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
        except OSError as error:
            raise UsageError(FLAG, cannot_write(absolute, error), text) from None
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
            if _holds_no_table(connection) and _is_sqlite_file(absolute):
                # a store whose making was stopped before its first table (a full disk): a new store
                _check_write_lock(connection, text)
                return absolute
            found_format, found_identity = _read_identity(connection)
        except sqlite3.Error:
            raise UsageError(FLAG, "a store the lab wrote (FILE.db), or a new file", text) from None
        if found_format != FORMAT:
            raise UsageError(FLAG, "a store of this lab's format %d, not %r (a new file starts one)"
                             % (FORMAT, found_format), text)
        if found_identity != study_identity:
            raise UsageError(FLAG, "a store of the same settings and sweep (this one holds %s)"
                             % describe(found_identity), text)
        stored = _read_maximums(connection)
        if stored is not None and stored != maximums:
            raise UsageError(FLAG, "a store made with the table maximums of now, %s (this one was made with %s: "
                                   "its runs would differ from those played now)" % (_said(maximums), _said(stored)),
                             text)
        _check_write_lock(connection, text)
    finally:
        connection.close()
    return absolute


def _is_sqlite_file(path):
    """Whether the file begins as every SQLite database does (a file of
    /proc says 0 bytes, which SQLite takes for an empty database)."""
    try:
        with open(path, "rb") as f:
            return f.read(len(_SQLITE_HEADER)) == _SQLITE_HEADER
    except OSError:
        return False


_SQLITE_HEADER = b"SQLite format 3\0"


def _holds_no_table(connection):
    return connection.execute("SELECT count(*) FROM sqlite_master").fetchone()[0] == 0


def _check_write_lock(connection, text):
    try:
        # takes the write lock and gives it back: writes nothing
        connection.execute("BEGIN IMMEDIATE")
        connection.execute("ROLLBACK")
    except sqlite3.Error:
        raise UsageError(FLAG, ACCEPTS, text) from None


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

    def __init__(self, path, study_identity, count, maximums=None):
        self.path, self.count = path, count
        try:
            self._open(study_identity, maximums)
        except sqlite3.OperationalError as error:
            raise self.write_failed(error) from None

    def write_failed(self, error):
        """The WriteFailed of an SQLite error that writing the store met (a full disk, a file too large)."""
        return whole_file.WriteFailed(self.path, "SQLite: %s; the store keeps every chunk finished before, "
                                      "and the same command goes on from them" % error)

    def _open(self, study_identity, maximums):
        path = self.path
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
                self.connection.execute("INSERT INTO maximums (max_bets) VALUES (?)",
                                        (table_maximums() if maximums is None else maximums,))
            elif _read_identity(self.connection) != (FORMAT, study_identity):
                raise ValueError("%s holds another study" % path)
            columns = {row[1] for row in self.connection.execute("PRAGMA table_info(chunks)")}
            if "rows" not in columns:
                # a store written before races were stored: its chunks hold every combination
                self.connection.execute("ALTER TABLE chunks ADD COLUMN rows TEXT")
            self.connection.execute("COMMIT")
        except BaseException:
            if self.connection.in_transaction:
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

    def stored_within(self, first, last, rows=None):
        """The stored parts whose seeds lie inside first..last and that
        played at least `rows` (combination indices; None: every one), none
        overlapping another, merged into one BatchTally of `rows` alone, and
        the seed ranges they cover, [(first, last)] in order."""
        wanted = None if rows is None or len(rows) == self.count else sorted(rows)
        stored = tallies.BatchTally(self.count)
        covered = []
        chunks = self.connection.execute(
            "SELECT first_seed, last_seed, part, rows FROM chunks WHERE first_seed >= ? AND last_seed <= ? "
            "ORDER BY first_seed, last_seed DESC", (first, last))
        for low, high, part, played in chunks:
            played = None if played is None else json.loads(played)
            if played is not None and (wanted is None or not set(wanted) <= set(played)):
                continue  # a chunk of fewer rows than these
            if covered and low <= covered[-1][1]:
                continue  # a chunk that another one taken already covers in part
            values = json.loads(part)
            if wanted is not None and played != wanted:
                values = only_rows(values, wanted)
            stored.merge(tallies.BatchTally.from_json(values))
            if covered and covered[-1][1] + 1 == low:
                covered[-1] = (covered[-1][0], high)
            else:
                covered.append((low, high))
        return stored, covered

    def add(self, first, last, part, rows=None):
        """Stores one finished chunk (a BatchTally of seeds first..last of
        `rows`, None: every combination) in one transaction."""
        text = json.dumps(part.to_json(), separators=(",", ":"), allow_nan=False)
        played = None if rows is None or len(rows) == self.count else json.dumps(sorted(rows))
        try:
            self.connection.execute("BEGIN IMMEDIATE")
            try:
                self.connection.execute("INSERT INTO chunks (first_seed, last_seed, part, rows) VALUES (?, ?, ?, ?)",
                                        (first, last, text, played))
                self.connection.execute("COMMIT")
            except BaseException:
                if self.connection.in_transaction:  # a failed COMMIT may have rolled back already
                    self.connection.execute("ROLLBACK")
                raise
        except sqlite3.OperationalError as error:
            raise self.write_failed(error) from None


def only_rows(values, rows):
    """A BatchTally's JSON with the runs of `rows` alone: what playing
    those rows only would have left (read as JSON, whatever the tally keeps inside)."""
    keep = set(rows)
    empty = tallies.Tally().to_json()
    return {"tallies": [t if i in keep else empty for i, t in enumerate(values["tallies"])],
            "pairs": [p for p in values["pairs"] if p[0] in keep and p[1] in keep]}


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
    """A batch played against a store, round by round (race_rounds.Race:
    one round of every seed unless it is raced): the seeds of a round that
    the store lacks for the round's rows are played chunk by chunk, each
    chunk (a seed range of those rows) by a batch of its own, and stored
    when it has finished; `tally` is what the store held merged with what
    was played, and a raced round's drops are decided from it once the
    round is whole. `make_batch(first, runs, rows)` makes the batch of one
    chunk: its run() returns its BatchTally and sets its `interrupted` on
    Ctrl-C (the runs of an interrupted chunk count in this sitting's
    summary, and are not stored); `chunk_seeds(rows)` the most seeds of a
    chunk of `rows` rows (a round's last chunk ends with the round). It has what the lab
    reads of a batch: tally, interrupted, dropped, rounds, total, and
    `workers`."""

    def __init__(self, study_store, make_batch, count, first, runs, chunk_seeds, progress=None, race=None):
        self.store, self.make_batch = study_store, make_batch
        self.first, self.runs, self.chunk_seeds = first, runs, chunk_seeds
        self.progress = progress
        self.race = race_rounds.Race(race, first, runs, range(count))
        self.total = count * runs
        self.tally = tallies.BatchTally(count)
        self.interrupted = False
        self.dropped, self.rounds = self.race.dropped, self.race.rounds
        self.from_store = 0          # runs the store held
        self.played = 0              # runs played in this sitting
        self.workers = 0             # the most workers a chunk's batch had (0: the store held every run)

    def run(self):
        for number, (start, stop) in enumerate(self.race.spans, start=1):
            if not self._play_round(start, stop - 1, self.race.active):
                return self.tally
            self.total -= self.race.decide(number, self.tally)
            if self.progress is not None:
                self.progress.total = self.total
        return self.tally

    def _play_round(self, first, last, rows):
        """Takes the stored chunks of first..last of `rows` and plays the
        rest: whether the round was finished (else Ctrl-C came)."""
        stored, covered = self.store.stored_within(first, last, rows)
        self.tally.merge(stored)
        held = sum(t.runs for t in stored.tallies)
        self.from_store += held
        if self.progress is not None and held:
            self.progress.advance(held)
        size = self.chunk_seeds(len(rows))
        for low, high in missing(first, last, covered):
            for piece_first, piece_last in pieces(low, high, size):
                work = self.make_batch(piece_first, piece_last - piece_first + 1, rows)
                self.workers = max(self.workers, work.jobs)
                part = work.run()
                self.tally.merge(part)
                self.played += sum(t.runs for t in part.tallies)
                if work.interrupted:
                    self.interrupted = True
                    return False
                self.store.add(piece_first, piece_last, part, rows)
        return True

    def outcome(self):
        """The Played of this batch, once run."""
        return Played(self.tally, self.dropped, self.rounds, self.interrupted, self.total, self.played,
                      self.from_store, self.workers)
