"""Writes the report page of a made-up ranked sweep of 1 000 rows, for the
page's test of a wide study: every progression, window 1 to 10, five goals
and five loss limits, 40 runs each, of which the page keeps 20 (as a wide
sweep keeps a bounded sample of paths). The rows are ranked from position
1, the TIED rows after the top one are tied with it, the rows that no other
beats on both the chance of "Won" and the mean gain are on the frontier,
and the ranking carries one-line verdicts and the top row and its ties
replayed on fresh seeds (as --confirm gives them).

    python wide_sweep_page.py OUT.html [ROWS.json [--undecided]]

ROWS.json, when given, receives what the test checks the page against: the
labels in rank order, the tied and the frontier labels, the verdicts and
the confirmed rows' labels and chances of "Won". --undecided: every row
tied with the top one and on the frontier (see rows).
"""
import dataclasses
import json
import random
import sys

from quorvex_tools import engine_contract, run_settings
from quorvex_tools.lab import answer, html_report
from quorvex_tools.lab import summary as summaries
from quorvex_tools.engine_contract import WON
from quorvex_tools.lab.ranking_record import Confirmed, ConfirmedRow, Rank, Ranking
from quorvex_tools.lab.rows import Row
from quorvex_tools.lab.run_result import RunResult

RUNS, KEPT, TIED = 40, 20, 40
WINDOWS = range(1, 11)
GOALS = (5, 10, 20, 40, 60)
LOSSES = (20, 30, 40, 50, 60)
SWEPT = ["prog", "window", "goal", "max_loss"]
VERDICTS = ["the top row's figures are optimistic: it is the best of 1000 rows; replay it and its ties on new "
            "seeds with --confirm N",
            "no row's loss per unit staked is below the wheel's 2.70% with corrected confidence"]


def runs(settings, won, first_seed=1):
    """RUNS runs of `settings`: `won` reach the goal, the others the loss
    limit, each staking its gain's size back to the table."""
    out = []
    for k in range(RUNS):
        wins = k < won
        final = settings.balance + (settings.goal if wins else -settings.max_loss)
        path = [round(100 * (settings.balance + (final - settings.balance) * step / 10)) for step in range(1, 11)]
        out.append(RunResult(first_seed + k, outcome="Won" if wins else "Lost", final_balance=final, spins=10 + k % 7,
                             staked_cents=round(37 * 100 * abs(final - settings.balance)) + 100 * k,
                             lowest_cents=min(path + [100 * settings.balance]), max_stake_cents=300,
                             table_cents=round(100 * final), path_cents=path))
    return out


def rows(undecided=False):
    """(rows, ranking, what the test checks); `undecided`: no row told
    apart from another, every one tied with the top one and on the
    frontier, as a short study of many rows ends."""
    chance = random.Random(22)
    made = []
    for prog in engine_contract.PROGRESSIONS:
        for window in WINDOWS:
            for goal in GOALS:
                for loss in LOSSES:
                    settings = dataclasses.replace(run_settings.DEFAULTS, prog=prog, window=window, goal=goal,
                                                   max_loss=loss)
                    won = min(RUNS, max(0, round(RUNS * loss / (loss + goal) + chance.uniform(-6, 4))))
                    played = runs(settings, won)
                    made.append(Row(len(made), settings, summaries.summarize(settings, played, None),
                                    runs=played[:KEPT]))
    ranked = sorted(made, key=lambda row: (-row.summary.share(WON), row.index))
    top = ranked[0].summary.share(WON)
    gains = [(row.summary.share(WON), row.summary.mean_gain) for row in ranked]
    for position, row in enumerate(ranked, start=1):
        diff = row.summary.share(WON) - top
        tied = 1 < position <= TIED + 1 or undecided and position > 1
        won, gain = gains[position - 1]
        beaten = not undecided and any(w >= won and g >= gain and (w, g) != (won, gain) for w, g in gains)
        ranked[position - 1] = dataclasses.replace(row, rank=Rank(
            by="won", position=position, diff=diff, low=diff - 0.2,
            high=0.01 if tied else min(diff + 0.1, -0.01) if position > 1 else 0.0,
            tied_with_top=tied, on_frontier=not beaten))
    labels = [row.label(SWEPT) for row in ranked]
    frontier = [row.label(SWEPT) for row in ranked if row.rank.on_frontier]
    tied = [row.label(SWEPT) for row in ranked if row.rank.tied_with_top]
    ranking = Ranking(by="won", best=None, tied=tuple(labels[:1] + tied), frontier=tuple(frontier), procedure=None,
                      verdicts=tuple(VERDICTS + [
                          "the choices worth weighing (no other row beats them on both the chance of \"Won\" and "
                          "the mean gain): " + "; ".join(frontier[:3]) + "; and %d more" % (len(frontier) - 3)]),
                      confirm=confirmed(ranked[:TIED + 1]))
    in_flags_order = sorted(ranked, key=lambda row: row.index)
    return in_flags_order[::-1], ranking, {"labels": labels, "tied": tied, "frontier": frontier,
                                           "answer": answer.sweep_lines(ranked, SWEPT, ranking,
                                                                        html_report.where_on_the_page),
                                           "confirm": [[again.label, "%.2f%%" % (100 * again.summary.share(WON))]
                                                       for again in ranking.confirm.rows]}


def confirmed(rows):
    """The rows replayed on RUNS fresh seeds after the study's, each
    winning 6 runs fewer there than in the study (its figures were optimistic)."""
    first = RUNS + 1
    out = []
    for row in rows:
        won = max(0, round(RUNS * row.summary.share(WON)) - 6)
        out.append(ConfirmedRow(row.label(SWEPT), summaries.summarize(row.settings, runs(row.settings, won, first),
                                                                      None)))
    return Confirmed(first, first + RUNS - 1, tuple(out))


if __name__ == "__main__":
    found, ranking, told = rows(undecided="--undecided" in sys.argv[3:])
    html_report.write(sys.argv[1], found, SWEPT, RUNS, ranking=ranking)
    if len(sys.argv) > 2:
        with open(sys.argv[2], "w", encoding="utf-8") as out:
            json.dump(told, out)
