"""A study's faults, one line each (exit 1).

Two are exact, found in a single run whatever the number of runs: a run
whose engine balance disagrees with the table's ledger for no reason by
design, and a run with a spin the table settled against the game's rules
(lab/settlement.py). The third is the law of the game: whatever the
settings the wheel keeps 1/37 of every stake, so a row whose evidence
against that edge (lab/row_bounds.py's e-value) passes rows / LAW_ALPHA
is a fault. By Bonferroni over the rows a study of a correct table says
so in at most LAW_ALPHA (1 in 1 000) of studies, whatever the number of
runs. That figure is judged on a whole study: a shard's rows are part of
it, so a shard never ends with exit 1 on it; the merge judges the whole.
"""
import dataclasses
import math

from ..table_rules import EDGE_PERCENT, EDGE_POCKETS
from .row_bounds import LAW_ALPHA
from .summary_record import EXPLAINED, FAULT, FITS

LAW_CONFIDENCE = "%g%%" % (100 * (1 - LAW_ALPHA))       # "99.9%"


def verdict(lpu, rows):
    """FITS, EXPLAINED or FAULT: a row's kept figure (a LossPerUnit) judged among `rows` rows that staked."""
    if lpu.law < math.log(max(1, rows) / LAW_ALPHA):
        return FITS
    return EXPLAINED if lpu.explained_by else FAULT


def judged(rows):
    """The rows (rows.Row), each kept figure's verdict judged among the rows that staked."""
    staked = sum(1 for row in rows if row.summary.loss_per_unit is not None)

    def judge(row):
        lpu = row.summary.loss_per_unit
        if lpu is None:
            return row
        return dataclasses.replace(row, summary=dataclasses.replace(
            row.summary, loss_per_unit=dataclasses.replace(lpu, verdict=verdict(lpu, staked))))
    return [judge(row) for row in rows]


def unjudged(rows):
    """The rows with no verdict on their kept figures (a shard's: the merge judges the whole study)."""
    return [dataclasses.replace(row, summary=dataclasses.replace(
        row.summary, loss_per_unit=dataclasses.replace(row.summary.loss_per_unit, verdict=None)))
        if row.summary.loss_per_unit is not None else row for row in rows]


def law_text(rows):
    return ("beyond the wheel's edge of %s (%s) with %s confidence over the study's %d row(s)"
            % (EDGE_PERCENT, EDGE_POCKETS, LAW_CONFIDENCE, rows))


def lines(rows, swept, whole=True):
    """One line for each fault the rows' summaries show; the law of the
    game only when the rows are a `whole` study (not a shard)."""
    out = []
    staked = sum(1 for row in rows if row.summary.loss_per_unit is not None)
    for row in rows:
        s = row.summary
        where = " (%s)" % row.label(swept) if swept else ""
        if s.parted.disagree:
            out.append("%d run(s)%s: the engine's balance disagrees with the table's ledger with no reason "
                       "by design" % (s.parted.disagree, where))
        if s.ledger.mis_settled:
            out.append("%d run(s)%s with a spin the table settled against the game's rules (a stake, a payout "
                       "or the balance after it): a stake mis-settled" % (s.ledger.mis_settled, where))
        lpu = s.loss_per_unit
        if whole and lpu is not None and lpu.is_fault:
            out.append("the table kept %.2f%% of every unit staked%s, %s, with no refused window or unclosed "
                       "bet: the wheel's results or the stakes counted do not follow the game"
                       % (lpu.value * 100, where, law_text(staked)))
    return out
