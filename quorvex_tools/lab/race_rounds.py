"""The rounds of a batch and, when it is raced, what the race's rule
decided after each: one home for the round logic that a batch in one
sitting, a batch against a store and a race spread over a cluster all
follow, so that each reaches the same decisions.

A raced batch plays its seeds in RACE_ROUNDS fixed rounds (their seeds
follow from the batch's first seed and runs alone); after each round the
rule, given the tally of every round finished so far, names the rows that
stop being played. An unraced batch is one round of every seed.
"""
import dataclasses

# A raced batch plays its seeds in this many rounds.
RACE_ROUNDS = 10


@dataclasses.dataclass(frozen=True)
class Round:
    """One round of a race: its number (from 1), its seeds first..last,
    how many rows it played and the rows (indices) dropped after it."""
    round: int
    first_seed: int
    last_seed: int
    playing: int
    dropped: tuple

    def to_json(self):
        return {"round": self.round, "first_seed": self.first_seed, "last_seed": self.last_seed,
                "playing": self.playing, "dropped": list(self.dropped)}

    @classmethod
    def from_json(cls, d):
        return cls(d["round"], d["first_seed"], d["last_seed"], d["playing"], tuple(d["dropped"]))


def rounds(first, runs, count):
    """(start, stop) seed ranges of `count` rounds (fewer for few runs)."""
    count = max(1, min(count, runs))
    edges = [first + runs * k // count for k in range(count + 1)]
    return [(a, b) for a, b in zip(edges, edges[1:]) if b > a]


class Race:
    """The rounds of a batch of `rows` (combination indices) at seeds
    first..first+runs-1, raced by `rule` ((BatchTally, active indices) ->
    the indices to stop playing; None: not raced)."""

    def __init__(self, rule, first, runs, rows):
        self.rule = rule
        self.stop = first + runs
        self.spans = rounds(first, runs, RACE_ROUNDS) if rule else [(first, first + runs)]
        self.active = list(rows)
        self.dropped = {}     # combination index: the round (from 1) after which it stopped
        self.rounds = []      # a Round per round decided

    def resume(self, active, dropped, rounds):
        """Takes up a race where the rounds before were decided (as
        `active`, `dropped` and `rounds` were left by them)."""
        self.active = list(active)
        self.dropped.clear()
        self.dropped.update(dropped)
        self.rounds[:] = rounds

    def decide(self, number, tally):
        """After round `number` (from 1) was played into `tally`, the
        cumulative tally of every round so far: drops what the rule finds
        and returns how many runs the dropped rows will no longer play."""
        if self.rule is None:
            return 0
        start, stop = self.spans[number - 1]
        out = [i for i in self.rule(tally, self.active) if i in self.active]
        for index in out:
            self.dropped[index] = number
        self.rounds.append(Round(number, start, stop - 1, len(self.active), tuple(sorted(out))))
        self.active = [i for i in self.active if i not in out]
        return len(out) * (self.stop - stop)
