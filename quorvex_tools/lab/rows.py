"""The lab's rows: one per combination of a batch, made once here by
summarising its tally and then, for a sweep, ranking the rows against the
top one. The terminal, the JSON document and the page all take rows."""
import dataclasses
from typing import Optional

from . import answer, claims, faults
from . import ranking as rankings
from . import run_bounds
from . import summary as summaries
from . import sweep as sweeps
from .ranking_record import Race, Rank, Ranking
from .summary_record import Summary


@dataclasses.dataclass(frozen=True)
class Row:
    index: int                  # the combination's place in the order the flags list them
    settings: object            # its RunSettings
    summary: Summary
    rank: Optional[Rank] = None     # in a ranked sweep
    race: Optional[Race] = None     # in a raced sweep
    runs: object = None         # the runs kept for the files, or None

    def label(self, swept):
        return sweeps.label(self.settings, swept)

    @property
    def dropped(self):
        return self.race is not None and self.race.dropped

    def summary_json(self):
        """The summary as the document and the page carry it: its rank and race inside."""
        out = self.summary.to_json()
        if self.rank is not None:
            out["rank"] = self.rank.to_json()
        if self.race is not None:
            out["race"] = self.race.to_json()
        return out


@dataclasses.dataclass(frozen=True)
class Standing:
    """A batch's rows best first, and how a sweep was ranked (None for one
    combination, which is not ranked)."""
    rows: list
    ranking: Optional[Ranking] = None

    def confirmed(self, confirm, swept):
        """The same Standing with the rows replayed on fresh seeds (a
        ranking_record.Confirmed), its verdicts told with them."""
        ranking = dataclasses.replace(self.ranking, confirm=confirm)
        return dataclasses.replace(self, ranking=dataclasses.replace(
            ranking, verdicts=tuple(answer.sweep_lines(self.rows, swept, ranking))))


def summarised(combinations, batch, model):
    """A row per combination, in the flags' order; `model(index)` is the
    sizing model's figure of that combination."""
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
    rows = faults.judged(summarised(combinations, batch, model))
    if len(rows) == 1 and not swept:
        return Standing(rows, None)
    starts = [summaries.start_cents(st) for st in combinations]
    spans = [run_bounds.gain_span_cents(st) for st in combinations]
    looked = rounds if raced and rounds else None
    ranked = rankings.rank_rows(batch, starts, by, dropped, looked, runs, spans)
    front = set(rankings.frontier(batch, starts, [i for i in ranked.order if i not in dropped], spans))

    def label(index):
        return rows[index].label(swept)

    drops = rankings.dropped_by(batch, by, runs, dropped, looked, label, spans) if looked else {}
    rows = [dataclasses.replace(row, rank=dataclasses.replace(ranked.ranks[row.index],
                                                              on_frontier=row.index in front),
                                race=Race(dropped.get(row.index), batch.tallies[row.index].runs,
                                          drops.get(row.index)) if raced else None)
            for row in rows]
    in_order = [rows[i] for i in ranked.order]
    ranking = Ranking(by=by, best=None if ranked.best is None else label(ranked.best),
                      tied=tuple(label(i) for i in ranked.tied),
                      frontier=tuple(label(i) for i in ranked.order if i in front),
                      procedure=rankings.procedure(bool(looked), len(rows)), verdicts=(),
                      below_edge=tuple(claims.below_edge(in_order, swept)[1]))
    ranking = dataclasses.replace(ranking, verdicts=tuple(answer.sweep_lines(in_order, swept, ranking)))
    return Standing(in_order, ranking)


def in_rank_order(rows):
    """Rows in their rank's order when they all carry one, else as given."""
    if all(row.rank is not None for row in rows):
        return sorted(rows, key=lambda row: row.rank.position)
    return list(rows)


def ranking_told(rows, swept):
    """A sweep's Ranking as its rows' ranks tell it."""
    top = rows[0].rank
    tied = tuple(row.label(swept) for row in rows if row.rank.tied_with_top)
    tied = (rows[0].label(swept),) + tied if tied else ()
    told = Ranking(by=top.by, best=None if tied else rows[0].label(swept), tied=tied,
                   frontier=tuple(row.label(swept) for row in rows if row.rank.on_frontier), procedure=None,
                   verdicts=(), below_edge=tuple(claims.below_edge(rows, swept)[1]))
    return dataclasses.replace(told, verdicts=tuple(answer.sweep_lines(rows, swept, told)))
