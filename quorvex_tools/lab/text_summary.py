"""The summary of a batch as the terminal shows it: one combination's
outcomes and figures, or a sweep's ranked table."""
import itertools

from .. import stop_reason
from ..engine_contract import WON
from ..money import engine_amount
from ..table_rules import EDGE_POCKETS
from . import bounds, faults
from . import rows as lab_rows
from . import summary as summaries
from . import sweep as sweeps

ROW_INTERVALS = ("95%% interval: of a share (Won, ...) the Wilson score interval; of the mean gain and of the "
                 "share the wheel kept, %s" % bounds.NAME)
MODEL_LABEL = ("the model of a different game: the first dozen on every spin, Fibonacci stakes; "
               "the same amounts")
TRADE = "whatever the settings, a strategy only trades a high chance of a small win for a small chance of a large loss"
TIE_MARK = "="
TIED_SHOWN = 5          # the tied rows a verdict names before it says how many more there are
TIED_WHERE = "see the JSON's ranking.tied, or the page (--report)"
TABLE_ROWS = 30         # the most rows of a sweep's table; beyond, its first TABLE_HEAD
TABLE_HEAD = 25
FRONTIER_MARK = "*"
RANK_BY = {"won": 'the chance of "%s"' % WON, "gain": "the mean final gain"}


def pct(share):
    return "%.2f%%" % (share * 100)


def signed_pct(share):
    return "%+.2f%%" % (share * 100)


def interval(o):
    return "[%s, %s]" % (pct(o["low"]), pct(o["high"]))


def amount(value):
    return "-" if value is None else "%.2f" % value


def signed_amount(value):
    return "%+.2f" % value


def settings_line(settings):
    money = engine_amount
    return ("%s, %s, window %d, base unit %s, balance %s, goal %s, loss limit %s, table limit %s "
            "on a dozen" % (settings.type, settings.prog, settings.window, money(settings.base_unit),
                            money(settings.balance), money(settings.goal), money(settings.max_loss),
                            money(settings.max_dozen)))


def seeds_text(s):
    if not s["runs"]:
        return "no run finished"
    text = "seeds %d..%d" % (s["first_seed"], s["last_seed"])
    if s["last_seed"] - s["first_seed"] + 1 != s["runs"]:
        text += " (the %d that finished)" % s["runs"]
    return text


def model_text(model):
    """The model's chance as a sweep's column shows it."""
    if model is None or "chance" not in model:
        return "-"
    return pct(model["chance"])


def model_sentence(model):
    """What the sizing model says, as a sentence after its label."""
    if model is None:
        return "not worked out"
    if "chance" in model:
        return "%s chance of the goal" % pct(model["chance"])
    why = model["none"]
    head, sep, rest = why.partition(": ")
    return "no figure: " + ("%s (%s)" % (head, rest) if sep else why)


def table(columns, rows, gap="  ", least=()):
    """Lines of a table: `columns` are (heading, "<" or ">"), `rows` lists
    of cell texts; each right-aligned cell ends under its heading's end.
    `least`: the least width of the first columns, to line up tables that
    follow one another."""
    widths = [max([len(heading)] + [len(row[i]) for row in rows]) for i, (heading, _) in enumerate(columns)]
    widths = [max(width, more) for width, more in itertools.zip_longest(widths, least, fillvalue=0)][:len(columns)]

    def line(cells):
        return gap.join(("%-*s" if align == "<" else "%*s") % (width, cell)
                        for cell, (_, align), width in zip(cells, columns, widths)).rstrip()

    return [line([heading for heading, _ in columns])] + [line(row) for row in rows]


OUTCOME_COLUMNS = (("outcome", "<"), ("runs", ">"), ("share", ">"), ("95% interval", "<"))


def outcome_table(outcomes, names_width=0):
    return table(OUTCOME_COLUMNS, [[name, str(o["runs"]), pct(o["share"]), interval(o)]
                                   for name, o in outcomes.items()], least=(names_width,))


def gain_text(g):
    return ("mean %s  median %s  5th pct %s  95th pct %s  worst %s  best %s"
            % tuple(amount(g[k]) for k in ("mean", "median", "p5", "p95", "worst", "best")))


def parted(s):
    """Whether some run's balance parted from the table's money."""
    return bool(s["parted"]["runs"]) and "table" in s


