"""What one lab run left, and its one JSON form.

The JSON keys are those the lab's files have always carried (`staked`,
`refused_windows`, ...): stored parts of a batch are merged from them, so
the lab's outputs and the merge both go through `to_json` and `from_json`.
"""
import dataclasses
from typing import Optional

from ..engine_contract import RunOutcome
from ..money import from_cents, to_cents


@dataclasses.dataclass(slots=True)
class RunResult:
    seed: int
    outcome: Optional[RunOutcome] = None    # None on an error
    final_balance: object = None    # the engine's final balance (the table's at the spin limit)
    spins: int = 0                  # spins as the table's ledger counted them
    staked_cents: int = 0           # what the table took, in cents
    max_stake_cents: int = 0        # the largest stake on one spin, in cents
    error: object = None            # "Type: text" of the error that ended the run
    lowest_cents: object = None     # the engine's lowest balance of the run, in cents
    table_cents: int = 0            # the table's final balance, in cents
    parted: object = None           # None when the balances agree, else "design" or "disagree"
    refused_windows: int = 0
    unclosed_bets: int = 0
    refused_chips: int = 0          # chips the table refused because they did not fit its balance
    below_floor_cents: int = 0      # how far the engine's final balance ended below the loss floor
    mis_settled: int = 0            # spins the table settled against the game's rules (lab/settlement.py)
    staked_spins: int = 0           # spins that staked, and the sums of the share of it the table
    kept_share: int = 0             # kept (settlement.py, in units of 2^-32) and of its square
    kept_share_squares: int = 0
    path_cents: object = None       # the engine's balance after each of its spins (reports)
    spin_rows: object = None        # the per-spin lines of the CSV log

    def to_json(self):
        """The run as the lab's files carry it: money as amounts, not cents."""
        return {"seed": self.seed, "outcome": self.outcome, "final_balance": self.final_balance,
                # the money the table's ledger left: apart from the engine's balance where windows
                # were refused or bets left unclosed
                "table_balance": from_cents(self.table_cents), "spins": self.spins, "staked": from_cents(self.staked_cents),
                "max_stake": from_cents(self.max_stake_cents), "error": self.error,
                # what else the summary is made of, so that batches of split seed ranges merge exactly
                "lowest_balance": from_cents(self.lowest_cents), "parted": self.parted,
                "refused_windows": self.refused_windows, "unclosed_bets": self.unclosed_bets,
                "refused_chips": self.refused_chips, "below_floor": from_cents(self.below_floor_cents),
                "mis_settled": self.mis_settled,
                "spin_sums": [self.staked_spins, self.kept_share, self.kept_share_squares]}

    @classmethod
    def from_json(cls, entry):
        """The run of one entry that `to_json` wrote (KeyError when a key is missing)."""
        return cls(seed=entry["seed"], outcome=entry["outcome"], final_balance=entry["final_balance"],
                   spins=entry["spins"], staked_cents=to_cents(entry["staked"]),
                   max_stake_cents=to_cents(entry["max_stake"]), error=entry["error"],
                   lowest_cents=to_cents(entry["lowest_balance"]), table_cents=to_cents(entry["table_balance"]),
                   parted=entry["parted"],
                   refused_windows=entry["refused_windows"], unclosed_bets=entry["unclosed_bets"],
                   # entries written before chips were refused at the table have neither
                   refused_chips=entry.get("refused_chips", 0),
                   below_floor_cents=to_cents(entry.get("below_floor", 0)),
                   # entries written before the ledger was checked spin by spin have neither
                   mis_settled=entry.get("mis_settled", 0),
                   **dict(zip(("staked_spins", "kept_share", "kept_share_squares"), entry.get("spin_sums", (0, 0, 0)))))
