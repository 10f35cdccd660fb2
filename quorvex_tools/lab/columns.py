"""The columns of a sweep's table, made once here for the terminal and the
page: each column's heading, its cell text and sort key for a row, which
rows make it appear, and what it means. The terminal lays them out to fit
its width (`fit`); the page gets them in its data (`page_table`) and draws
the same headings and cells, so that the two cannot differ."""
import dataclasses
import itertools
from typing import Callable, Optional

from ..engine_contract import WON
from ..table_rules import EDGE_POCKETS
from . import sweep as sweeps
from .figure_text import (FRONTIER_MARK, MODEL_LABEL, TIE_MARK, amount, difference_text, dropped_cell, interval,
                          kept_cell, model_sentence, model_text, pct, with_interval)

TRADE = "whatever the settings, a strategy only trades a high chance of a small win for a small chance of a large loss"
GAP = "  "

# How strongly a narrow terminal keeps a column: the settings, the marks,
# the figures the rows are ranked and raced by, then their intervals and the
# gain, then the other outcomes, then the rest; the higher a column's
# number, the sooner it goes (to be shown with --wide). The settings stay.
SETTINGS, MARKS, ANSWER, FIGURES, DETAIL, EXTRA = 0, 1, 2, 3, 4, 5


@dataclasses.dataclass(frozen=True)
class Column:
    heading: str
    align: str                  # "<": cells start under the heading's start, ">": end under its end
    cell: Callable              # rows.Row -> its text
    key: Callable               # rows.Row -> what it sorts by: a number, a text, or None (last)
    keep: int = DETAIL          # SETTINGS .. EXTRA: how strongly a narrow table keeps it
    folds: bool = True          # the same on every row, it may become a line under the table
    legend: Optional[str] = None    # what it means, a line under the table

    def cells(self, rows):
        return [self.cell(row) for row in rows]


def value_key(field, value):
    """What a swept setting's column sorts by: its place among the values
    the settings list (progressions, types), else the number."""
    known = sweeps.ALL.get(field)
    if known and value in known:
        return known.index(value)
    return value if isinstance(value, (int, float)) else str(value)


def setting_column(field):
    return Column(sweeps.names([field]), "<", lambda row: sweeps.value_text(field, getattr(row.settings, field)),
                  lambda row: value_key(field, getattr(row.settings, field)), keep=SETTINGS, folds=False)


def share_column(name, keep):
    return Column(name, ">", lambda row: pct(row.summary.outcomes[name].share) if name in row.summary.outcomes
                  else "-", lambda row: row.summary.share(name), keep=keep)


def outcome_names(rows):
    """The outcomes besides "Won" that some row had, in the order they first come."""
    names = []
    for row in rows:
        names += [name for name in row.summary.outcomes if name != WON and name not in names]
    return names


def sweep_columns(rows, swept, raced=False):
    """The Columns of a sweep's table of rows.Row: a column per swept
    setting; with ranks the tie mark, the frontier's mark where any row is
    on it, and the difference from the top row; the runs and the round
    dropped in of a race; the table's figures where some balances parted."""
    ranked = all(row.rank is not None for row in rows)
    by = rows[0].rank.by if ranked else "won"
    columns = [setting_column(field) for field in swept]
    if ranked and any(row.rank.tied_with_top for row in rows):
        columns.append(Column("tie", "<", lambda row: TIE_MARK if row.rank.tied_with_top else "",
                              lambda row: 0 if row.rank.tied_with_top or row.rank.is_top else 1, keep=MARKS,
                              folds=False, legend="%s: not distinguishable from the top row (the interval of "
                                                  "the difference includes 0)" % TIE_MARK))
    played = [row for row in rows if not row.dropped]
    if ranked and 0 < sum(row.rank.on_frontier for row in played) < len(played):
        columns.append(Column("frontier", "<", lambda row: FRONTIER_MARK if row.rank.on_frontier else "",
                              lambda row: 0 if row.rank.on_frontier else 1, keep=MARKS, folds=False,
                              legend='frontier %s: no other row is better on both the chance of "%s" and the mean '
                                     'gain' % (FRONTIER_MARK, WON)))
    columns.append(share_column(WON, ANSWER))
    columns.append(Column("95% interval", "<", lambda row: interval(row.summary.outcomes[WON]),
                          lambda row: row.summary.outcomes[WON].low, keep=FIGURES))
    columns += [share_column(name, DETAIL) for name in outcome_names(rows)]
    columns.append(Column("mean gain, 95% interval", "<", lambda row: with_interval(row.summary.final_gain, amount),
                          lambda row: row.summary.mean_gain, keep=FIGURES,
                          legend="mean gain: the mean final gain and its 95% interval"))
    columns.append(Column("worst", ">", lambda row: amount(row.summary.final_gain and row.summary.final_gain.worst),
                          lambda row: row.summary.final_gain and row.summary.final_gain.worst, keep=EXTRA,
                          legend="worst: the lowest final gain"))
    if any(row.summary.parted.runs for row in rows):
        legend = "table Won, table gain: by the money the table's ledger left, where the balances parted"
        columns.append(Column("table " + WON, ">", lambda row: pct(row.summary.table.outcomes[WON].share),
                              lambda row: row.summary.table.outcomes[WON].share, keep=EXTRA, legend=legend))
        columns.append(Column("table gain", ">", lambda row: amount(row.summary.table.final_gain
                                                                    and row.summary.table.final_gain.mean),
                              lambda row: row.summary.table.final_gain and row.summary.table.final_gain.mean,
                              keep=EXTRA))
    columns.append(Column("kept, 95% interval", "<", lambda row: kept_cell(row.summary.loss_per_unit),
                          lambda row: row.summary.loss_per_unit and row.summary.loss_per_unit.value, keep=EXTRA,
                          legend=kept_legend(rows)))
    columns.append(Column("errors", ">", lambda row: str(row.summary.errors.runs), lambda row: row.summary.errors.runs,
                          keep=EXTRA))
    columns.append(Column("model", ">", lambda row: model_text(row.summary.model),
                          lambda row: row.summary.model and row.summary.model.chance, keep=EXTRA,
                          legend=model_legend(rows)))
    if ranked:
        # a dropped row's own comparison is the one that dropped it
        columns.append(Column("vs top, 95% interval", "<",
                              lambda row: "top" if row.rank.is_top else "-" if row.dropped
                              else difference_text(row.rank, by),
                              lambda row: 0 if row.rank.is_top else None if row.dropped else row.rank.diff,
                              keep=ANSWER, folds=False,
                              legend="vs top: the difference from the top row, paired on the shared seeds"))
    if raced:
        columns.append(Column("runs", ">", lambda row: str(row.race.runs), lambda row: row.race.runs, keep=FIGURES,
                              folds=False))
        columns.append(Column("dropped", "<", lambda row: dropped_cell(row.race, by),
                              lambda row: row.race.dropped_in_round, keep=ANSWER, folds=False,
                              legend="dropped: the round after which the row stopped being played, and the row that "
                                     "beat it with the race's confidence (its intervals hold at every round at once)"))
    return columns


