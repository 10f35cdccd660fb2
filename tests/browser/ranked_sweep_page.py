"""Writes the report page of a small ranked sweep made by hand, for the
page's test: four windows whose runs are given, numbered from position 1
as the lab ranks them, the rows at positions 2 and 3 tied with the top
one, the last one dropped in a race, by its comparison with the top one.

    python ranked_sweep_page.py OUT.html
"""
import dataclasses
import sys

from quorvex_tools import run_settings
from quorvex_tools.lab import html_report
from quorvex_tools.lab import summary as summaries
from quorvex_tools.lab.ranking_record import Comparison, Race, Rank
from quorvex_tools.lab.rows import Row
from quorvex_tools.lab.run_result import RunResult
from quorvex_tools.lab.summary_record import SizingModel

# per window: how many of 40 runs won (the others lost), its rank's difference, low, high, tied
ROWS = ((6, 30, 0.0, 0.0, 0.0, False), (3, 28, -0.05, -0.12, 0.02, True), (9, 27, -0.075, -0.16, 0.01, True),
        (4, 12, -0.45, -0.6, -0.3, False))


def runs(won, total=40):
    """The runs, the table's money the engine's, each staking the same,
    so that the table keeps 1/37 of what was staked over all of them."""
    finals = [110 + k % 3 if k < won else 50 + k % 7 for k in range(total)]
    stake_cents = round(37 * sum(100 - f for f in finals) * 100 / total)
    return [RunResult(seed, outcome="Won" if k < won else "Lost", final_balance=final, spins=20 + k,
                      staked_cents=stake_cents, lowest_cents=5000, max_stake_cents=300, table_cents=final * 100)
            for k, (seed, final) in enumerate(zip(range(7, 7 + total), finals))]


def race(window):
    """Window 4 dropped in round 1 by its comparison with window 6; the others played to the end."""
    if window != 4:
        return Race(None, 40, None)
    return Race(1, 40, Comparison(round=1, against="window 6", diff=-0.45, low=-0.6, high=-0.3))


def rows():
    out = []
    for position, (window, won, diff, low, high, tied) in enumerate(ROWS, start=1):
        settings = dataclasses.replace(run_settings.DEFAULTS, window=window)
        played = runs(won)
        out.append(Row(position, settings, summaries.summarize(settings, played, SizingModel(chance=0.7583)),
                       rank=Rank(by="won", position=position, diff=diff, low=low, high=high, tied_with_top=tied),
                       race=race(window), runs=played))
    return out[::-1]       # the page orders them by their rank


if __name__ == "__main__":
    html_report.write(sys.argv[1], rows(), ["window"], 40, rounds=[{}, {}])
