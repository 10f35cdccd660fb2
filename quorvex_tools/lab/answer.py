"""The answer a study gives first, in a few short lines, the same on the
terminal, on the page and in the JSON's ranking "verdicts": the settings
to pick, or the rows that cannot be told apart and how far apart they may
be; what to expect on fresh seeds; whether any row beats the wheel; and,
where they are fewer than the rows, the choices worth weighing. A line
that would say nothing in the case at hand is left out.

Where a line names more rows than it shows, `where(key)` says where the
rest are: key is the list's place in the JSON ("ranking.tied", "ranking.frontier", ...)."""
from ..engine_contract import WON
from ..table_rules import EDGE
from . import claims
from .figure_text import amount, interval, kept_text, pct, signed_amount, signed_pct, top_figure, with_interval
from .ranking_record import FAULT, UNSETTLED

SHOWN = 5               # the rows a line names before it says how many more there are
ROOM = 80               # ... and the characters their names may take, but for the first
CONFIRM_HINT = 2000


def in_the_json(key):
    return "the JSON's ranking.%s" % key


def named(labels, key, where):
    """Labels in one line: all of a few short ones, else the first (at
    most SHOWN, in at most ROOM characters), how many more and where they are."""
    if len(labels) <= SHOWN + 2 and len("; ".join(labels)) <= ROOM:
        return "; ".join(labels)
    shown = 1
    while shown < SHOWN and len("; ".join(labels[:shown + 1])) <= ROOM:
        shown += 1
    if shown == len(labels) - 1:
        return "; ".join(labels)        # naming the one more takes no more room than saying so
    return "%s; and %d more: %s" % ("; ".join(labels[:shown]), len(labels) - shown, where(key))


def signed(by):
    return signed_pct if by == "won" else signed_amount


def pick(rows, swept, ranking, where):
    """The settings to pick, or the rows that cannot be told apart and how
    far from the top one each may be (the ends of their intervals)."""
    top = rows[0]
    if ranking.best is not None:
        if len(rows) == 1:
            return "pick %s, the only row: %s" % (ranking.best, top_figure(top.summary, ranking.by))
        return ("pick %s: %s; every other row is worse with 95%% confidence"
                % (ranking.best, top_figure(top.summary, ranking.by)))
    others = [row.rank for row in rows[1:] if row.rank.tied_with_top]
    shown = signed(ranking.by)
    if not others:
        return "pick %s: %s" % (top.label(swept), top_figure(top.summary, ranking.by))
    low, high = min(r.low for r in others), max(r.high for r in others)
    if len(ranking.tied) == len(rows):
        return ("no single pick: no row can be told apart from the top one (%s, %s); the %s %s to %s from it"
                % (top.label(swept), top_figure(top.summary, ranking.by),
                   "other is" if len(rows) == 2 else "others are", shown(low), shown(high)))
    return ("no single pick: %d rows cannot be told apart (%s): each is %s to %s from the top one's %s"
            % (len(ranking.tied), named(list(ranking.tied), "ranking.tied", where), shown(low), shown(high),
               top_figure(top.summary, ranking.by)))


def fresh_seeds(rows, swept, ranking):
    """What to expect of the top row on seeds the study did not play."""
    confirm = ranking.confirm
    if confirm is not None:
        fresh, study = confirm.top.summary, next(row.summary for row in rows if row.label(swept) == confirm.top.label)
        return ("on %d fresh seeds %s won %s %s, mean gain %s (%s and %s in the study)"
                % (confirm.runs, confirm.top.label, pct(fresh.share(WON)), interval(fresh.outcomes[WON]),
                   with_interval(fresh.final_gain, amount), pct(study.share(WON)), amount(study.mean_gain)))
    if len(rows) == 1:
        return None
    return ("on fresh seeds expect less: the best of %d rows looks better than it is; --confirm %d measures it"
            % (len(rows), CONFIRM_HINT))


REASONS = {UNSETTLED: "explained by runs with refused windows or unclosed bets, whose stakes the table did not "
                      "settle as the wheel does",
           FAULT: "a FAULT to look into: a stake mis-settled or miscounted"}


def wheel(rows, swept, where):
    """Whether any row beats the wheel, in one line."""
    staked, below = claims.below_edge(rows, swept)
    if not staked:
        return "no row staked anything"
    corrected = "95%%, corrected for %d rows" % len(staked) if len(staked) > 1 else "95%"
    if not below:
        return ("none beats the wheel: no row's table kept less than the wheel's %s of every unit staked (%s)"
                % (pct(EDGE), corrected))
    first = below[0]
    kept = next(row.summary.loss_per_unit for row in staked if row.label(swept) == first.label)
    more = "" if len(below) == 1 else " (and %d more: %s)" % (
        len(below) - 1, named([b.label for b in below[1:]], "ranking.below_edge", where))
    return ("%s keeps %s of every unit staked, below the wheel's %s (%s)%s: %s"
            % (first.label, kept_text(kept), pct(EDGE), corrected, more, REASONS[first.why]))


def worth_weighing(rows, ranking, where):
    """The frontier, when it leaves some rows out and is not the answer already given."""
    frontier = list(ranking.frontier)
    played = [row for row in rows if not row.dropped]
    if not frontier or len(frontier) >= len(played) or set(frontier) <= {ranking.best} or \
            set(frontier) == set(ranking.tied):
        return None
    of = "the %d rows" % len(rows) if len(played) == len(rows) else \
        "the %d rows played to the end (of %d)" % (len(played), len(rows))
    return ('worth weighing: %d of %s, which no other beats on both the chance of "%s" and the mean gain: %s'
            % (len(frontier), of, WON, named(frontier, "ranking.frontier", where)))


def sweep_lines(rows, swept, ranking, where=in_the_json):
    """The answer of a ranked sweep (rows in rank order, a Ranking)."""
    lines = [pick(rows, swept, ranking, where), fresh_seeds(rows, swept, ranking), wheel(rows, swept, where),
             worth_weighing(rows, ranking, where)]
    return [line for line in lines if line is not None]


def single_lines(row):
    """The answer of one combination: what to expect of it (one setting,
    not the best of several: its intervals hold on fresh seeds) and
    whether it beats the wheel."""
    s = row.summary
    if not s.ended:
        return []
    lines = ['expect on fresh seeds: %s chance of "%s" %s, mean gain %s (95%% intervals)'
             % (pct(s.share(WON)), WON, interval(s.outcomes[WON]), with_interval(s.final_gain, amount))]
    if s.loss_per_unit is not None:
        below = claims.below_edge([row], [])[1]
        if below:
            lines.append("the table kept %s of every unit staked, below the wheel's %s with 95%% confidence: %s"
                         % (kept_text(s.loss_per_unit), pct(EDGE), REASONS[below[0].why]))
        else:
            lines.append("it does not beat the wheel: the table kept %s of every unit staked (the wheel's edge: %s)"
                         % (kept_text(s.loss_per_unit), pct(EDGE)))
    return lines
