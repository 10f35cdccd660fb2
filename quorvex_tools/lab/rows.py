"""The lab's rows: one per combination of a batch, made once here by
summarising its tally and then, for a sweep, ranking the rows against the
top one. The terminal, the JSON document and the page all take rows."""
import dataclasses

from . import claims, faults
from . import ranking as rankings
from . import run_bounds
from . import summary as summaries
from . import sweep as sweeps


@dataclasses.dataclass
class Row:
    index: int                  # the combination's place in the order the flags list them
    settings: object            # its RunSettings
    summary: dict               # summary.summarize's figures
    rank: dict = None           # {by, position, diff, low, high, tied_with_top, on_frontier} in a ranked sweep
    race: dict = None           # {dropped_in_round, runs, dropped_by} in a raced sweep
    runs: object = None         # the runs kept for the files, or None

    def label(self, swept):
        return sweeps.label(self.settings, swept)

    def summary_with_rank(self):
        """The summary as the document and the page carry it: its rank and race inside."""
        out = dict(self.summary)
        if self.rank is not None:
            out["rank"] = self.rank
        if self.race is not None:
            out["race"] = self.race
        return out


@dataclasses.dataclass
class Standing:
    """A batch's rows best first, and how a sweep was ranked: {by, best,
    tied} with labels (None for one combination, which is not ranked)."""
    rows: list
    ranking: dict = None


def summarised(combinations, batch, model):
    """A row per combination, in the flags' order; `model(index)` is the
    sizing model's chance of that combination."""
    return [Row(index, settings, summaries.summarize(settings, batch.tallies[index], model(index)))
            for index, settings in enumerate(combinations)]


def summarise_and_rank(combinations, swept, batch, by, model, dropped=None, raced=False, rounds=None, runs=None):
    """The Standing of a batch's combinations (a BatchTally): summarised,
    then, for a sweep, ranked by `by` with the rows `dropped` by a race
    ({index: round}) after the ones played to the end. A race gives its
    `rounds` and `runs` (the seeds a row plays without the race): its ties
    are then its last look's and each dropped row carries the comparison
    that dropped it."""
    dropped = dropped or {}
    found = summarised(combinations, batch, model)
    faults.judge(found)
    if len(found) == 1 and not swept:
        return Standing(found, None)
    starts = [summaries.start_cents(st) for st in combinations]
    spans = [run_bounds.gain_span_cents(st) for st in combinations]
    looked = rounds if raced and rounds else None
    ranks, ordered, order = rankings.rank_rows(batch, starts, by, dropped, looked, runs, spans)
    drops = rankings.dropped_by(batch, by, runs, dropped, looked, spans) if looked else {}
    front = rankings.frontier(batch, starts, [i for i in ordered if i not in dropped], spans)
    label = {row.index: row.label(swept) for row in found}
    for row in found:
        row.rank = dict(ranks[row.index], on_frontier=row.index in front)
        if raced:
            drop = drops.get(row.index)
            row.race = {"dropped_in_round": dropped.get(row.index), "runs": batch.tallies[row.index].runs,
                        "dropped_by": None if drop is None else dict(drop, against=label[drop["against"]])}
    ranked = [found[i] for i in ordered]
    ranking = {"by": order["by"], "best": None if order["best"] is None else label[order["best"]],
               "tied": [label[i] for i in order["tied"]], "frontier": [label[i] for i in ordered if i in front],
               "procedure": rankings.procedure(bool(looked), len(found))}
    ranking["verdicts"] = claims.verdicts(ranked, swept, ranking)
    return Standing(ranked, ranking)


def in_rank_order(rows):
    """Rows in their rank's order when they all carry one, else as given."""
    if all(row.rank is not None for row in rows):
        return sorted(rows, key=lambda row: row.rank["position"])
    return list(rows)


def ranking_told(rows, swept):
    """A sweep's ranking as its rows' ranks tell it: by, best, tied."""
    top = rows[0].rank
    tied = [row.label(swept) for row in rows if row.rank["tied_with_top"]]
    told = {"by": top["by"], "best": None if tied else rows[0].label(swept), "tied": tied,
            "frontier": [row.label(swept) for row in rows if row.rank.get("on_frontier")]}
    told["verdicts"] = claims.verdicts(rows, swept, told)
    return told
