"""Parts of one batch (what lab documents hold, read by document.to_part)
and their join: a joined part carries the runs only when every part does.
"""
import dataclasses

from . import store, tally as tallies


class Mismatch(ValueError):
    """Lab files that are not parts of one batch; the text says how."""


class Unreadable(Mismatch):
    """A file that is not a lab document at all; the text names it and says why."""


@dataclasses.dataclass
class BatchPart:
    swept: list
    combinations: list          # RunSettings in the order the flags list them (seed: the part's first)
    models: list                # the SizingModel (or None) of each combination
    tally: tallies.BatchTally
    runs: object                # [[RunResult...] per combination] in seed order, or None
    ranked_by: str              # what a sweep's rows were ordered by ("won" or "gain"), or None
    name: str = ""
    seeds: tuple = None         # (first, last) the part claims to hold, or None (then: what it holds)
    shard: tuple = None         # (K, N) of shard K of N, or None
    simulator: str = None       # the table that played it, as the document names it, or None

    def identity(self):
        return store.identity(self.combinations, self.swept)


def tally_of(runs):
    """The BatchTally of runs per combination, paired seed by seed."""
    part = tallies.BatchTally(len(runs))
    by_seed = {}
    for index, played in enumerate(runs):
        for r in played:
            if r.seed in by_seed.setdefault(index, {}):
                raise Mismatch("seed %d of one combination is in one part twice" % r.seed)
            by_seed[index][r.seed] = r
    seeds = sorted(set().union(*(set(s) for s in by_seed.values())) if by_seed else ())
    for seed in seeds:
        part.add_seed({index: played[seed] for index, played in by_seed.items() if seed in played})
    return part


def join(parts):
    """One part of all `parts` (in any order): Mismatch unless they are of
    the same settings and sweep and hold no seed twice."""
    first = parts[0]
    joined = BatchPart(swept=first.swept, combinations=list(first.combinations), models=first.models,
                  tally=tallies.BatchTally(len(first.combinations)), runs=None, ranked_by=first.ranked_by,
                  name="the joined parts")
    taken = []      # (part, (first, last)) joined so far
    other_batch = shard_of_another_batch(parts)
    if other_batch:
        raise Mismatch(other_batch)
    with_runs = all(p.runs is not None for p in parts)
    if with_runs:
        joined.runs = [[] for _ in first.combinations]
    for part in parts:
        if part.swept != first.swept:
            raise Mismatch("%s sweeps %s, %s %s" % (part.name, part.swept or "nothing", first.name,
                                                    first.swept or "nothing"))
        if part.identity() != first.identity():
            raise Mismatch("%s was played with other settings than %s" % (part.name, first.name))
        if part.ranked_by != first.ranked_by:
            raise Mismatch("%s ranks its rows by %s, %s by %s" % (part.name, part.ranked_by, first.name,
                                                                 first.ranked_by))
        held = claimed_seeds(part)
        for other, seeds in taken:
            if held[0] <= seeds[1] and seeds[0] <= held[1]:
                raise Mismatch("a seed was played in more than one part: %s overlaps %s (seeds %d..%d)"
                               % (part.name, other.name, max(held[0], seeds[0]), min(held[1], seeds[1])))
        taken.append((part, held))
        joined.tally.merge(part.tally)
        if with_runs:
            for runs, more in zip(joined.runs, part.runs):
                runs.extend(more)
    if with_runs:
        for runs in joined.runs:
            runs.sort(key=lambda r: r.seed)
    named = sorted({p.simulator for p in parts} - {None})
    joined.simulator = ", ".join(named) if named else None   # the same runs whichever table played a part
    gaps = gaps_between(taken)
    if gaps:
        raise Mismatch("%s in no part%s" % (", ".join("seeds %d..%d" % gap if gap[0] < gap[1] else "seed %d" % gap[0]
                                                      for gap in gaps), missing_shards(parts)))
    absent = missing_shards(parts)
    if absent:
        # Shards 1 and 2 of 3 leave no gap between them, but not the batch they were cut from.
        raise Mismatch("%s in no part: a merge of shards takes every shard of the batch" % absent.strip(" ()"))
    counts = {t.runs for t in joined.tally.tallies}
    if len(counts) > 1:
        raise Mismatch("the parts do not hold the same runs of every combination")
    start = joined.tally.tallies[0].first_seed()
    joined.combinations = [dataclasses.replace(c, seed=start if start is not None else c.seed)
                           for c in joined.combinations]
    return joined


def claimed_seeds(part):
    """(first, last): the seeds a part holds, every combination all of
    first..last and, when it names them, the ones it claims; Mismatch otherwise."""
    held = [t.seeds for t in part.tally.tallies]
    if not held[0]:
        raise Mismatch("%s holds no run" % part.name)
    whole = [[held[0][0][0], held[0][-1][1]]]
    claim = list(part.seeds) if part.seeds is not None else whole[0]
    for seeds in held:
        if seeds != [claim]:
            text = ", ".join("%d..%d" % tuple(r) for r in seeds) or "none"
            raise Mismatch("%s holds seeds %s, not the seeds %d..%d it claims" % (part.name, text, *claim))
    return tuple(claim)


def gaps_between(taken):
    """The seed ranges between the parts' ranges that no part holds: [(first, last)]."""
    ranges = sorted(seeds for _, seeds in taken)
    return [(a[1] + 1, b[0] - 1) for a, b in zip(ranges, ranges[1:]) if b[0] > a[1] + 1]


def shard_of_another_batch(parts):
    """Where parts that all name a shard name shards of different N: the
    text naming two of them, else "" (they may meet without a gap, as shard
    2 of 2 of 200 runs and shard 1 of 3 of 300 do, and still be no batch)."""
    if any(p.shard is None for p in parts):
        return ""
    first = parts[0]
    for part in parts[1:]:
        if part.shard[1] != first.shard[1]:
            return ("%s is shard %d of %d and %s shard %d of %d: shards of different batches"
                    % (first.name, *first.shard, part.name, *part.shard))
    return ""


def missing_shards(parts):
    """" (shard 2 of 3)": the shards absent from parts that all name a shard of the same N, else ""."""
    shards = {p.shard for p in parts}
    if None in shards or len({n for _, n in shards}) != 1:
        return ""
    n = next(iter(shards))[1]
    absent = [k for k in range(1, n + 1) if (k, n) not in shards]
    return " (%s of %d)" % (", ".join("shard %d" % k for k in absent), n) if absent else ""
