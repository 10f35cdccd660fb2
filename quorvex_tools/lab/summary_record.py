"""What a batch's runs of one combination did, as frozen records, each with
its JSON both ways: `to_json()` gives the plain values the lab's files
carry (their keys as the files have always named them), `from_json()`
reads them back. `summary.summarize` makes a Summary from a tally.

Shares are fractions (0.0 to 1.0) with their 95% score interval; money is
in amounts of two decimals (the engine's), never cents."""
import dataclasses
from typing import Optional


def _fields_json(record, names=None):
    """{field: value} of a flat record, in the order its fields are declared."""
    return {f.name: getattr(record, f.name) for f in dataclasses.fields(record)
            if names is None or f.name in names}


def _from_fields(cls, d):
    """The flat record `cls` of the JSON `d` (KeyError when a field is missing)."""
    return cls(**{f.name: d[f.name] for f in dataclasses.fields(cls)})


class FlatRecord:
    """The JSON both ways of a record whose fields are plain values: one key
    per field, in the order the fields are declared."""

    def to_json(self):
        return _fields_json(self)

    @classmethod
    def from_json(cls, d):
        return _from_fields(cls, d)


@dataclasses.dataclass(frozen=True)
class Share(FlatRecord):
    """How many of the runs that ended had an outcome, as a share with its 95% interval."""
    runs: int
    share: float
    low: float
    high: float


def shares_to_json(shares):
    return {name: share.to_json() for name, share in shares.items()}


def shares_from_json(d):
    return {str(name): Share.from_json(share) for name, share in d.items()}


@dataclasses.dataclass(frozen=True)
class Spread:
    """The spread of money values over the runs that ended; `low` and
    `high` the 95% interval of their mean where it is worked out (the
    final gains), None otherwise (then the JSON has neither)."""
    mean: float
    median: float
    p5: float
    p95: float
    worst: float
    best: float
    low: Optional[float] = None
    high: Optional[float] = None

    @property
    def has_interval(self):
        return self.low is not None

    def to_json(self):
        out = _fields_json(self, ("mean", "median", "p5", "p95", "worst", "best"))
        if self.has_interval:
            out.update(low=self.low, high=self.high)
        return out

    @classmethod
    def from_json(cls, d):
        if d is None:
            return None
        return cls(d["mean"], d["median"], d["p5"], d["p95"], d["worst"], d["best"], d.get("low"), d.get("high"))


@dataclasses.dataclass(frozen=True)
class Spins(FlatRecord):
    mean: float
    median: float
    longest: int

    @classmethod
    def from_json(cls, d):
        return None if d is None else _from_fields(cls, d)


@dataclasses.dataclass(frozen=True)
class Parted(FlatRecord):
    """The runs whose engine balance parted from the table's money, and why."""
    runs: int
    by_design: int
    disagree: int
    refused_windows: int
    unclosed_bets: int
    refused_chips: int


@dataclasses.dataclass(frozen=True)
class BelowFloor(FlatRecord):
    """The runs whose engine balance ended below the loss floor, and by how much at most."""
    runs: int
    most: float


@dataclasses.dataclass(frozen=True)
class Errors(FlatRecord):
    """The runs that ended with an error, and the error of the lowest seed."""
    runs: int
    first: Optional[str]
    first_seed: Optional[int]


@dataclasses.dataclass(frozen=True)
class SizingModel:
    """The sizing model's exact chance of the goal for the same amounts, or
    why there is none (the JSON: {"chance": ..} or {"none": why})."""
    chance: Optional[float] = None
    why_none: Optional[str] = None

    def to_json(self):
        return {"chance": self.chance} if self.why_none is None else {"none": self.why_none}

    @classmethod
    def from_json(cls, d):
        if d is None:
            return None
        if "chance" in d:
            return cls(chance=d["chance"])
        return cls(why_none=str(d["none"]))


@dataclasses.dataclass(frozen=True)
class Staked(FlatRecord):
    """The money the table took, over the runs that ended."""
    per_run_mean: Optional[float]
    total: float


FITS, EXPLAINED, FAULT = "fits", "explained", "fault"


@dataclasses.dataclass(frozen=True)
class Unsettled(FlatRecord):
    """The runs with stakes the table did not settle as the wheel does."""
    refused_windows: int
    unclosed_bets: int

    def __bool__(self):
        return bool(self.refused_windows or self.unclosed_bets)


