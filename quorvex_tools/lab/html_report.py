"""The lab's page of charts: one self-contained HTML file that opens
offline, with the charting library (Apache ECharts, installed by npm into
quorvex_tools/lab/node_modules) and the page's own script inlined.

The figures the charts show are worked out here, from the runs in seed
order: the balance percentile bands over the engine's spins, a sample of
balance paths, the histogram of final gains with round bins, the outcome
shares with their intervals and, for a sweep, its answer (answer.py) and
its table, the terminal's columns (columns.py) with every row's cells and
sort keys, which the page sorts and filters, a heat map where its cells
can be read (else small maps, one per value of the other settings, or none)
and a risk chart (the chance of "Won" against the mean gain and against the
5th-percentile gain, each with its 95% interval, the top row, the rows tied
with it and the frontier marked). Only the top row carries the figures of
its own charts, so that the page grows little with the rows.
"""
import dataclasses
import html
import json
import math
import os

from ..engine_contract import RUN_OUTCOMES, WON
from ..money import engine_amount, to_cents
from .. import whole_file
from . import answer, columns
from . import rows as lab_rows
from . import summary as summaries
from . import sweep as sweeps
from . import text_summary
from .figure_text import RANK_BY

LAB_DIR = os.path.dirname(os.path.abspath(__file__))
LIBRARY = os.path.join(LAB_DIR, "node_modules", "echarts", "dist", "echarts.min.js")
PAGE_SCRIPT = os.path.join(LAB_DIR, "report_page.js")
SAMPLE_PATHS = 20
BANDS = (0.05, 0.25, 0.5, 0.75, 0.95)


class LibraryMissing(Exception):
    pass


def round_step(span, bins):
    """A round bin width (1, 2 or 5 times a power of ten, at least a cent)
    that cuts `span` into about `bins` bins."""
    raw = max(span / bins, 0.01)
    power = 10 ** math.floor(math.log10(raw))
    for factor in (1, 2, 5, 10):
        if factor * power >= raw - 1e-12:
            return round(factor * power, 2)
    return round(10 * power, 2)


def histogram(gains_cents, bins=30):
    """The histogram of gains (cents, or {cents: runs}) in about `bins` round bins."""
    counted = dict(gains_cents) if isinstance(gains_cents, dict) else {}
    if not isinstance(gains_cents, dict):
        for gain in gains_cents:
            counted[gain] = counted.get(gain, 0) + 1
    counted = {gain: runs for gain, runs in counted.items() if runs}
    if not counted:
        return {"step": 1, "edges": [], "counts": [], "runs": 0}
    low, high = min(counted) / 100, max(counted) / 100
    step = round_step(high - low, bins)
    step_cents = round(step * 100)
    first = math.floor(min(counted) / step_cents)
    last = math.floor(max(counted) / step_cents)
    counts = [0] * (last - first + 1)
    for gain, runs in counted.items():
        counts[math.floor(gain / step_cents) - first] += runs
    edges = [round((first + i) * step_cents / 100, 2) for i in range(len(counts))]
    return {"step": step, "edges": edges, "counts": counts, "runs": sum(counts)}


def bands(paths):
    """Per engine spin k: the balances' percentiles over all runs, a run
    that ended keeping its final balance."""
    longest = max((len(p) for p in paths), default=0)
    out = {str(q): [] for q in BANDS}
    for k in range(longest):
        column = sorted(p[min(k, len(p) - 1)] for p in paths)
        for q in BANDS:
            out[str(q)].append(round(summaries.percentile(column, q) / 100, 2))
    return out


