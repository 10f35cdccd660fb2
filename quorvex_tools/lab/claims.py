"""Whether a sweep's rows beat the wheel: the rows whose share of every
stake the wheel kept is below its edge with 95% confidence, one-sided,
Bonferroni-corrected over the rows that staked (the evidence of their
spins' bounded shares: lab/row_bounds.py), and why that may be (the
ranking's "below_edge"; answer.py words it)."""
from . import ranking as rankings
from . import row_bounds
from .ranking_record import FAULT, UNSETTLED, BelowEdge


def why_below(row):
    """Why a row's table may have kept less than the wheel's edge."""
    return UNSETTLED if row.summary.loss_per_unit.explained_by else FAULT


def below_edge(rows, swept):
    """(the rows that staked, the BelowEdge of those whose kept share is
    below the wheel's edge at the corrected confidence)."""
    staked = [row for row in rows if row.summary.loss_per_unit is not None]
    out = [BelowEdge(row.label(swept), why_below(row)) for row in staked
           if row_bounds.below_edge(row.summary.loss_per_unit, rankings.ALPHA / len(staked))]
    return staked, out