def loss_lines(lpu, rows=1):
    """What the wheel kept of every unit staked, beside its edge (judged among `rows` rows)."""
    if lpu is None:
        return ["nothing was staked"]
    kept = "%s [%s, %s]" % (pct(lpu["value"]), pct(lpu["low"]), pct(lpu["high"]))
    edge = pct(lpu["edge"])
    if lpu["verdict"] == "fault":
        return ["FAULT: %s of every unit staked, %s" % (kept, faults.law_text(rows)),
                "with no refused window or unclosed bet to explain it: the wheel's results or the stakes "
                "counted do not follow the game"]
    lines = ["%s of every unit staked (its edge is %s: %s)" % (kept, edge, EDGE_POCKETS)]
    if lpu["verdict"] == "explained":
        by = lpu["explained_by"]
        reasons = [text % runs for text, runs in (("%d run(s) with refused windows", by["refused_windows"]),
                                                  ("%d with unclosed bets", by["unclosed_bets"])) if runs]
        lines.append("%s the edge because of the %s: stakes the table did not settle as the wheel settles them"
                     % ("more than" if lpu["value"] > lpu["edge"] else "apart from", " and ".join(reasons)))
    lines.append(TRADE)
    return lines


LABEL = "%-17s %s"          # a figure's name, then what it is
MORE = " " * 18              # the lines that carry on under a figure


def labelled(name, lines):
    first, *more = lines
    return [LABEL % (name, first)] + [MORE + line for line in more]


def single(row):
    """The terminal's summary of one combination's row."""
    settings, s = row.settings, row.summary
    lines = ["%d runs of %s" % (s["runs"], settings_line(settings))]
    if s["runs"]:
        lines.append(seeds_text(s))
    lines.append("")
    if not s["ended"]:
        lines.append("no run finished: %s" % ("every one of the %d ended with an error (below)" % s["runs"]
                                                if s["runs"] else "the batch was stopped before the first one ended"))
        lines.append("")
        if s["runs"]:
            lines.append(LABEL % ("errors", errors_text(s["errors"])))
        lines.append(LABEL % ("sizing model", model_sentence(s["model"])))
        lines.append(MORE + "(%s)" % MODEL_LABEL)
        return "\n".join(lines)
    both = parted(s)
    # the table's outcomes line up under the engine's
    names_width = max(len(name) for name in list(s["outcomes"]) + list(s["table"]["outcomes"] if both else ()))
    if both:
        lines.append("by the engine's balance:")
    lines += outcome_table(s["outcomes"], names_width)
    if both:
        lines += ["", "by the money the table's ledger left (the balances parted in %d run(s)):"
                  % s["parted"]["runs"]]
        lines += outcome_table(s["table"]["outcomes"], names_width)
    lines.append("")
    lines.append(LABEL % ("final gain", gain_text(s["final_gain"])))
    if both:
        lines.append(LABEL % ("table's gain", gain_text(s["table"]["final_gain"])))
    sp = s["spins"]
    lines.append(LABEL % ("spins per run", "mean %.1f  median %s  longest %d"
                          % (sp["mean"], engine_amount(sp["median"]), sp["longest"])))
    if "staked" in s:
        lines.append(LABEL % ("staked per run", "mean %s, %s in all"
                              % (amount(s["staked"]["per_run_mean"]), amount(s["staked"]["total"]))))
    if "loss_per_unit" in s:
        lines += labelled("the wheel kept", loss_lines(s["loss_per_unit"]))
    lines.append(LABEL % ("largest stake", "%s on one spin" % amount(s["largest_stake"])))
    lines.append(LABEL % ("deepest drawdown", "%s below the starting balance" % amount(s["deepest_drawdown"])))
    if s.get("below_floor", {}).get("runs"):
        lines.append(LABEL % ("below the floor", below_floor_text(s["below_floor"])))
    lines += labelled("balances", parted_lines(s["parted"]))
    lines.append(LABEL % ("errors", errors_text(s["errors"])))
    lines.append(LABEL % ("intervals", ROW_INTERVALS.removeprefix("95% interval: ")))
    lines.append(LABEL % ("sizing model", model_sentence(s["model"])))
    lines.append(MORE + "(%s)" % MODEL_LABEL)
    return "\n".join(lines)


