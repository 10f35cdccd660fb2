"""The summary of a batch as the terminal shows it, the answer first: one
combination's outcomes and figures, or a sweep's ranked table laid out to
fit the terminal (columns.fit)."""
import dataclasses
import itertools
import shutil
import sys

from .. import stop_reason
from ..engine_contract import WON
from ..money import engine_amount
from ..table_rules import EDGE_POCKETS
from . import answer, bounds, faults, columns as cols, rows as lab_rows
from . import summary as summaries
from . import sweep as sweeps
from .figure_text import (MODEL_LABEL, RANK_BY, amount, interval, kept_cell, model_sentence, pct, top_figure,
                          with_interval)

# how the rows' own intervals are made, named in a single row's figures and under a sweep's table
ROW_INTERVALS = ("of a share (Won, ...) the Wilson score interval; of the mean gain and of the share the wheel "
                 "kept, %s" % bounds.NAME)
TABLE_ROWS = 30         # the most rows of a sweep's table; beyond, its first TABLE_HEAD
TABLE_HEAD = 25


def table_width(wide=False, stream=None):
    """The width a sweep's table is laid out in: the terminal's when the
    output is one, else None (every column), as with --wide."""
    stream = sys.stdout if stream is None else stream
    if wide or not stream.isatty():
        return None
    return shutil.get_terminal_size().columns


def on_the_terminal(key):
    """Where the rows a line leaves out are, for the terminal."""
    return "see --json's %s, or --report" % key


def settings_line(settings):
    money = engine_amount
    return ("%s, %s, window %d, base unit %s, balance %s, goal %s, loss limit %s, table limit %s "
            "on a dozen" % (settings.type, settings.prog, settings.window, money(settings.base_unit),
                            money(settings.balance), money(settings.goal), money(settings.max_loss),
                            money(settings.max_dozen)))


def seeds_text(s):
    if not s.runs:
        return "no run finished"
    text = "seeds %d..%d" % (s.first_seed, s.last_seed)
    if s.last_seed - s.first_seed + 1 != s.runs:
        text += " (the %d that finished)" % s.runs
    return text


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
    return table(OUTCOME_COLUMNS, [[name, str(o.runs), pct(o.share), interval(o)]
                                   for name, o in outcomes.items()], least=(names_width,))


def gain_text(g):
    return ("mean %s  median %s  5th pct %s  95th pct %s  worst %s  best %s"
            % tuple(amount(v) for v in (g.mean, g.median, g.p5, g.p95, g.worst, g.best)))


def parted(s):
    """Whether some run's balance parted from the table's money."""
    return bool(s.parted.runs)


def loss_lines(lpu, rows=1):
    """What the wheel kept of every unit staked, beside its edge, judged
    among `rows` rows (a row's trade-off, when it makes one, is said after these)."""
    if lpu is None:
        return ["nothing was staked"]
    kept = "%s [%s, %s]" % (pct(lpu.value), pct(lpu.low), pct(lpu.high))
    edge = pct(lpu.edge)
    if lpu.is_fault:
        return ["FAULT: %s of every unit staked, %s" % (kept, faults.law_text(rows)),
                "with no refused window or unclosed bet to explain it: the wheel's results or the stakes "
                "counted do not follow the game"]
    lines = ["%s of every unit staked (its edge is %s: %s)" % (kept, edge, EDGE_POCKETS)]
    if lpu.verdict == summaries.EXPLAINED:
        by = lpu.explained_by
        reasons = [text % runs for text, runs in (("%d run(s) with refused windows", by.refused_windows),
                                                  ("%d with unclosed bets", by.unclosed_bets)) if runs]
        lines.append("%s the edge because of the %s: stakes the table did not settle as the wheel settles them"
                     % ("more than" if lpu.value > lpu.edge else "apart from", " and ".join(reasons)))
    return lines


