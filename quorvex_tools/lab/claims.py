"""The one-line answers a sweep gives at the top of its summary (the
document's ranking "verdicts"): how far to trust the top row's figures,
whether any row beats the wheel's edge, and the choices worth weighing."""
import statistics

from ..engine_contract import WON
from . import ranking as rankings
from . import summary as summaries
from .ranking_record import FAULT, FEW_RUNS, UNSETTLED, BelowEdge

# a list of rows named in one line shows at most this many
NAMED = 5
CONFIRM_HINT = 2000


def pct(share):
    return "%.2f%%" % (share * 100)


def named(labels):
    """Labels in one line: all of them, or the first few and how many more."""
    if len(labels) <= NAMED:
        return "; ".join(labels)
    return "%s; and %d more (the ranking's frontier in --json)" % ("; ".join(labels[:NAMED]), len(labels) - NAMED)


def optimism(rows, swept):
    return ("the top row's figures are optimistic: %s is the best of %d rows on these seeds, and on fresh seeds "
            "it will likely do worse; --confirm N replays it and the rows tied with it on N new seeds (e.g. "
            "--confirm %d)" % (rows[0].label(swept), len(rows), CONFIRM_HINT))


def confirmed(confirm, rows, swept):
    """The confirmation's line of the top row: its study figures beside the fresh ones."""
    top = confirm.top
    study = next(row.summary for row in rows if row.label(swept) == top.label)
    fresh = top.summary
    gain = fresh.final_gain
    return ('confirmed on %d fresh seeds %d..%d: %s won %s (%s in the study), mean gain %s [%s, %s] (%s in '
            'the study)' % (confirm.runs, confirm.first, confirm.last, top.label, pct(fresh.share(WON)),
                            pct(study.share(WON)), amount(fresh.mean_gain),
                            amount(gain and gain.low), amount(gain and gain.high), amount(study.mean_gain)))


def amount(value):
    return "-" if value is None else "%.2f" % value


def why_below(row):
    """Why a row's table may have kept less than the wheel's edge."""
    lpu = row.summary.loss_per_unit
    if lpu.explained_by:
        return UNSETTLED
    if row.summary.ended < summaries.FAULT_LEAST_RUNS:
        return FEW_RUNS
    return FAULT


def below_edge(rows, swept):
    """(the rows that staked, the BelowEdge of those whose loss per unit
    staked is below the wheel's edge with 95% confidence, one-sided,
    Bonferroni-corrected over the rows that staked)."""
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


def kept_text(lpu):
    return "%s [%s, %s]" % (pct(lpu.value), pct(lpu.low), pct(lpu.high))


def wheel(rows, swept):
    """Whether any row beats the wheel: one line."""
    staked, below = below_edge(rows, swept)
    if not staked:
        return "no row staked anything: none can beat the wheel"
    edge = pct(staked[0].summary.loss_per_unit.edge)
    corrected = "with 95%% confidence corrected for the %d rows" % len(staked)
    if not below:
        lowest = min(staked, key=lambda row: row.summary.loss_per_unit.value)
        return ("no row's loss per unit staked is below the wheel's %s %s (the lowest: %s, %s): none beats "
                "the wheel" % (edge, corrected, lowest.label(swept), kept_text(lowest.summary.loss_per_unit)))
    first = below[0]
    reason = {UNSETTLED: "explained by its runs with refused windows or unclosed bets: stakes the table did not "
                         "settle as the wheel settles them",
              FEW_RUNS: "over fewer than %d runs, where a strategy's rare large losses may be missing: play more "
                        "runs to tell" % summaries.FAULT_LEAST_RUNS,
              FAULT: "a FAULT to look into: a stake mis-settled or miscounted"}[first.why]
    kept = next(row.summary.loss_per_unit for row in staked if row.label(swept) == first.label)
    more = "" if len(below) == 1 else " (and %d more: %s)" % (len(below) - 1, named([b.label for b in below[1:]]))
    return ("%s keeps %s of every unit staked, below the wheel's %s %s%s: %s"
            % (first.label, kept_text(kept), edge, corrected, more, reason))


def frontier(labels, count, played):
    """The choices worth weighing, of the `played` rows of `count` played to the end."""
    if not labels:
        # every row played to the end is weighed, and one of them is always on the frontier
        return "worth weighing: not known (the rows carry no frontier)"
    of = "the %d rows" % count if played == count else "the %d rows played to the end (of %d)" % (played, count)
    return ('worth weighing: %d of %s, which no other beats on both the chance of "%s" and the mean gain '
            'with 95%% confidence corrected for their pairs: %s' % (len(labels), of, WON, named(labels)))


def verdicts(rows, swept, ranking):
    """The sweep's one-line answers (rows in rank order; a Ranking with its
    frontier's labels and, after --confirm, its confirmation)."""
    first = confirmed(ranking.confirm, rows, swept) if ranking.confirm else optimism(rows, swept)
    played = sum(1 for row in rows if not row.dropped)
    return [first, wheel(rows, swept), frontier(list(ranking.frontier), len(rows), played)]
