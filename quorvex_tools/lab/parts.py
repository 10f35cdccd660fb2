"""Parts of one batch (what lab documents hold, read by document.to_part)
and their join: a joined part carries the runs only when every part does.
"""
import dataclasses

from . import store, tally as tallies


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
