"""A chunk of a batch's runs (settings x a seed range) played at either
table, both handing back the same entries, one per combination: the sums a
Tally keeps, the per-seed columns of the paired sums and, when the outputs
want them, the runs.

`native` (the default): the engine's own decisions against the native
table, `_quorvex_lab.play_chunk`, one call per chunk with the interpreter
lock released; no Python code runs per run. `stand-in`: the engine's
Quorvex_Strategy at the Python stand-in table of host/, run by run, as
./play.sh plays it (runner.LabHost), for cross-checks. Either way run i at
seed S+i is `./play.sh --seed S+i --no-live-stats`, so a study, a store
or a shard gives the same figures whichever table played it.
"""
import array
import dataclasses
import importlib

from .. import module_paths, spin_log
from ..engine_contract import WON
from ..money import to_cents
from . import runner
from . import tally as tallies
from .run_result import RunResult
# The stand-in table's maximum stakes from the environment, which the
# native table does not read: with it set, only the stand-in plays as play.sh.
from .store import MAX_BETS_VARIABLE  # noqa: F401  (the lab's name)

NATIVE, STAND_IN = "native", "stand-in"
SIMULATORS = (NATIVE, STAND_IN)
NATIVE_MODULE = "_quorvex_lab"

# The entry's list of runs (with_runs): "runs" is the Tally's count of them.
RECORDS = "records"
RUN_FIELDS = tuple(field.name for field in dataclasses.fields(RunResult))


def load_native(module_dir):
    """The lab's native module from `module_dir` (ImportError when it is not built there)."""
    module_paths.use(module_dir)
    return importlib.import_module(NATIVE_MODULE)


@dataclasses.dataclass
class SeedColumns:
    """One combination's runs of a chunk, seed by seed, as the paired sums
    read them: ended and "Won" flags (bytes of 0 and 1) and the final
    balances in cents (0 where a run ended with an error)."""
    ended: bytes
    won: bytes
    cents: array.array

    @classmethod
    def from_native(cls, entry):
        cents = array.array("q")
        cents.frombytes(entry["seed_cents"])
        return cls(bytes(entry["seed_ended"]), bytes(entry["seed_won"]), cents)


def tally_of(entry):
    """The Tally of one combination's entry."""
    found = tallies.Tally()
    for name in tallies.Tally.INTS + tallies.Tally.LATER_INTS:
        setattr(found, name, entry[name])
    for name in tallies.Tally.HISTOGRAMS:
        setattr(found, name, dict(entry[name]))
    found.lowest = entry["lowest"]
    found.first_error = None if entry["first_error"] is None else list(entry["first_error"])
    found.seeds = [list(r) for r in entry["seeds"]]
    return found


def spin_rows(run):
    """The per-spin lines of a run entry that carries the table's ledger."""
    ledger = [dict(zip(("spin", "result", "staked_cents", "returned_cents", "balance_cents"), entry))
              for entry in run["ledger"]]
    return spin_log.rows(run["seed"], _Ledger(ledger), run.get("series") or [])


class _Ledger:
    def __init__(self, ledger):
        self.ledger = ledger


def run_of(run, keep_path, keep_rows):
    """The RunResult of a run entry; its balance path only when `keep_path`."""
    result = RunResult(**{name: run[name] for name in RUN_FIELDS if name in run})
    if not keep_path:
        result.path_cents = None
    if keep_rows and result.spin_rows is None:
        result.spin_rows = spin_rows(run)
    return result


@dataclasses.dataclass
class ChunkResult:
    """What a worker hands back of a chunk: each combination's Tally of its
    runs, its seeds' outcomes for the paired sums (SeedColumns), and its
    runs (RunResult lists) when the sinks want them (else None)."""
    number: int
    tallies: dict
    columns: dict
    runs: object

    def played(self):
        return sum(t.runs for t in self.tallies.values())


def chunk_result(chunk, entries, keep_path, keep_rows, wants_runs):
    """The ChunkResult of a chunk's entries (one per row of the chunk, in order)."""
    found_tallies, columns = {}, {}
    runs = {} if wants_runs else None
    for index, entry in zip(chunk.rows, entries):
        found_tallies[index] = tally_of(entry)
        columns[index] = SeedColumns.from_native(entry)
        if wants_runs:
            runs[index] = [run_of(run, keep_path is not None and run["seed"] < keep_path, keep_rows)
                           for run in entry[RECORDS]]
    return ChunkResult(chunk.number, found_tallies, columns, runs)


class NativePlayer:
    """Plays chunks through `_quorvex_lab.play_chunk`."""

    def __init__(self, module_dir):
        self.module = load_native(module_dir)

    def entries(self, combinations, first, count, with_runs, keep_rows):
        return self.module.play_chunk(combinations, first, count, with_runs)

    def close(self):
        pass


class StandInPlayer:
    """Plays chunks run by run at the Python stand-in table, into the
    native entry's very form."""

    def __init__(self, module_dir, host=None):
        self.host = host or runner.LabHost(module_dir)
        self.host.__enter__()   # bound until close

    def entries(self, combinations, first, count, with_runs, keep_rows):
        found = []
        for settings in combinations:
            part = tallies.Tally()
            ended, won, cents, runs = bytearray(), bytearray(), array.array("q"), []
            for seed in range(first, first + count):
                result = self.host.play(settings, seed, keep_path=with_runs, keep_rows=keep_rows)
                part.add(result)
                ok = result.error is None
                ended.append(ok)
                won.append(ok and result.outcome == WON)
                cents.append(to_cents(result.final_balance) if ok else 0)
                if with_runs:
                    runs.append({name: getattr(result, name) for name in RUN_FIELDS})
            entry = {name: getattr(part, name) for name in tallies.Tally.INTS + tallies.Tally.LATER_INTS}
            entry.update({name: getattr(part, name) for name in tallies.Tally.HISTOGRAMS})
            entry.update(lowest=part.lowest, first_error=part.first_error, seeds=part.seeds,
                         seed_ended=bytes(ended), seed_won=bytes(won), seed_cents=cents.tobytes())
            if with_runs:
                entry[RECORDS] = runs
            found.append(entry)
        return found

    def close(self):
        self.host.__exit__(None, None, None)


def player(simulator, module_dir, host=None):
    """The player of `simulator` (one of SIMULATORS)."""
    if simulator == NATIVE:
        return NativePlayer(module_dir)
    if simulator == STAND_IN:
        return StandInPlayer(module_dir, host)
    raise ValueError("a simulator is one of %s, not %r" % (", ".join(SIMULATORS), simulator))


def play(chunk_player, combinations, chunk, keep_path, keep_rows, wants_runs):
    """Plays the chunk's runs: its ChunkResult."""
    rows = [combinations[index] for index in chunk.rows]
    entries = chunk_player.entries(rows, chunk.start, chunk.stop - chunk.start, wants_runs, keep_rows)
    return chunk_result(chunk, entries, keep_path, keep_rows, wants_runs)
