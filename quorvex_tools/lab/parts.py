"""The lab's JSON documents as parts of one batch, and their join.

A document is one combination ({"settings", "summary", "runs"}) or a sweep
({"swept", "combinations": [... each with its "combination" index ...]}).
The lab writes beside them "part": the batch's tally.BatchTally as JSON (its
mergeable sums, the combinations in the order the flags list them), so that
a part of any size joins in memory that does not grow with its runs. A
document without "part" (the lab's files before it carried one) is summed
up again from its runs, which keep their seeds and all the summary needs.
The list of runs is optional: a joined document carries the runs only when
every part does.
"""
import dataclasses
import json

from .. import run_settings
from . import store, tally as tallies
from .run_result import RunResult

KEY = "part"


class Mismatch(ValueError):
    """Lab files that are not parts of one batch; the text says how."""


@dataclasses.dataclass
class BatchPart:
    swept: list
    combinations: list          # RunSettings in the order the flags list them (seed: the part's first)
    models: list                # the sizing model of each combination, as the summary carries it
    tally: tallies.BatchTally
    runs: object                # [[RunResult...] per combination] in seed order, or None
    ranking: object             # the document's "ranking" (how a sweep was ordered), or None
    name: str = ""

    def identity(self):
        return store.identity(self.combinations, self.swept)


def settings_of(values):
    values = {k: v for k, v in values.items() if k != "runs"}
    values["chips"] = tuple(values["chips"])
    return run_settings.RunSettings(**values)


def from_document(document, name=""):
    """The mergeable part a lab document holds (Mismatch or KeyError/TypeError/ValueError
    when it is not one)."""
    if not isinstance(document, dict):
        raise Mismatch("%s is not a lab document" % name)
    entries = document.get("combinations", [document])
    count = len(entries)
    placed = [None] * count
    for position, entry in enumerate(entries):
        index = entry.get("combination", position) if "combinations" in document else 0
        if not isinstance(index, int) or not 0 <= index < count or placed[index] is not None:
            raise Mismatch("%s numbers its combinations wrongly" % name)
        placed[index] = entry
    combinations = [settings_of(entry["settings"]) for entry in placed]
    with_runs = all("runs" in entry for entry in placed)
    runs = None
    if with_runs:
        runs = [sorted((RunResult.from_json(r) for r in entry["runs"]), key=lambda r: r.seed) for entry in placed]
    if KEY in document:
        part = tallies.BatchTally.from_json(document[KEY])
        if len(part.tallies) != count:
            raise Mismatch("%s holds %d combinations and a part of %d" % (name, count, len(part.tallies)))
    elif runs is not None:
        part = tally_of(runs)
    else:
        raise Mismatch("%s holds neither the runs nor the part of a batch" % name)
    return BatchPart(swept=list(document.get("swept", [])), combinations=combinations,
                models=[entry["summary"]["model"] for entry in placed], tally=part, runs=runs,
                ranking=document.get("ranking"), name=name)


def carrying_part(document, part, with_runs=True):
    """The lab document with its mergeable part; without the runs' lists
    when `with_runs` is false (their runs are not at hand)."""
    if not with_runs:
        for entry in document.get("combinations", [document]):
            entry.pop("runs", None)
    document[KEY] = part.to_json()
    return document


def tally_of(runs):
    """The BatchTally of runs per combination, paired seed by seed."""
    part = tallies.BatchTally(len(runs))
    by_seed = {}
    for index, found in enumerate(runs):
        for r in found:
            if r.seed in by_seed.setdefault(index, {}):
                raise Mismatch("seed %d of one combination is in one part twice" % r.seed)
            by_seed[index][r.seed] = r
    seeds = sorted(set().union(*(set(s) for s in by_seed.values())) if by_seed else ())
    for seed in seeds:
        part.add_seed({index: found[seed] for index, found in by_seed.items() if seed in found})
    return part


def read(path):
    with open(path, encoding="utf-8") as f:
        return from_document(json.load(f), path)


def join(parts):
    """One part of all `parts` (in any order): Mismatch unless they are of
    the same settings and sweep and hold no seed twice."""
    first = parts[0]
    joined = BatchPart(swept=first.swept, combinations=list(first.combinations), models=first.models,
                  tally=tallies.BatchTally(len(first.combinations)), runs=None, ranking=first.ranking,
                  name="the joined parts")
    with_runs = all(p.runs is not None for p in parts)
    if with_runs:
        joined.runs = [[] for _ in first.combinations]
    for part in parts:
        if part.swept != first.swept:
            raise Mismatch("%s sweeps %s, %s %s" % (part.name, part.swept or "nothing", first.name,
                                                    first.swept or "nothing"))
        if part.identity() != first.identity():
            raise Mismatch("%s was played with other settings than %s" % (part.name, first.name))
        by = (part.ranking or {}).get("by")
        if by != (first.ranking or {}).get("by"):
            raise Mismatch("%s ranks its rows by %s, %s by %s" % (part.name, by, first.name,
                                                                 (first.ranking or {}).get("by")))
        if joined.tally.overlaps(part.tally):
            raise Mismatch("a seed was played in more than one part (%s and another)" % part.name)
        joined.tally.merge(part.tally)
        if with_runs:
            for found, more in zip(joined.runs, part.runs):
                found.extend(more)
    if with_runs:
        for found in joined.runs:
            found.sort(key=lambda r: r.seed)
    counts = {t.runs for t in joined.tally.tallies}
    if len(counts) > 1:
        raise Mismatch("the parts do not hold the same runs of every combination")
    start = joined.tally.tallies[0].first_seed()
    joined.combinations = [dataclasses.replace(c, seed=start if start is not None else c.seed)
                           for c in joined.combinations]
    return joined
