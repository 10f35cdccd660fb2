"""How a sweep's rows were ranked, as frozen records with their JSON both
ways (the keys the lab's files have always carried): each row's Rank and,
raced, its Race; the sweep's Ranking with, after --confirm, the
Confirmed rows replayed on fresh seeds.

A difference from another row is in the rank's units: a share of "Won"
for "won", money of the mean gain for "gain"."""
import dataclasses
from typing import Optional

from .summary_record import Summary


@dataclasses.dataclass(frozen=True)
class Rank:
    """A row's place in a ranked sweep: its difference from the top row
    with that difference's interval (None where they share no finished
    seed), whether it ties with the top row and whether it is on the
    frontier (no other row beats it on both the chance of "Won" and the
    mean gain)."""
    by: str
    position: int
    diff: Optional[float]
    low: Optional[float]
    high: Optional[float]
    tied_with_top: bool
    on_frontier: bool = False

    @property
    def is_top(self):
        return self.position == 1

    def to_json(self):
        return {"by": self.by, "position": self.position, "diff": self.diff, "low": self.low, "high": self.high,
                "tied_with_top": self.tied_with_top, "on_frontier": self.on_frontier}

    @classmethod
    def from_json(cls, d):
        return cls(d["by"], d["position"], d["diff"], d["low"], d["high"], d["tied_with_top"],
                   d.get("on_frontier", False))


@dataclasses.dataclass(frozen=True)
class Comparison:
    """The comparison that dropped a row in a race: round `round`, against
    the row labelled `against`, the difference of the dropped row from it
    and its interval."""
    round: int
    against: str
    diff: float
    low: float
    high: float

    def to_json(self):
        return {"round": self.round, "against": self.against, "diff": self.diff, "low": self.low,
                "high": self.high}

    @classmethod
    def from_json(cls, d):
        return None if d is None else cls(d["round"], d["against"], d["diff"], d["low"], d["high"])


@dataclasses.dataclass(frozen=True)
class Race:
    """A row of a raced sweep: the round after which it stopped being
    played (None: played to the end), the runs it played and what dropped it."""
    dropped_in_round: Optional[int]
    runs: int
    dropped_by: Optional[Comparison]

    @property
    def dropped(self):
        return self.dropped_in_round is not None

    def to_json(self):
        return {"dropped_in_round": self.dropped_in_round, "runs": self.runs,
                "dropped_by": None if self.dropped_by is None else self.dropped_by.to_json()}

    @classmethod
    def from_json(cls, d):
        return None if d is None else cls(d["dropped_in_round"], d["runs"], Comparison.from_json(d["dropped_by"]))


@dataclasses.dataclass(frozen=True)
class ConfirmedRow:
    label: str
    summary: Summary

    def to_json(self):
        return {"label": self.label, "summary": self.summary.to_json()}

    @classmethod
    def from_json(cls, d):
        return cls(d["label"], Summary.from_json(d["summary"]))


@dataclasses.dataclass(frozen=True)
class Confirmed:
    """The top row and the rows tied with it replayed on the fresh seeds
    first..last: their summaries there, best first."""
    first: int
    last: int
    rows: tuple             # ConfirmedRow

    @property
    def runs(self):
        return self.last - self.first + 1

    @property
    def top(self):
        return self.rows[0]

    def to_json(self):
        return {"seeds": [self.first, self.last], "rows": [row.to_json() for row in self.rows]}

    @classmethod
    def from_json(cls, d):
        if d is None:
            return None
        first, last = d["seeds"]
        return cls(first, last, tuple(ConfirmedRow.from_json(row) for row in d["rows"]))


UNSETTLED, FAULT = "unsettled", "fault"


@dataclasses.dataclass(frozen=True)
class BelowEdge:
    """A row whose table kept less of each unit staked than the wheel's
    edge, with corrected confidence, and why that may be: UNSETTLED (runs
    with stakes the table did not settle as the wheel does), else FAULT."""
    label: str
    why: str

    def to_json(self):
        return {"label": self.label, "why": self.why}

    @classmethod
    def from_json(cls, d):
        return cls(d["label"], d["why"])


@dataclasses.dataclass(frozen=True)
class Ranking:
    """How a sweep was ranked (the document's "ranking"): by "won" or
    "gain"; the best row's label, or None when some rows are tied with the
    top one, then `tied` lists the top row's label and theirs; the
    frontier's labels best first; the error control in one line; the
    sweep's one-line verdicts; the rows below the wheel's edge (BelowEdge,
    None in files written before they were named); and the confirmation,
    after --confirm."""
    by: str
    best: Optional[str]
    tied: tuple
    frontier: tuple
    procedure: Optional[str]
    verdicts: tuple
    confirm: Optional[Confirmed] = None
    below_edge: Optional[tuple] = None

    def to_json(self):
        out = {"by": self.by, "best": self.best, "tied": list(self.tied), "frontier": list(self.frontier),
               "procedure": self.procedure, "verdicts": list(self.verdicts)}
        if self.below_edge is not None:
            out["below_edge"] = [row.to_json() for row in self.below_edge]
        if self.confirm is not None:
            out["confirm"] = self.confirm.to_json()
        return out

    @classmethod
    def from_json(cls, d):
        if d is None:
            return None
        below = d.get("below_edge")
        return cls(d["by"], d.get("best"), tuple(d.get("tied", ())), tuple(d.get("frontier", ())),
                   d.get("procedure"), tuple(d.get("verdicts", ())), Confirmed.from_json(d.get("confirm")),
                   None if below is None else tuple(BelowEdge.from_json(row) for row in below))
