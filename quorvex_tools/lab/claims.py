"""Whether a sweep's rows beat the wheel: the rows whose table kept less of
each unit staked than the wheel's edge, with 95% confidence, one-sided,
Bonferroni-corrected over the rows that staked, and why that may be (the
ranking's "below_edge"; answer.py words it)."""
import statistics

from . import ranking as rankings
from . import summary as summaries
from .ranking_record import FAULT, FEW_RUNS, UNSETTLED, BelowEdge


def why_below(row):
    """Why a row's table may have kept less than the wheel's edge."""
    if row.summary.loss_per_unit.explained_by:
        return UNSETTLED
    if row.summary.ended < summaries.FAULT_LEAST_RUNS:
        return FEW_RUNS
    return FAULT


def below_edge(rows, swept):
    """(the rows that staked, the BelowEdge of those whose loss per unit
    staked is below the wheel's edge at the corrected confidence)."""
    staked = [row for row in rows if row.summary.loss_per_unit is not None]
    if not staked:
        return staked, []
    z = statistics.NormalDist().inv_cdf(1 - rankings.ALPHA / len(staked))
    out = []
    for row in staked:
        lpu = row.summary.loss_per_unit
        error = (lpu.high - lpu.value) / summaries.Z95
        if lpu.value + z * error < lpu.edge:
            out.append(BelowEdge(row.label(swept), why_below(row)))
    return staked, out