def sample(results, count=SAMPLE_PATHS):
    ended = [r for r in results if r.error is None and r.path_cents]
    if len(ended) <= count:
        chosen = ended
    else:
        chosen = [ended[i * len(ended) // count] for i in range(count)]
    return [{"seed": r.seed, "outcome": r.outcome, "balances": [c / 100 for c in r.path_cents]}
            for r in chosen]


def mean_interval(values):
    """[low, mean, high]: the mean of `values` with its 95% interval
    (normal, from the sample's standard deviation); None for no value."""
    n = len(values)
    if not n:
        return None
    mean = sum(values) / n
    if n < 2:
        return [mean, mean, mean]
    deviation = math.sqrt(sum((v - mean) ** 2 for v in values) / (n - 1))
    half = summaries.Z95 * deviation / math.sqrt(n)
    return [mean - half, mean, mean + half]


def quantile_interval(values, q):
    """[low, q-th quantile, high]: the quantile with its distribution-free
    95% interval, the values at the ranks n q -+ 1.96 sqrt(n q (1 - q))
    of the sorted values (the binomial count of values below the quantile)."""
    ordered = values if isinstance(values, summaries.Ranks) else sorted(values)
    n = len(ordered)
    if not n:
        return None
    half = summaries.Z95 * math.sqrt(n * q * (1 - q))
    low_rank = min(n, max(1, math.floor(n * q - half)))     # ranks from 1
    high_rank = min(n, max(1, math.ceil(n * q + half)))
    return [ordered[low_rank - 1], summaries.percentile(ordered, q), ordered[high_rank - 1]]


def risk_point(row, ended, balances=None):
    """One row's place on the risk chart: the chance of "Won" and the mean
    and 5th-percentile gains, each as [low, value, high] in money or shares;
    the percentile from every run's final balance when `balances` (the
    tally's histogram) is given, else from the runs kept."""
    gains = (summaries.Ranks(balances, -summaries.start_cents(row.settings)) if balances is not None
             else summaries.final_gains(row.settings, ended))
    won = row.summary.outcomes[WON]
    rank = row.rank

    def money(interval):
        return None if interval is None else [round(v / 100, 2) for v in interval]

    # the mean over every run when the summary carries its interval, else over the runs kept
    gain = row.summary.final_gain
    mean = [gain.low, gain.mean, gain.high] if gain is not None and gain.has_interval else money(mean_interval(gains))
    return {"won": [won.low, won.share, won.high], "mean": mean,
            "p5": money(quantile_interval(gains, 0.05)),
            "top": rank is not None and rank.is_top,
            "tied": rank is not None and rank.tied_with_top,
            "frontier": rank is not None and rank.on_frontier}


def shorter(value, places=6):
    """`value` with its floats to `places` decimals (shares shown to
    hundredths of a per cent, money to cents), for a page of many rows."""
    if isinstance(value, float):
        return round(value, places)
    if isinstance(value, (list, tuple)):
        return [shorter(v, places) for v in value]
    return value


def combination_data(row, swept, detail=True, balances=None):
    """A row's figures for the page: its place on the risk charts, and
    with `detail` its summary and the figures of its own charts; `balances`:
    the histogram of the final balances of all its runs that ended, when known."""
    settings, results = row.settings, row.runs or []
    ended = [r for r in results if r.error is None]
    compact = {"label": sweeps.label(settings, swept), "risk": risk_point(row, ended, balances)}
    if not detail:
        return dict(compact, risk={key: shorter(value) for key, value in compact["risk"].items()})
    start, goal, max_loss = (engine_amount(v) for v in (settings.balance, settings.goal, settings.max_loss))
    paths = [r.path_cents for r in ended if r.path_cents]
    return dict(compact, **{
        "start": start, "goal_level": round(start + goal, 2), "loss_floor": round(start - max_loss, 2),
        "currency": settings.currency,
        "summary": row.summary_json(),
        # the top row of a sweep is the best of many: its own answer would promise too much
        "report": (dataclasses.replace(text_summary.single_report(row), answer=[]) if swept
                   else text_summary.single_report(row)).to_json(),
        "bands": bands(paths),
        # the bands are drawn from the runs kept for the page: their count, beside all the runs that ended
        "bands_runs": len(paths),
        "paths": sample(results),
        # the histogram from every run's final balance when the tally's are given, else from the runs kept
        "histogram": histogram({int(b) - to_cents(settings.balance): c for b, c in balances.items()}
                               if balances is not None else summaries.final_gains(settings, ended)),
    })


def ordered_values(field, values):
    """The values a swept setting took, in their natural order: the
    progressions and types as the settings list them, numbers ascending."""
    known = sweeps.ALL.get(field)
    if known:
        return [v for v in known if v in values]
    return sorted(values)


# The most cells a heat map's axis shows with its figures readable in each
# cell, and the most small maps (one per value of the other settings).
READABLE_ACROSS = 16
READABLE_DOWN = 20
SMALL_AXIS = 12
SMALL_MAPS = 24


def heat_map(rows, swept):
    """The chance of "Won" per combination as a grid: the first swept
    setting across, the others down, each axis in its values' natural
    order (not the rows' best-first order); {"layout": "single", ...}.
    When that grid's cells are too many to read: small maps of the two
    settings with the most values, one per value of the others ("small"),
    else {"layout": "none", "why": ...}."""
    if not swept:
        return None
    order = {f: ordered_values(f, {getattr(row.settings, f) for row in rows}) for f in swept}
    grid = grid_of(rows, swept[0], swept[1:], order)
    if len(grid["xs"]) <= READABLE_ACROSS and len(grid["ys"]) <= READABLE_DOWN:
        return dict(grid, layout="single")
    if len(swept) >= 2:
        by_size = sorted(swept, key=lambda f: (-len(order[f]), swept.index(f)))
        across, down = sorted(by_size[:2], key=swept.index)
        others = [f for f in swept if f not in (across, down)]
        maps = {row.label(others) if others else "all" for row in rows}
        if max(len(order[across]), len(order[down])) <= SMALL_AXIS and len(maps) <= SMALL_MAPS:
            return small_maps(rows, across, down, others, order)
    why = ("small maps of two settings would need too many maps or cells" if len(swept) >= 2
           else "one setting makes one row of cells")
    return {"layout": "none",
            "why": "no heat map: its %d by %d cells are too many to read, and %s; the table sorts and filters the "
                   "%d combinations" % (len(grid["xs"]), len(grid["ys"]), why, len(rows))}


def grid_of(rows, across, down, order):
    """One heat map's axes and cells: `across` across, the settings `down` down."""
    def y_label(row):
        return row.label(down) if down else "all"

    keyed = sorted(rows, key=lambda row: [order[f].index(getattr(row.settings, f)) for f in down])
    ys = []
    for row in keyed:
        if y_label(row) not in ys:
            ys.append(y_label(row))
    return {"across": sweeps.names([across]), "down": sweeps.names(down),
            "xs": [sweeps.value_text(across, v) for v in order[across]], "ys": ys,
            "cells": [[sweeps.value_text(across, getattr(row.settings, across)), y_label(row),
                       round(100 * row.summary.share(WON), 2)] for row in rows]}


def small_maps(rows, across, down, others, order):
    """Small heat maps of `across` by `down`, one per combination of the
    values of `others`, in their values' natural order."""
    keyed = sorted(rows, key=lambda row: [order[f].index(getattr(row.settings, f)) for f in others])
    maps = {}
    for row in keyed:
        maps.setdefault(row.label(others), []).append(row)
    first = grid_of(rows, across, [down], order)
    return {"layout": "small", "across": first["across"], "down": first["down"], "xs": first["xs"],
            "ys": [sweeps.value_text(down, v) for v in order[down]],
            "maps": [{"title": title,
                      "cells": [[sweeps.value_text(across, getattr(row.settings, across)),
                                 sweeps.value_text(down, getattr(row.settings, down)),
                                 round(100 * row.summary.share(WON), 2)] for row in in_map]}
                     for title, in_map in maps.items()]}


def where_on_the_page(key):
    """Where a line's rows left out are, on the page: its table lists them all."""
    return "the table below lists them all"


def confirm_data(confirm, rows, swept):
    """With --confirm: the table of the rows replayed on fresh seeds beside
    the study's, as the terminal shows it; else None."""
    if not confirm:
        return None
    headings, cells = text_summary.confirm_cells(confirm, rows, swept, len(confirm.rows))
    return {"title": text_summary.confirm_title(confirm), "columns": headings, "rows": cells,
            "tied": text_summary.tied_replayed(confirm) if len(confirm.rows) > 1 else None}


def ranking_data(rows, swept, ranking=None, rounds=None):
    """How the sweep was ranked, for the page: its answer, as the terminal
    words it, and the frontier's labels."""
    if not all(row.rank is not None for row in rows):
        return None
    ranking = ranking or lab_rows.ranking_told(rows, swept)
    return {"by": RANK_BY[rows[0].rank.by], "answer": answer.sweep_lines(rows, swept, ranking, where_on_the_page),
            "faults": text_summary.fault_lines(rows, swept), "frontier": list(ranking.frontier),
            "procedure": ranking.procedure, "confirm": confirm_data(ranking.confirm, rows, swept),
            "raced": rounds is not None, "rounds": None if rounds is None else len(rounds)}


def page_data(rows, swept, runs, interrupted, ranking=None, rounds=None, balances=None):
    """The page's figures of rows.Row whose `runs` are the runs kept for it:
    the sweep's table as the column model makes it, every row's place on
    the risk charts, the top row's figures in full; `balances(index)`: the
    histogram of every final balance of a row's runs that ended ({cents:
    runs}, tally.Tally.balances), when known."""
    rows = lab_rows.in_rank_order(rows)
    raced = bool(swept) and all(row.race is not None for row in rows)
    return {"swept": list(swept), "runs": runs, "interrupted": interrupted,
            "combinations": [combination_data(row, swept, detail=row is rows[0],
                                              balances=balances(row.index) if balances else None)
                             for row in rows],
            "table": columns.page_table(columns.sweep_columns(rows, swept, raced), rows) if swept else None,
            "ranking": ranking_data(rows, swept, ranking, rounds) if swept else None,
            "outcomes": list(RUN_OUTCOMES),
            "outcome_columns": [heading for heading, _ in text_summary.OUTCOME_COLUMNS],
            "heat_map": heat_map(rows, swept)}


def script_text(path):
    with open(path, encoding="utf-8") as f:
        # Nothing in an inlined script may close the script element early.
        return f.read().replace("</script", "<\\/script")


def check_library():
    """Raises LibraryMissing when the charting library is not installed."""
    if not os.path.exists(LIBRARY):
        raise LibraryMissing("the report's charting library is not installed (%s); run: tools/setup.sh build, or npm install in quorvex_tools/lab"
                             % LIBRARY)


def render(rows, swept, runs, interrupted=False, ranking=None, rounds=None, balances=None):
    check_library()
    data = json.dumps(page_data(rows, swept, runs, interrupted, ranking, rounds, balances), allow_nan=False,
                      separators=(",", ":"))
    data = data.replace("<", "\\u003c")
    first = rows[0].settings
    title = "Quorvex lab: %s" % (text_summary.settings_line(first) if not swept else
                                 "sweep of " + sweeps.names(swept))
    return PAGE.format(title=html.escape(title), library=script_text(LIBRARY), data=data,
                       script=script_text(PAGE_SCRIPT))


def write(path, rows, swept, runs, interrupted=False, ranking=None, rounds=None, balances=None):
    return whole_file.write_text(path, render(rows, swept, runs, interrupted, ranking, rounds, balances))


PAGE = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>{title}</title>
<style>
body {{ font: 14px/1.4 system-ui, sans-serif; margin: 1.5em auto; max-width: 1100px; color: #222; }}
h1 {{ font-size: 1.3em; }} h2 {{ font-size: 1.1em; margin-top: 1.8em; }}
.chart {{ width: 100%; height: 420px; }}
table {{ border-collapse: collapse; margin: 0.5em 0; }}
td, th {{ padding: 2px 8px; border-bottom: 1px solid #ddd; text-align: right; }}
td:first-child, th:first-child {{ text-align: left; }}
tr.best td {{ font-weight: bold; }}
.table-box {{ max-height: 32em; overflow: auto; border: 1px solid #ddd; }}
.table-box table {{ margin: 0; font-size: 12px; }}
.table-box td, .table-box th {{ white-space: nowrap; padding: 2px 5px; }}
.table-box th {{ position: sticky; top: 0; background: #f5f5f5; cursor: pointer; white-space: nowrap; }}
th[aria-sort="ascending"]::after {{ content: " \\25B2"; }}
th[aria-sort="descending"]::after {{ content: " \\25BC"; }}
.controls {{ margin: 0.5em 0; }}
tr.tied td {{ background: #fff3e0; }}
td.left, th.left {{ text-align: left; }}
ul.answer {{ margin: 0.5em 0 1em; padding-left: 1.2em; }}
table.figures th {{ text-align: left; font-weight: normal; color: #555; white-space: nowrap; vertical-align: top; }}
table.figures td {{ text-align: left; }}
.fault {{ color: #b71c1c; }}
.note {{ color: #666; }}
</style>
</head>
<body>
<h1>{title}</h1>
<div id="lab-page"></div>
<script>{library}</script>
<script type="application/json" id="lab-data">{data}</script>
<script>{script}</script>
</body>
</html>
"""