def below_floor_text(b):
    """The runs that ended below their loss floor, by how much, and why, in one line."""
    return "%d run(s) ended below the loss floor, by up to %s: %s" % (b["runs"], amount(b["most"]),
                                                                     stop_reason.BELOW_FLOOR_WHY)


def below_floor_sweep_lines(summaries_):
    """One line when runs of some rows ended below their loss floor: why the worst gains pass the limit."""
    below = [s["below_floor"] for s in summaries_ if s.get("below_floor", {}).get("runs")]
    if not below:
        return []
    return ["below the floor: %d run(s) in %d row(s) ended below their loss floor, by up to %s: %s"
            % (sum(b["runs"] for b in below), len(below), amount(max(b["most"] for b in below)),
               stop_reason.BELOW_FLOOR_WHY)]


def parted_lines(p):
    """Whether the engine's balance and the table's parted, and why: the
    first line, then one line per reason."""
    if not p["runs"]:
        return ["the engine's and the table's agree in every run"]
    lines = ["%d run(s) parted from the table's by design" % p["by_design"]]
    if p["refused_windows"]:
        lines.append("%d with refused windows: the engine deducts the stake of a cycle whose window "
                     "took nothing" % p["refused_windows"])
    if p["unclosed_bets"]:
        lines.append("%d with unclosed bets: a closing that did not come leaves its stake deducted "
                     "and its chips unsettled" % p["unclosed_bets"])
    if p.get("refused_chips"):
        lines.append("%d with refused chips: a chip that did not fit the table's balance placed nothing, "
                     "while the engine deducts the whole stake" % p["refused_chips"])
    if p["disagree"]:
        lines.append("%d run(s) DISAGREE with no such reason" % p["disagree"])
    return lines


def errors_text(e):
    if not e["runs"]:
        return "none"
    return "%d run(s) ended with an error, counted in no outcome; the first (seed %d): %s" % (
        e["runs"], e["first_seed"], e["first"])


def difference_text(rank):
    """A row's difference from the top row, with its interval."""
    shown = signed_pct if rank["by"] == "won" else signed_amount
    return "%s [%s, %s]" % (shown(rank["diff"]), shown(rank["low"]), shown(rank["high"]))


def with_interval(figure, shown):
    """A mean and, when the summary has it, its 95% interval."""
    if figure is None or figure.get("mean") is None:
        return "-"
    if figure.get("low") is None:
        return shown(figure["mean"])
    return "%s [%s, %s]" % (shown(figure["mean"]), shown(figure["low"]), shown(figure["high"]))


def kept_cell(lpu):
    if lpu is None:
        return "-"
    return "%s [%s, %s]%s" % (pct(lpu["value"]), pct(lpu["low"]), pct(lpu["high"]),
                              "!" if lpu["verdict"] == "fault" else "")


def dropped_cell(race, by):
    """The round a row was dropped in and the comparison that dropped it (in the rank's units)."""
    dropped = race["dropped_in_round"]
    if dropped is None:
        return "-"
    found = race.get("dropped_by")
    if not found:
        return "round %d" % dropped
    return "round %d: %s vs %s" % (dropped, difference_text(dict(found, by=by)), found["against"])


def top_figure(s, by):
    if by == "gain":
        return "mean gain %s" % amount((s["final_gain"] or {}).get("mean"))
    return '%s chance of "%s"' % (pct(summaries.won_share(s)), WON)


