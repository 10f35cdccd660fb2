"""How the lab's figures read, the one wording the terminal, the page and
the verdicts share: shares and money, intervals, a difference from another
row, what the wheel kept, the sizing model."""
from ..engine_contract import WON

MODEL_LABEL = ("the model of a different game: the first dozen on every spin, Fibonacci stakes; "
               "the same amounts")
TIE_MARK = "="
FRONTIER_MARK = "*"
RANK_BY = {"won": 'the chance of "%s"' % WON, "gain": "the mean final gain"}


def pct(share):
    return "%.2f%%" % (share * 100)


def signed_pct(share):
    return "%+.2f%%" % (share * 100)


def amount(value):
    return "-" if value is None else "%.2f" % value


def signed_amount(value):
    return "%+.2f" % value


def interval(share):
    """A Share's 95% interval."""
    return "[%s, %s]" % (pct(share.low), pct(share.high))


def with_interval(figure, shown):
    """A Spread's mean and, when it has it, its 95% interval."""
    if figure is None or figure.mean is None:
        return "-"
    if not figure.has_interval:
        return shown(figure.mean)
    return "%s [%s, %s]" % (shown(figure.mean), shown(figure.low), shown(figure.high))


def difference_text(difference, by):
    """A difference from another row (a Rank or a Comparison), with its
    interval, in the units of `by`."""
    shown = signed_pct if by == "won" else signed_amount
    return "%s [%s, %s]" % (shown(difference.diff), shown(difference.low), shown(difference.high))


def kept_text(lpu):
    """What the wheel kept of every unit staked, with its interval."""
    return "%s [%s, %s]" % (pct(lpu.value), pct(lpu.low), pct(lpu.high))


def kept_cell(lpu):
    if lpu is None:
        return "-"
    return kept_text(lpu) + ("!" if lpu.is_fault else "")


def dropped_cell(race, by):
    """The round a row was dropped in and the comparison that dropped it (in the rank's units)."""
    if not race.dropped:
        return "-"
    if race.dropped_by is None:
        return "round %d" % race.dropped_in_round
    return "round %d: %s vs %s" % (race.dropped_in_round, difference_text(race.dropped_by, by),
                                   race.dropped_by.against)


def model_text(model):
    """The model's chance as a column shows it."""
    if model is None or model.chance is None:
        return "-"
    return pct(model.chance)


def model_sentence(model):
    """What the sizing model says, as a sentence after its label."""
    if model is None:
        return "not worked out"
    if model.chance is not None:
        return "%s chance of the goal" % pct(model.chance)
    head, sep, rest = model.why_none.partition(": ")
    return "no figure: " + ("%s (%s)" % (head, rest) if sep else model.why_none)


def top_figure(s, by):
    """The figure a row is ranked by, as a verdict names it."""
    if by == "gain":
        return "mean gain %s" % amount(s.mean_gain)
    return '%s chance of "%s"' % (pct(s.share(WON)), WON)
