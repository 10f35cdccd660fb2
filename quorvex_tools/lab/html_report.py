"""The lab's page of charts: one self-contained HTML file that opens
offline, with the charting library (Apache ECharts, installed by npm into
quorvex_tools/lab/node_modules) and the page's own script inlined.

The figures the charts show are worked out here, from the runs in seed
order: the balance percentile bands over the engine's spins, a sample of
balance paths, the histogram of final gains with round bins, the outcome
shares with their intervals and, for a sweep, the chance of "Won" of each
combination as a table, a heat map and a risk chart (the chance of "Won"
against the mean gain and against the 5th-percentile gain, each with its
95% interval, the rows tied with the top one marked).
"""
import html
import json
import math
import os

from ..engine_contract import RUN_OUTCOMES, WON
from ..money import engine_amount
from ..table_rules import EDGE_PERCENT, EDGE_POCKETS
from . import rows as lab_rows
from . import summary as summaries
from . import sweep as sweeps
from . import text_summary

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
    if not gains_cents:
        return {"step": 1, "edges": [], "counts": []}
    low, high = min(gains_cents) / 100, max(gains_cents) / 100
    step = round_step(high - low, bins)
    step_cents = round(step * 100)
    first = math.floor(min(gains_cents) / step_cents)
    last = math.floor(max(gains_cents) / step_cents)
    counts = [0] * (last - first + 1)
    for gain in gains_cents:
        counts[math.floor(gain / step_cents) - first] += 1
    edges = [round((first + i) * step_cents / 100, 2) for i in range(len(counts))]
    return {"step": step, "edges": edges, "counts": counts}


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
    ordered = sorted(values)
    n = len(ordered)
    if not n:
        return None
    half = summaries.Z95 * math.sqrt(n * q * (1 - q))
    low_rank = min(n, max(1, math.floor(n * q - half)))     # ranks from 1
    high_rank = min(n, max(1, math.ceil(n * q + half)))
    return [ordered[low_rank - 1], summaries.percentile(ordered, q), ordered[high_rank - 1]]


def risk_point(row, ended):
    """One row's place on the risk chart: the chance of "Won" and the mean
    and 5th-percentile gains, each as [low, value, high] in money or shares."""
    gains = summaries.final_gains(row.settings, ended)
    won = row.summary["outcomes"][WON]
    rank = row.rank

    def money(interval):
        return None if interval is None else [round(v / 100, 2) for v in interval]

    return {"won": [won["low"], won["share"], won["high"]], "mean": money(mean_interval(gains)),
            "p5": money(quantile_interval(gains, 0.05)),
            "top": rank is not None and rank["position"] == 0,
            "tied": bool(rank and rank["tied_with_top"]),
            "frontier": bool(rank and rank.get("on_frontier"))}


def combination_data(row, swept):
    settings, s, results = row.settings, row.summary, row.runs or []
    ended = [r for r in results if r.error is None]
    start, goal, max_loss = (engine_amount(v) for v in (settings.balance, settings.goal, settings.max_loss))
    return {
        "label": sweeps.label(settings, swept),
        "settings": text_summary.settings_line(settings),
        "values": {field: getattr(settings, field) for field in swept},
        "start": start, "goal_level": round(start + goal, 2), "loss_floor": round(start - max_loss, 2),
        "currency": settings.currency,
        "summary": row.summary_with_rank(),
        "parted": text_summary.parted_lines(s["parted"]),
        "both": text_summary.parted(s),
        "kept": text_summary.loss_lines(s["loss_per_unit"]) if "loss_per_unit" in s else None,
        "model": text_summary.model_sentence(s["model"]),
        "risk": risk_point(row, ended),
        "bands": bands([r.path_cents for r in ended if r.path_cents]),
        "paths": sample(results),
        "histogram": histogram(summaries.final_gains(settings, ended)),
    }


def ordered_values(field, values):
    """The values a swept setting took, in their natural order: the
    progressions and types as the settings list them, numbers ascending."""
    known = sweeps.ALL.get(field)
    if known:
        return [v for v in known if v in values]
    return sorted(values)


def heat_map(rows, swept):
    """The chance of "Won" per combination as a grid: the first swept
    setting across, the others down, each axis in its values' natural
    order (not the rows' best-first order)."""
    if not swept:
        return None
    across, down = swept[0], swept[1:]
    order = {f: ordered_values(f, {getattr(row.settings, f) for row in rows}) for f in swept}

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
                       round(100 * summaries.won_share(row.summary), 2)] for row in rows]}


def ranking_data(rows, swept, ranking=None, rounds=None):
    """How the sweep was ranked, as the terminal says it, for the page."""
    if not all(row.rank is not None for row in rows):
        return None
    ranking = ranking or lab_rows.ranking_told(rows, swept)
    verdicts = ranking.get("verdicts", [])
    lines = text_summary.verdict_lines(rows, swept, ranking)
    return {"by": text_summary.RANK_BY[rows[0].rank["by"]], "verdict": lines, "verdicts": verdicts,
            "frontier": ranking.get("frontier", []), "procedure": ranking.get("procedure"),
            "confirm": ranking.get("confirm"),
            "raced": rounds is not None, "rounds": None if rounds is None else len(rounds)}


def page_data(rows, swept, runs, interrupted, ranking=None, rounds=None):
    """The page's figures of rows.Row whose `runs` are the runs kept for it."""
    rows = lab_rows.in_rank_order(rows)
    return {"swept": list(swept), "runs": runs, "interrupted": interrupted,
            "combinations": [combination_data(row, swept) for row in rows],
            "ranking": ranking_data(rows, swept, ranking, rounds) if swept else None,
            "tie_mark": text_summary.TIE_MARK,
            "outcomes": list(RUN_OUTCOMES),
            "edge": {"percent": EDGE_PERCENT, "pockets": EDGE_POCKETS},
            "heat_map": heat_map(rows, swept),
            "model_label": text_summary.MODEL_LABEL}


def script_text(path):
    with open(path, encoding="utf-8") as f:
        # Nothing in an inlined script may close the script element early.
        return f.read().replace("</script", "<\\/script")


def check_library():
    """Raises LibraryMissing when the charting library is not installed."""
    if not os.path.exists(LIBRARY):
        raise LibraryMissing("the report's charting library is not installed (%s); run: tools/setup.sh build, or npm install in quorvex_tools/lab"
                             % LIBRARY)


def render(rows, swept, runs, interrupted=False, ranking=None, rounds=None):
    check_library()
    data = json.dumps(page_data(rows, swept, runs, interrupted, ranking, rounds), allow_nan=False)
    data = data.replace("<", "\\u003c")
    first = rows[0].settings
    title = "Quorvex lab: %s" % (text_summary.settings_line(first) if not swept else
                                 "sweep of " + sweeps.names(swept))
    return PAGE.format(title=html.escape(title), library=script_text(LIBRARY), data=data,
                       script=script_text(PAGE_SCRIPT))


def write(path, rows, swept, runs, interrupted=False, ranking=None, rounds=None):
    text = render(rows, swept, runs, interrupted, ranking, rounds)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
    return path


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
tr.tied td {{ background: #fff3e0; }}
.verdict {{ font-weight: bold; }}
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