def sweep_table(rows, swept, first_seed, runs, ranking=None, rounds=None):
    """A sweep's table of rows.Row, in their rank's order when they carry
    one (else in the order given, best first); `ranking` and `rounds`: the
    sweep's own, when it was ranked and raced."""
    rows = lab_rows.in_rank_order(rows)
    summaries_ = [row.summary for row in rows]
    ranks = all(row.rank is not None for row in rows)
    if ranks and ranking is None:
        ranking = lab_rows.ranking_told(rows, swept)
    race = all(row.race is not None for row in rows) and (rounds is not None or any(row.race for row in rows))
    both = any(parted(s) for s in summaries_)
    others = []
    for s in summaries_:
        others += [name for name in s["outcomes"] if name != WON and name not in others]
    front = ranks and any(row.rank.get("on_frontier") for row in rows)
    columns = [("combination", "<")]
    if ranks:
        columns.append(("tie", "<"))
    if front:
        columns.append(("weigh", "<"))
    columns += [(WON, ">"), ("95% interval", "<")] + [(name, ">") for name in others]
    columns += [("gain, 95% interval", "<"), ("worst", ">")]
    if both:
        columns += [("table Won", ">"), ("table gain", ">")]
    lpus = any("loss_per_unit" in s for s in summaries_)
    if lpus:
        columns.append(("kept, 95% interval", "<"))
    columns += [("errors", ">"), ("model", ">")]
    if ranks:
        columns.append(("vs top, 95% interval", "<"))
    if race:
        columns += [("runs", ">"), ("dropped", "<")]
    lines_ = []
    for row in rows if len(rows) <= TABLE_ROWS else rows[:TABLE_HEAD]:
        s = row.summary
        o, gain = s["outcomes"], s["final_gain"] or {}
        dropped = race and row.race["dropped_in_round"] is not None
        cells = [row.label(swept)]
        if ranks:
            cells.append(TIE_MARK if row.rank["tied_with_top"] else "")
        if front:
            cells.append(FRONTIER_MARK if row.rank.get("on_frontier") else "")
        cells += [pct(o[WON]["share"]), interval(o[WON])]
        cells += [pct(o[name]["share"]) if name in o else "-" for name in others]
        cells += [with_interval(gain, amount), amount(gain.get("worst"))]
        if both:
            t = s["table"]
            cells += [pct(t["outcomes"][WON]["share"]), amount((t["final_gain"] or {}).get("mean"))]
        if lpus:
            cells.append(kept_cell(s.get("loss_per_unit")))
        cells += [str(s["errors"]["runs"]), model_text(s["model"])]
        if ranks:
            # a dropped row's own comparison is the one that dropped it
            cells.append("top" if row is rows[0] else "-" if dropped else difference_text(row.rank))
        if race:
            cells += [str(row.race["runs"]), dropped_cell(row.race, row.rank["by"] if ranks else "won")]
        lines_.append(cells)
    lines = ["sweep of %s: %d combinations, each at seeds %d..%d" % (
        sweeps.names(swept) or "one setting", len(rows), first_seed, first_seed + runs - 1)]
    if ranks:
        lines.append("ranked by %s" % RANK_BY[ranking["by"]])
        lines += ranking.get("verdicts", [])
    lines.append("")
    lines += table(columns, lines_)
    lines += rows_left_out(rows[len(lines_):])
    lines.append("")
    if ranks and ranking.get("confirm"):
        lines += confirm_lines(ranking["confirm"], rows, swept) + [""]
    lines += verdict_lines(rows, swept, ranking)
    lines += below_floor_sweep_lines(summaries_)
    if race:
        played = sum(row.race["runs"] for row in rows)
        lines.append("race: %s; %d runs played against %d for the full sweep (%s)" % (
            "%d round(s)" % len(rounds) if rounds is not None else "played in rounds",
            played, runs * len(rows), pct(played / (runs * len(rows))) if runs else "-"))
    lines += legend_lines(summaries_, ranks, both, race, front, (ranking or {}).get("procedure"))
    return "\n".join(lines)


CONFIRM_COLUMNS = (("confirmed", "<"), (WON, ">"), ("95% interval", "<"), ("study " + WON, ">"),
                   ("gain, 95% interval", "<"), ("study gain", ">"), ("kept, 95% interval", "<"), ("study kept", ">"))