@dataclasses.dataclass(frozen=True)
class LossPerUnit:
    """What the table kept of every unit staked (the ledger's ratio over the
    runs), the 95% interval of the share of every stake the wheel keeps
    (from the spins), and how it stands to the wheel's edge: `law` and
    `below` the logs of the evidence against the edge (both ways, and that
    the share is lower), `verdict` FITS, EXPLAINED (by runs with unsettled
    stakes, `explained_by`) or FAULT, judged among the study's rows."""
    value: float
    low: float
    high: float
    edge: float
    law: float
    below: float
    verdict: Optional[str]
    explained_by: Unsettled

    @property
    def is_fault(self):
        return self.verdict == FAULT

    def to_json(self):
        return dict(_fields_json(self), explained_by=self.explained_by.to_json())

    @classmethod
    def from_json(cls, d):
        if d is None:
            return None
        # a file written before the bounded share carries neither law nor below: no evidence
        return cls(d["value"], d["low"], d["high"], d["edge"], d.get("law", 0.0), d.get("below", 0.0), d["verdict"],
                   Unsettled.from_json(d["explained_by"]))


@dataclasses.dataclass(frozen=True)
class Ledger(FlatRecord):
    """The runs with a spin the table settled against the game's rules (lab/settlement.py)."""
    mis_settled: int

    @classmethod
    def from_json(cls, d):
        return cls(0) if d is None else _from_fields(cls, d)


@dataclasses.dataclass(frozen=True)
class TableFigures:
    """The outcomes (Won, Ahead, Tied, Lost) and gains of the money the table's ledger left."""
    outcomes: dict          # {name: Share}
    final_gain: Optional[Spread]

    def to_json(self):
        return {"outcomes": shares_to_json(self.outcomes),
                "final_gain": None if self.final_gain is None else self.final_gain.to_json()}

    @classmethod
    def from_json(cls, d):
        return cls(shares_from_json(d["outcomes"]), Spread.from_json(d["final_gain"]))


@dataclasses.dataclass(frozen=True)
class Summary:
    """The summary of one combination's runs.

    runs, ended         the runs played, and those that ended without an error
    first_seed, last_seed   the seeds held (the combination's seed when none)
    outcomes            {name: Share} of the engine's outcomes (Won, Lost,
                        Tied, Table Limit, then any other it named), shares
                        of the runs that ended
    final_gain          the spread of the final gains (the engine's final
                        balance minus the start) with the interval of
                        their mean; None when no run ended
    spins               None when no run ended
    largest_stake, deepest_drawdown     money
    parted, below_floor, errors
    model               the sizing model's figure, or None (not worked out)
    staked              the money the table took
    loss_per_unit       what the table kept of each unit staked; None when
                        nothing was staked
    table               the figures of the money the table's ledger left
    ledger              the runs with a mis-settled spin
    """
    runs: int
    ended: int
    first_seed: Optional[int]
    last_seed: Optional[int]
    outcomes: dict
    final_gain: Optional[Spread]
    spins: Optional[Spins]
    largest_stake: float
    deepest_drawdown: float
    parted: Parted
    below_floor: BelowFloor
    errors: Errors
    model: Optional[SizingModel]
    staked: Staked
    loss_per_unit: Optional[LossPerUnit]
    table: TableFigures
    ledger: Ledger = Ledger(0)

    def share(self, name):
        """The share of the runs that ended with outcome `name` (0.0 when none did)."""
        share = self.outcomes.get(name)
        return 0.0 if share is None else share.share

    @property
    def mean_gain(self):
        return None if self.final_gain is None else self.final_gain.mean

    def to_json(self):
        def optional(record):
            return None if record is None else record.to_json()

        return {"runs": self.runs, "ended": self.ended, "first_seed": self.first_seed, "last_seed": self.last_seed,
                "outcomes": shares_to_json(self.outcomes), "final_gain": optional(self.final_gain),
                "spins": optional(self.spins), "largest_stake": self.largest_stake,
                "deepest_drawdown": self.deepest_drawdown, "parted": self.parted.to_json(),
                "below_floor": self.below_floor.to_json(), "errors": self.errors.to_json(),
                "model": optional(self.model), "staked": self.staked.to_json(),
                "loss_per_unit": optional(self.loss_per_unit), "table": self.table.to_json(),
                "ledger": self.ledger.to_json()}

    @classmethod
    def from_json(cls, d):
        """The Summary of the JSON `to_json` wrote (the rank and race a
        document's summary carries beside it are read by their own records)."""
        return cls(runs=d["runs"], ended=d["ended"], first_seed=d["first_seed"], last_seed=d["last_seed"],
                   outcomes=shares_from_json(d["outcomes"]), final_gain=Spread.from_json(d["final_gain"]),
                   spins=Spins.from_json(d["spins"]), largest_stake=d["largest_stake"],
                   deepest_drawdown=d["deepest_drawdown"], parted=Parted.from_json(d["parted"]),
                   below_floor=BelowFloor.from_json(d["below_floor"]), errors=Errors.from_json(d["errors"]),
                   model=SizingModel.from_json(d["model"]), staked=Staked.from_json(d["staked"]),
                   loss_per_unit=LossPerUnit.from_json(d["loss_per_unit"]), table=TableFigures.from_json(d["table"]),
                   ledger=Ledger.from_json(d.get("ledger")))
