"""The lab's JSON document, both ways: written by the lab and the merge,
read back by the merge as a part of a batch.

One combination is {"settings", "summary", "runs"}; a sweep is {"swept",
"combinations": [... each also with its "combination" index, the order
the flags list them ...], "ranking"} and, raced, "rounds". A sweep's
"ranking" holds {by, best, tied, frontier, procedure, verdicts (the answer's lines), below_edge} and, with
--confirm, "confirm" {seeds, rows [{label, summary}]}. A summary carries
its row's "rank" (with on_frontier) and "race" (with dropped_by). Beside them "part" is the batch's
tally.BatchTally as JSON (its mergeable sums), written for a shard or a
stored batch, so that a part of any size joins in memory that does not
grow with its runs. A document without "part" is summed up again from its
runs, which keep their seeds and all the summary needs. The lists of runs
are written only on request (--json-runs); without them a document carries
the part (but a race's, whose rows played different seeds). Beside
the part, "seeds" is [first, last], the seeds the batch was asked to play
(every row's, but for the rows a race dropped), and "shard" [K, N] for
shard K of N, so that a merge can tell a part that lacks seeds it claims,
and which shard is missing. "simulator" names the table that played the
lab's runs ("native" or "stand-in": the same runs either way; a merge of
parts played at both names both, "native, stand-in").
"""
import json

from .. import whole_file
from . import document_check, parts, tally as tallies
from .combination_json import settings_of, settings_values
from .run_result import RunResult
from .run_rows import StreamedRuns
from .summary_record import SizingModel

PART = "part"
SIMULATOR = "simulator"
SEEDS = "seeds"
SHARD = "shard"


def run_entries(runs):
    """The runs' entries; the lab's own stream from where it put them as they arrived."""
    if runs is None:
        return []
    return runs if isinstance(runs, StreamedRuns) else [r.to_json() for r in runs]


def combination_entry(row, runs):
    values = settings_values(row.settings)
    values["runs"] = runs
    return {"settings": values, "summary": row.summary_json(), "runs": run_entries(row.runs)}


def build(rows, runs, swept, combinations, ranking=None, rounds=None, part=None, with_runs=True, seeds=None,
          shard=None, simulator=None):
    """The document of `rows` (best first in a sweep) of `runs` runs per
    combination, `combinations` in the flags' order; `ranking` and
    `rounds` a sweep's own; `part` the BatchTally to carry; the runs'
    lists only `with_runs`;
    `seeds` (first, last) asked for, `shard` (K, N) of a shard; `simulator`
    the table that played the runs (chunk_play.SIMULATORS), when known."""
    entries = [combination_entry(row, runs) for row in rows]
    if len(entries) == 1 and not swept:
        document = entries[0]
    else:
        for row, entry in zip(rows, entries):
            entry["combination"] = combinations.index(row.settings)
        document = {"swept": list(swept), "combinations": entries}
        if ranking is not None:
            document["ranking"] = ranking.to_json()
            if rounds is not None:
                document["rounds"] = [r.to_json() for r in rounds]
    if not with_runs:
        for entry in entries:
            del entry["runs"]
    if part is not None:
        document[PART] = part.to_json()
    if seeds is not None:
        document[SEEDS] = list(seeds)
    if shard is not None:
        document[SHARD] = list(shard)
    if simulator is not None:
        document[SIMULATOR] = simulator
    return document


def write(path, document):
    """Writes the document whole or not at all (whole_file.WriteFailed)."""
    with whole_file.written(path) as out:
        json.dump(document, out, indent=1, allow_nan=False)
        out.write("\n")


def to_part(document, name=""):
    """The mergeable BatchPart a lab document holds; parts.Mismatch (or its
    parts.Unreadable) when it is not one. The document's shape is checked
    first (document_check): an error of another type is the reader's own fault."""
    if not isinstance(document, dict):
        raise parts.Mismatch("%s is not a lab document" % name)
    document_check.check(document, name)
    entries = document.get("combinations", [document])
    count = len(entries)
    placed = [None] * count
    for position, entry in enumerate(entries):
        index = entry.get("combination", position) if "combinations" in document else 0
        if not isinstance(index, int) or not 0 <= index < count or placed[index] is not None:
            raise parts.Mismatch("%s numbers its combinations wrongly" % name)
        placed[index] = entry
    combinations = [settings_of(entry["settings"]) for entry in placed]
    runs = None
    if all("runs" in entry for entry in placed):
        runs = [sorted((RunResult.from_json(r) for r in entry["runs"]), key=lambda r: r.seed) for entry in placed]
    if PART in document:
        tally = tallies.BatchTally.from_json(document[PART])
        if len(tally.tallies) != count:
            raise parts.Mismatch("%s holds %d combinations and a part of %d" % (name, count, len(tally.tallies)))
    elif runs is not None:
        tally = parts.tally_of(runs)
    else:
        raise parts.Mismatch("%s holds neither the runs nor the part of a batch" % name)
    if "rounds" in document:
        raise parts.Mismatch("%s is a raced study, whose rows played different seeds: no part of a batch" % name)
    return parts.BatchPart(swept=list(document.get("swept", [])), combinations=combinations,
                           models=[SizingModel.from_json(entry["summary"]["model"]) for entry in placed],
                           tally=tally, runs=runs, ranked_by=(document.get("ranking") or {}).get("by"), name=name,
                           seeds=_pair(document, SEEDS, name), shard=_pair(document, SHARD, name),
                           simulator=document.get(SIMULATOR) if isinstance(document.get(SIMULATOR), str) else None)


def _pair(document, key, name):
    """The (a, b) of a document's two-number entry, or None when it has none."""
    value = document.get(key)
    if value is None:
        return None
    if not (isinstance(value, list) and len(value) == 2 and all(type(v) is int for v in value)):
        raise parts.Mismatch("%s has a %r that is not two whole numbers" % (name, key))
    return tuple(value)


def read(path):
    """The BatchPart of the lab document at `path` (parts.Unreadable when
    it cannot be read as JSON)."""
    try:
        with open(path, encoding="utf-8") as f:
            document = json.load(f)
    except FileNotFoundError:
        raise parts.Unreadable("%s: no such file" % path) from None
    except IsADirectoryError:
        raise parts.Unreadable("%s: a folder, not a file" % path) from None
    except OSError as error:
        raise parts.Unreadable("%s: cannot be read (%s)" % (path, error.strerror or error)) from None
    except UnicodeDecodeError:
        raise parts.Unreadable("%s: not JSON (not text)" % path) from None
    except ValueError as error:
        raise parts.Unreadable("%s: not JSON (%s)" % (path, error)) from None
    return to_part(document, path)