def confirm_lines(confirm, rows, swept):
    """The confirmation's figures beside the study's, one line per row replayed."""
    first, last = confirm["seeds"]
    study = {row.label(swept): row.summary for row in rows}
    cells = []
    replayed = confirm["rows"]
    for found in replayed if len(replayed) <= TABLE_ROWS else replayed[:TABLE_HEAD]:
        fresh, s = found["summary"], study[found["label"]]
        lpu, study_lpu = fresh.get("loss_per_unit"), s.get("loss_per_unit")
        cells.append([found["label"], pct(summaries.won_share(fresh)), interval(fresh["outcomes"][WON]),
                      pct(summaries.won_share(s)), with_interval(fresh["final_gain"], amount),
                      amount((s["final_gain"] or {}).get("mean")), kept_cell(lpu),
                      "-" if study_lpu is None else pct(study_lpu["value"])])
    left = ["... and %d more rows replayed: see the JSON's ranking.confirm, or the page (--report)"
            % (len(replayed) - len(cells))] if len(cells) < len(replayed) else []
    lines = table(CONFIRM_COLUMNS, cells)
    if len(lines) > 2:
        # the rows after the top one were chosen by the study too: the best of them is the best of many again
        lines[2:2] = ["the %d row(s) tied with it, replayed on the same seeds: picking the best of them is "
                      "optimistic again, as picking the top row of the study was" % (len(replayed) - 1)]
    return (["confirmed on %d fresh seeds %d..%d, none of the study's: the figures to expect are the top row's, "
             "the row chosen before the replay" % (last - first + 1, first, last)] + lines + left)


def rows_left_out(rest):
    """The line that says how many rows a long table leaves out, and where they are."""
    if not rest:
        return []
    tied = sum(1 for row in rest if row.rank is not None and row.rank["tied_with_top"])
    return ["... and %d more rows%s: see the JSON's rows, or the page (--report)"
            % (len(rest), " (%d of them tied with the top one)" % tied if tied else "")]


def tied_list(labels, where=TIED_WHERE):
    """The labels of the rows tied with the top one as a verdict names
    them: all of a few, else the first TIED_SHOWN, how many more, and where
    the rest are."""
    if len(labels) <= TIED_SHOWN + 2:
        return "; ".join(labels)
    return "%s; and %d more tied rows: %s" % ("; ".join(labels[:TIED_SHOWN]), len(labels) - TIED_SHOWN, where)


def verdict_lines(rows, swept, ranking, where=TIED_WHERE):
    """The best row, or the rows that tie with the top one (a long list of
    them cut short, saying `where` the rest are); and any fault."""
    top = rows[0].summary
    lines = []
    if ranking is None:
        lines.append('best: %s, %s' % (rows[0].label(swept), top_figure(top, "won")))
    elif ranking["tied"]:
        others = [label for label in ranking["tied"] if label != rows[0].label(swept)]
        lines.append("no single best: %d other row(s) are not distinguishable from the top one (%s, %s): %s"
                     % (len(others), rows[0].label(swept), top_figure(top, ranking["by"]),
                        tied_list(others, where)))
    else:
        lines.append("best: %s, %s; every other row is worse with 95%% confidence"
                     % (ranking["best"], top_figure(top, ranking["by"])))
    staked = sum(1 for row in rows if row.summary.get("loss_per_unit"))
    for row in rows:
        lpu = row.summary.get("loss_per_unit")
        if lpu is not None and lpu["verdict"] == "fault":
            text = " ".join(loss_lines(lpu, staked))
            lines.append("FAULT: %s: %s" % (row.label(swept), text.removeprefix("FAULT: ")))
    return lines


def legend_lines(summaries_, ranks, both, race, front=False, procedure=None):
    lines = ["gain: the mean final gain"]
    if ranks:
        lines.append("vs top: the difference from the top row, paired on the shared seeds; "
                     "%s: not distinguishable from the top row (the interval includes 0)" % TIE_MARK)
    if front:
        lines.append('weigh %s: no other row is better on both %s and the mean gain' % (FRONTIER_MARK, RANK_BY["won"]))
    if both:
        lines.append("table Won, table gain: by the money the table's ledger left, where the balances parted")
    lpus = [s["loss_per_unit"] for s in summaries_ if s.get("loss_per_unit")]
    if lpus:
        lines.append("kept: what the wheel kept of every unit staked (its edge is %s: %s); %s"
                     % (pct(lpus[0]["edge"]), EDGE_POCKETS, TRADE))
    if race:
        lines.append("dropped: the round after which the row stopped being played, and the row that beat it "
                     "with the race's confidence (its intervals hold at every round at once)")
    if procedure:
        lines.append("intervals: %s" % procedure)
    lines.append(ROW_INTERVALS)
    lines.append("model: the sizing model's chance of the goal, %s" % MODEL_LABEL)
    nones = [s["model"]["none"] for s in summaries_ if s["model"] and "none" in s["model"]]
    if nones:
        lines.append("model -: %s" % model_sentence({"none": nones[0]}))
    return lines