LABEL = "%-17s %s"          # a figure's name, then what it is
MORE = " " * 18              # the lines that carry on under a figure


def labelled(name, lines):
    first, *more = lines
    return [LABEL % (name, first)] + [MORE + line for line in more]


@dataclasses.dataclass(frozen=True)
class OutcomeTable:
    title: str              # what the outcomes are counted by; "" when there is one table
    rows: list              # [name, runs, share, interval] per outcome


@dataclasses.dataclass(frozen=True)
class SingleReport:
    """One combination's summary as the terminal and the page both word
    it: the lines that head it, its answer, its outcome tables and its
    labelled figures ([label, [line, ...]])."""
    head: list
    answer: list
    tables: list
    figures: list

    def to_json(self):
        return dataclasses.asdict(self)


def single_report(row):
    """The SingleReport of one combination's row."""
    settings, s = row.settings, row.summary
    head = ["%d runs of %s" % (s.runs, settings_line(settings))]
    if s.runs:
        head.append(seeds_text(s))
    figures = []
    if not s.ended:
        head.append("no run finished: %s" % ("every one of the %d ended with an error (below)" % s.runs
                                               if s.runs else "the batch was stopped before the first one ended"))
        if s.runs:
            figures.append(["errors", [errors_text(s.errors)]])
        figures.append(["sizing model", [model_sentence(s.model), "(%s)" % MODEL_LABEL]])
        return SingleReport(head, [], [], figures)
    both = parted(s)
    tables = [OutcomeTable("by the engine's balance" if both else "", outcome_rows(s.outcomes))]
    if both:
        tables.append(OutcomeTable("by the money the table's ledger left (the balances parted in %d run(s))"
                                   % s.parted.runs, outcome_rows(s.table.outcomes)))
    figures.append(["final gain", [gain_text(s.final_gain)]])
    if both:
        figures.append(["table's gain", [gain_text(s.table.final_gain)]])
    sp = s.spins
    figures.append(["spins per run", ["mean %.1f  median %s  longest %d" % (sp.mean, engine_amount(sp.median),
                                                                         sp.longest)]])
    figures.append(["staked per run", ["mean %s, %s in all" % (amount(s.staked.per_run_mean),
                                                               amount(s.staked.total))]])
    kept = loss_lines(s.loss_per_unit)
    if s.loss_per_unit is not None and not s.loss_per_unit.is_fault and cols.trade_holds(row):
        kept.append(cols.TRADE)
    figures.append(["the wheel kept", kept])
    figures.append(["largest stake", ["%s on one spin" % amount(s.largest_stake)]])
    figures.append(["deepest drawdown", ["%s below the starting balance" % amount(s.deepest_drawdown)]])
    if s.below_floor.runs:
        figures.append(["below the floor", [below_floor_text(s.below_floor)]])
    figures.append(["balances", parted_lines(s.parted)])
    figures.append(["errors", [errors_text(s.errors)]])
    figures.append(["intervals", [ROW_INTERVALS]])
    figures.append(["sizing model", [model_sentence(s.model), "(%s)" % MODEL_LABEL]])
    return SingleReport(head, answer.single_lines(row), tables, figures)


def outcome_rows(outcomes):
    return [[name, str(o.runs), pct(o.share), interval(o)] for name, o in outcomes.items()]


def single(row):
    """The terminal's summary of one combination's row: its answer first."""
    report = single_report(row)
    lines = list(report.head)
    if report.answer:
        lines += [""] + report.answer
    lines.append("")
    # the table's outcomes line up under the engine's
    names_width = max([len(r[0]) for t in report.tables for r in t.rows], default=0)
    for k, t in enumerate(report.tables):
        if k:
            lines.append("")
        if t.title:
            lines.append(t.title + ":")
        lines += table(OUTCOME_COLUMNS, t.rows, least=(names_width,))
    if report.tables:
        lines.append("")
    for name, figure in report.figures:
        lines += labelled(name, figure)
    return "\n".join(lines)


