"""The one-line answers a sweep gives at the top of its summary (the
document's ranking "verdicts"): how far to trust the top row's figures,
whether any row beats the wheel's edge, and the choices worth weighing."""
import dataclasses

from ..engine_contract import WON
from . import ranking as rankings
from . import row_bounds
from . import summary as summaries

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
    first, last = confirm["seeds"]
    top = confirm["rows"][0]
    s = next(row.summary for row in rows if row.label(swept) == top["label"])
    fresh = top["summary"]
    gain, fresh_gain = s["final_gain"] or {}, fresh["final_gain"] or {}
    return ('confirmed on %d fresh seeds %d..%d: %s won %s (%s in the study), mean gain %s [%s, %s] (%s in '
            'the study)' % (last - first + 1, first, last, top["label"], pct(summaries.won_share(fresh)),
                            pct(summaries.won_share(s)), amount(fresh_gain.get("mean")),
                            amount(fresh_gain.get("low")), amount(fresh_gain.get("high")), amount(gain.get("mean"))))


def amount(value):
    return "-" if value is None else "%.2f" % value


@dataclasses.dataclass
class BelowEdge:
    """A row whose loss per unit staked lies below the wheel's edge at the corrected confidence."""
    label: str
    lpu: dict
    ended: int


def below_edge(rows, swept):
    """The rows whose loss per unit staked is below the wheel's edge with
    95% confidence, one-sided, Bonferroni-corrected over the rows that
    staked (their spins' bounded sums: lab/row_bounds.py)."""
    staked = [row for row in rows if row.summary.get("loss_per_unit")]
    out = []
    for row in staked:
        if row_bounds.below_edge(row.summary["loss_per_unit"], rankings.ALPHA / len(staked)):
            out.append(BelowEdge(row.label(swept), row.summary["loss_per_unit"], row.summary["ended"]))
    return staked, out


def kept_text(lpu):
    return "%s [%s, %s]" % (pct(lpu["value"]), pct(lpu["low"]), pct(lpu["high"]))


def wheel(rows, swept):
    """Whether any row beats the wheel: one line."""
    staked, below = below_edge(rows, swept)
    if not staked:
        return "no row staked anything: none can beat the wheel"
    edge = pct(staked[0].summary["loss_per_unit"]["edge"])
    corrected = "with 95%% confidence corrected for the %d rows" % len(staked)
    if not below:
        lowest = min(staked, key=lambda row: row.summary["loss_per_unit"]["value"])
        return ("no row's loss per unit staked is below the wheel's %s %s (the lowest: %s, %s): none beats "
                "the wheel" % (edge, corrected, lowest.label(swept), kept_text(lowest.summary["loss_per_unit"])))
    first = below[0]
    why = first.lpu["explained_by"]
    if why["refused_windows"] or why["unclosed_bets"]:
        reason = ("explained by its runs with refused windows or unclosed bets: stakes the table did not settle "
                  "as the wheel settles them")
    else:
        reason = "a FAULT to look into: a stake mis-settled or miscounted"
    more = "" if len(below) == 1 else " (and %d more: %s)" % (len(below) - 1, named([b.label for b in below[1:]]))
    return ("%s keeps %s of every unit staked, below the wheel's %s %s%s: %s"
            % (first.label, kept_text(first.lpu), edge, corrected, more, reason))


def frontier(labels, count, played):
    """The choices worth weighing, of the `played` rows of `count` played to the end."""
    if not labels:
        # every row played to the end is weighed, and one of them is always on the frontier
        return "worth weighing: not known (the rows carry no frontier)"
    of = "the %d rows" % count if played == count else "the %d rows played to the end (of %d)" % (played, count)
    return ('worth weighing: %d of %s, which no other beats on both the chance of "%s" and the mean gain '
            'with 95%% confidence corrected for their pairs: %s' % (len(labels), of, WON, named(labels)))


def verdicts(rows, swept, ranking, confirm=None):
    """The sweep's one-line answers (rows in rank order, ranking with its frontier's labels)."""
    first = confirmed(confirm, rows, swept) if confirm else optimism(rows, swept)
    played = sum(1 for row in rows if not (row.race and row.race["dropped_in_round"] is not None))
    return [first, wheel(rows, swept), frontier(ranking.get("frontier", []), len(rows), played)]
