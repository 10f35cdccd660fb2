"""One line per spin of the simulated table: what was staked, what came
back, the engine's balance after that spin and the table's money after it
(its ledger's balance: the two part where the engine deducts stakes the
table never took or never settled).

The table's ledger (host/sim_table.py) has an entry for every spin it
played, the spins during the engine's trigger scans included; the engine's
own view is the two series it hands to Rulvanta.save_balance at the end of
a run: the x values (its spin counter, the number of results its betting
cycles have read) and the balance at each of those points.

How the two meet. A betting cycle plots (spins read so far, balance) before
it stakes, so the point with x = k holds the balance after the engine's
k-th spin; the run's last point has x = its spin counter, one more than the
spins read, and holds the final balance. The engine's spins are the table
spins that carry a stake: the scans only place a chip on black and take it
off again, which leaves nothing staked. During a scan spin the engine's
balance stays what it was.

Where the table refused a window or failed to close (--gate-miss,
--close-miss) the engine deducts stakes the table never took and leaves
spins unsettled, so the table's staked spins no longer match the engine's
counter one for one; the balance column then holds the engine's balance at
the nearest plot point at or before the spin, as far as it is known. A run
stopped before its end (Ctrl-C) has handed no series over: its lines have
the table's figures and an empty balance.
"""
import csv

from . import whole_file
from .money import cents_text, money_text

COLUMNS = ("seed", "spin", "result", "stake", "payout", "balance", "table_balance")


def balances_after_spins(saved_series):
    """{engine spin k: balance after it} from the two saved series, with 0
    for the starting balance. Points a cycle never plotted are missing."""
    spins, balances = saved_series[-2], saved_series[-1]
    points = list(zip(spins, balances))
    after = {}
    if not points:
        return after
    *cycle_points, (last_x, last_balance) = points
    for x, balance in cycle_points:
        after[x] = balance
    after[last_x - 1] = last_balance
    return after


def rows(seed, table, saved_series):
    """A tuple per spin of `table` (a sim_table.Table after the run), in
    COLUMNS order; `saved_series` is Rulvanta.saved_series of the run
    (its last two lists: the x values, then the balances)."""
    after = balances_after_spins(saved_series) if len(saved_series) >= 2 else {}
    engine_spin = 0
    balance = after.get(0)
    out = []
    for entry in table.ledger:
        if entry["staked_cents"] > 0:
            engine_spin += 1
            balance = after.get(engine_spin, balance)
        out.append((seed, entry["spin"], entry["result"], cents_text(entry["staked_cents"]),
                    cents_text(entry["returned_cents"]),
                    "" if balance is None else money_text(balance), cents_text(entry["balance_cents"])))
    return out


def write(path, rows_):
    """Writes the rows as CSV with the COLUMNS header, whole or not at all
    (whole_file.WriteFailed)."""
    with whole_file.written(path, newline="") as out:
        writer = csv.writer(out)
        writer.writerow(COLUMNS)
        writer.writerows(rows_)
    return path