def below_floor_text(b):
    """The runs that ended below their loss floor, by how much, and why, in one line."""
    return "%d run(s) ended below the loss floor, by up to %s: %s" % (b.runs, amount(b.most),
                                                                     stop_reason.BELOW_FLOOR_WHY)


def below_floor_sweep_lines(summaries_):
    """One line when runs of some rows ended below their loss floor: why the worst gains pass the limit."""
    below = [s.below_floor for s in summaries_ if s.below_floor.runs]
    if not below:
        return []
    return ["below the floor: %d run(s) in %d row(s) ended below their loss floor, by up to %s: %s"
            % (sum(b.runs for b in below), len(below), amount(max(b.most for b in below)),
               stop_reason.BELOW_FLOOR_WHY)]


def parted_lines(p):
    """Whether the engine's balance and the table's parted, and why: the
    first line, then one line per reason."""
    if not p.runs:
        return ["the engine's and the table's agree in every run"]
    lines = ["%d run(s) parted from the table's by design" % p.by_design]
    if p.refused_windows:
        lines.append("%d with refused windows: the engine deducts the stake of a cycle whose window "
                     "took nothing" % p.refused_windows)
    if p.unclosed_bets:
        lines.append("%d with unclosed bets: a closing that did not come leaves its stake deducted "
                     "and its chips unsettled" % p.unclosed_bets)
    if p.refused_chips:
        lines.append("%d with refused chips: a chip that did not fit the table's balance placed nothing, "
                     "while the engine deducts the whole stake" % p.refused_chips)
    if p.disagree:
        lines.append("%d run(s) DISAGREE with no such reason" % p.disagree)
    return lines


def errors_text(e):
    if not e.runs:
        return "none"
    return "%d run(s) ended with an error, counted in no outcome; the first (seed %d): %s" % (
        e.runs, e.first_seed, e.first)


def sweep_table(rows, swept, first_seed, runs, ranking=None, rounds=None, width=None, where=None):
    """A sweep's table of rows.Row, in their rank's order when they carry
    one (else in the order given, best first), its answer first; `ranking`
    and `rounds`: the sweep's own, when it was ranked and raced; `width`:
    the terminal's, to lay the table out in (None: every column); `where`
    the rest of a long list is (on_the_terminal)."""
    where = where or on_the_terminal
    rows = lab_rows.in_rank_order(rows)
    ranked = all(row.rank is not None for row in rows)
    if ranked and ranking is None:
        ranking = lab_rows.ranking_told(rows, swept)
    raced = all(row.race is not None for row in rows) and (rounds is not None or any(row.race for row in rows))
    shown_rows = rows if len(rows) <= TABLE_ROWS else rows[:TABLE_HEAD]
    columns = cols.sweep_columns(rows, swept, raced)
    layout = cols.fit(columns, shown_rows, width)
    head = "sweep of %s: %d combinations, each at seeds %d..%d" % (
        sweeps.names(swept) or "one setting", len(rows), first_seed, first_seed + runs - 1)
    lines = [head + (", ranked by %s" % RANK_BY[ranking.by] if ranked else "")]
    if ranked:
        lines += answer.sweep_lines(rows, swept, ranking, where)
    else:
        lines.append("best: %s, %s" % (rows[0].label(swept), top_figure(rows[0].summary, "won")))
    lines.append("")
    lines += cols.lines(layout.shown, shown_rows)
    lines += rows_left_out(rows[len(shown_rows):], where)
    if layout.same:
        lines.append("on every row: " + "; ".join("%s %s" % (heading, cell) for heading, cell in layout.same))
    if layout.hidden:
        lines.append("left out to fit: %s (--wide shows them)" % "; ".join(layout.hidden))
    lines.append("")
    if ranked and ranking.confirm:
        lines += confirm_lines(ranking.confirm, rows, swept, where) + [""]
    lines += fault_lines(rows, swept)
    lines += below_floor_sweep_lines([row.summary for row in rows])
    if raced:
        played = sum(row.race.runs for row in rows)
        lines.append("race: %s; %d runs played against %d for the full sweep (%s)" % (
            "%d round(s)" % len(rounds) if rounds is not None else "played in rounds",
            played, runs * len(rows), pct(played / (runs * len(rows))) if runs else "-"))
    explained = [c for c in columns if c in layout.shown or c.heading in dict(layout.same)]
    lines += cols.legends(explained)
    if ranked and ranking.procedure:
        lines.append("intervals: %s" % ranking.procedure)
    lines.append("95%% interval: %s" % ROW_INTERVALS)
    return "\n".join(lines)


