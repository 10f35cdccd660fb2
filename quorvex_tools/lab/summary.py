"""What a batch of runs did: outcome shares with their 95% intervals, the
spread of the final gains and of the run lengths, the largest stake, the
deepest drawdown, and the runs whose balances parted from the table's.

Every figure comes from whole cents and whole counts of the runs in seed
order, so a summary is the same whichever worker played which run.
"""
import math

from .. import score_interval

from ..engine_contract import OUTCOMES, WON
from ..money import from_cents, to_cents


def wilson(successes, n):
    """The 95% score interval of a share, as fractions (0.0 to 1.0)."""
    low, high = score_interval.wilson(successes, n)
    return low / 100, high / 100


def percentile(ordered, q):
    """The q-th quantile (0..1) of sorted values, linear between ranks."""
    if not ordered:
        return None
    at = (len(ordered) - 1) * q
    low = math.floor(at)
    high = min(low + 1, len(ordered) - 1)
    return ordered[low] + (ordered[high] - ordered[low]) * (at - low)


def spread(values, scale=from_cents):
    ordered = sorted(values)
    if not ordered:
        return None
    return {"mean": scale(sum(ordered) / len(ordered)), "median": scale(percentile(ordered, 0.5)),
            "p5": scale(percentile(ordered, 0.05)), "p95": scale(percentile(ordered, 0.95)),
            "worst": scale(ordered[0]), "best": scale(ordered[-1])}


def final_gains(settings, results):
    """The final gains of the runs that ended, in cents."""
    start_cents = to_cents(settings.balance)
    return [to_cents(r.final_balance) - start_cents for r in results if r.error is None]


def summarize(settings, results, model=None):
    """The summary of `results` (RunResults of runs of `settings`) as plain
    values for the terminal, the JSON and the page. `model` is the sizing
    model's chance for the same amounts ({"chance": ..} or {"none": why})."""
    start_cents = to_cents(settings.balance)
    results = sorted(results, key=lambda r: r.seed)
    ended = [r for r in results if r.error is None]
    errors = [r for r in results if r.error is not None]
    n = len(ended)
    outcomes = {}
    # the four, then any outcome the engine named that is none of them
    for name in list(OUTCOMES) + sorted({r.outcome for r in ended} - set(OUTCOMES)):
        count = sum(1 for r in ended if r.outcome == name)
        low, high = wilson(count, n)
        outcomes[str(name)] = {"runs": count, "share": count / n if n else 0.0, "low": low, "high": high}
    gains = final_gains(settings, ended)
    spins = [r.spins for r in ended]
    spin_spread = None
    if spins:
        ordered = sorted(spins)
        spin_spread = {"mean": round(sum(ordered) / len(ordered), 2),
                       "median": percentile(ordered, 0.5), "longest": ordered[-1]}
    drawdowns = [start_cents - r.lowest_cents for r in ended]
    parted = [r for r in ended if r.parted is not None]
    return {
        "runs": len(results),
        "ended": n,
        "first_seed": results[0].seed if results else settings.seed,
        "last_seed": results[-1].seed if results else None,
        "outcomes": outcomes,
        "final_gain": spread(gains),
        "spins": spin_spread,
        "largest_stake": from_cents(max((r.max_stake_cents for r in results), default=0)),
        "deepest_drawdown": from_cents(max([0] + drawdowns)),
        "parted": {
            "runs": len(parted),
            "by_design": sum(1 for r in parted if r.parted == "design"),
            "disagree": sum(1 for r in parted if r.parted == "disagree"),
            "refused_windows": sum(1 for r in parted if r.refused_gates),
            "unclosed_bets": sum(1 for r in parted if r.missed_closings),
        },
        "errors": {"runs": len(errors), "first": errors[0].error if errors else None,
                   "first_seed": errors[0].seed if errors else None},
        "model": model,
    }


def won_share(summary):
    return summary["outcomes"][WON]["share"]


def best_first(rows):
    """Rows (settings, summary, ...) in the order the flags list the
    combinations, sorted by the chance of "Won", the first of equal ones first."""
    order = sorted(range(len(rows)), key=lambda i: (-won_share(rows[i][1]), i))
    return [rows[i] for i in order]