def trade_holds(row):
    """Whether a row trades a high chance of a small win for a small chance
    of a large loss: a goal below its loss limit, won more often than not."""
    return row.settings.goal < row.settings.max_loss and row.summary.share(WON) >= 0.5


def kept_legend(rows):
    lpus = [row.summary.loss_per_unit for row in rows if row.summary.loss_per_unit is not None]
    if not lpus:
        return None
    line = "kept: what the wheel kept of every unit staked (its edge is %s: %s)" % (pct(lpus[0].edge), EDGE_POCKETS)
    return line + ("; " + TRADE if trade_holds(rows[0]) else "")


def model_legend(rows):
    line = "model: the sizing model's chance of the goal, %s" % MODEL_LABEL
    nones = [row.summary.model for row in rows if row.summary.model is not None and row.summary.model.chance is None]
    return line + ("; -: %s" % model_sentence(nones[0]) if nones else "")


@dataclasses.dataclass(frozen=True)
class Layout:
    """The columns a table shows, those the same on every row (heading,
    cell) told in one line beneath it instead, and the headings left to --wide."""
    shown: list
    same: list
    hidden: list


def widths(columns, rows, least=()):
    sizes = [max([len(c.heading)] + [len(c.cell(row)) for row in rows]) for c in columns]
    return [max(width, more) for width, more in itertools.zip_longest(sizes, least, fillvalue=0)][:len(columns)]


def line_width(columns, rows):
    sizes = widths(columns, rows)
    return sum(sizes) + len(GAP) * (len(sizes) - 1)


def fit(columns, rows, width=None):
    """The Layout of `columns` for `rows` in `width` characters: None
    shows them all; else the columns that are the same on every row become
    one line, then the least kept columns go until the table fits."""
    if width is None:
        return Layout(list(columns), [], [])
    same = []
    shown = []
    for column in columns:
        cells = set(column.cells(rows))
        if column.folds and len(rows) > 1 and len(cells) == 1:
            same.append((column.heading, cells.pop()))
        else:
            shown.append(column)
    hidden = []
    while line_width(shown, rows) > width:
        droppable = [c for c in shown if c.keep > SETTINGS]
        if not droppable:
            break
        least = max(droppable, key=lambda c: (c.keep, shown.index(c)))
        shown.remove(least)
        hidden.insert(0, least.heading)
    return Layout(shown, same, [c.heading for c in columns if c.heading in hidden])


def lines(columns, rows, least=()):
    """The lines of a table of `rows` under the Columns' headings; each
    right-aligned cell ends under its heading's end. `least`: the least
    width of the first columns, to line up tables that follow one another."""
    sizes = widths(columns, rows, least)

    def line(cells):
        return GAP.join(("%-*s" if c.align == "<" else "%*s") % (w, cell)
                        for cell, c, w in zip(cells, columns, sizes)).rstrip()

    return [line([c.heading for c in columns])] + [line(c.cells([row])[0] for c in columns) for row in rows]


def legends(columns):
    return [c.legend for c in columns if c.legend]


def page_table(columns, rows):
    """The table as the page draws it: the headings and alignment, and per
    row (in the order given) its cells and sort keys."""
    return {"columns": [{"heading": c.heading, "align": c.align} for c in columns],
            "rows": [{"cells": [c.cell(row) for c in columns], "keys": [c.key(row) for c in columns]} for row in rows],
            "legend": legends(columns)}
