"""The lab's rows: one per combination of a batch, made once here by
summarising its tally and then, for a sweep, ranking the rows against the
top one. The terminal, the JSON document and the page all take rows."""
import dataclasses

from . import ranking as rankings
from . import summary as summaries
from . import sweep as sweeps


@dataclasses.dataclass
class Row:
    index: int                  # the combination's place in the order the flags list them
    settings: object            # its RunSettings
    summary: dict               # summary.summarize's figures
    rank: dict = None           # {by, position, diff, low, high, tied_with_top} in a ranked sweep
    race: dict = None           # {dropped_in_round, runs} in a raced sweep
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


def summarise_and_rank(combinations, swept, batch, by, model, dropped=None, raced=False):
    """The Standing of a batch's combinations (a BatchTally): summarised,
    then, for a sweep, ranked by `by` with the rows `dropped` by a race
    ({index: round}) after the ones played to the end."""
    found = summarised(combinations, batch, model)
    if len(found) == 1 and not swept:
        return Standing(found, None)
    starts = [summaries.start_cents(st) for st in combinations]
    ranks, ordered, order = rankings.rank_rows(batch, starts, by, dropped)
    for row in found:
        row.rank = ranks[row.index]
        if raced:
            row.race = {"dropped_in_round": (dropped or {}).get(row.index), "runs": batch.tallies[row.index].runs}
    label = {row.index: row.label(swept) for row in found}
    ranking = {"by": order["by"], "best": None if order["best"] is None else label[order["best"]],
               "tied": [label[i] for i in order["tied"]]}
    return Standing([found[i] for i in ordered], ranking)


def in_rank_order(rows):
    """Rows in their rank's order when they all carry one, else as given."""
    if all(row.rank is not None for row in rows):
        return sorted(rows, key=lambda row: row.rank["position"])
    return list(rows)


def ranking_told(rows, swept):
    """A sweep's ranking as its rows' ranks tell it: by, best, tied."""
    top = rows[0].rank
    tied = [row.label(swept) for row in rows if row.rank["tied_with_top"]]
    return {"by": top["by"], "best": None if tied else rows[0].label(swept), "tied": tied}
