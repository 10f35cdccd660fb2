"""What a batch left once it was played, whichever kind played it (a batch
in one sitting, batch.Batch, or against a store, store.StoredBatch): the
one record the study reads of it."""
import dataclasses


@dataclasses.dataclass(frozen=True)
class Played:
    tally: object           # tally.BatchTally of every run held: played now, and the store's
    dropped: dict           # {combination index: the round (from 1) after which a race stopped playing it}
    rounds: list            # a race_rounds.Round per round decided (none unless raced)
    interrupted: bool       # Ctrl-C stopped it; the tally holds the runs finished
    total: int              # the runs it was to play in all (less the rows a race dropped)
    played: int             # runs played in this sitting
    from_store: int         # runs a store held (0 without a store)
    workers: int            # the most worker processes it played with (0: none was needed)

    @property
    def finished(self):
        """The runs the tally holds."""
        return sum(t.runs for t in self.tally.tallies)