CONFIRM_COLUMNS = (("confirmed", "<"), (WON, ">"), ("95% interval", "<"), ("study " + WON, ">"),
                   ("mean gain, 95% interval", "<"), ("study gain", ">"), ("kept, 95% interval", "<"),
                   ("study kept", ">"))


def confirm_title(confirm):
    return ("confirmed on %d fresh seeds %d..%d, none of the study's: the figures to expect are the top row's, "
            "the row chosen before the replay" % (confirm.runs, confirm.first, confirm.last))


def tied_replayed(confirm):
    """The line between the top row and the rows tied with it, replayed: the best of them is the best of many again."""
    return ("the %d row(s) tied with it, replayed on the same seeds: picking the best of them is optimistic again, "
            "as picking the top row of the study was" % (len(confirm.rows) - 1))


def confirm_cells(confirm, rows, swept, most=TABLE_HEAD):
    """The headings of the confirmation's table, and a row of cells for
    each of its first rows replayed (all when they are TABLE_ROWS or fewer,
    else `most`): its figures on the fresh seeds beside the study's."""
    study = {row.label(swept): row.summary for row in rows}
    replayed = confirm.rows if len(confirm.rows) <= TABLE_ROWS else confirm.rows[:most]
    cells = []
    for again in replayed:
        fresh, s = again.summary, study[again.label]
        cells.append([again.label, pct(fresh.share(WON)), interval(fresh.outcomes[WON]),
                      pct(s.share(WON)), with_interval(fresh.final_gain, amount),
                      amount(s.mean_gain), kept_cell(fresh.loss_per_unit),
                      "-" if s.loss_per_unit is None else pct(s.loss_per_unit.value)])
    return [heading for heading, _ in CONFIRM_COLUMNS], cells


def confirm_lines(confirm, rows, swept, where):
    """The confirmation's figures beside the study's, one line per row replayed."""
    _, cells = confirm_cells(confirm, rows, swept)
    left = ["... and %d more rows replayed: %s" % (len(confirm.rows) - len(cells), where("ranking.confirm"))]
    lines = table(CONFIRM_COLUMNS, cells)
    if len(lines) > 2:
        lines[2:2] = [tied_replayed(confirm)]
    return [confirm_title(confirm)] + lines + (left if len(cells) < len(confirm.rows) else [])


def rows_left_out(rest, where):
    """The line that says how many rows a long table leaves out, and where they are."""
    if not rest:
        return []
    tied = sum(1 for row in rest if row.rank is not None and row.rank.tied_with_top)
    return ["... and %d more rows%s: %s" % (len(rest), " (%d of them tied with the top one)" % tied if tied else "",
                                          where("combinations"))]


def fault_lines(rows, swept):
    """A line for each row whose table kept what no wheel keeps."""
    lines = []
    staked = sum(1 for row in rows if row.summary.loss_per_unit is not None)
    for row in rows:
        lpu = row.summary.loss_per_unit
        if lpu is not None and lpu.is_fault:
            text = " ".join(loss_lines(lpu, staked))
            lines.append("FAULT: %s: %s" % (row.label(swept), text.removeprefix("FAULT: ")))
    return lines
