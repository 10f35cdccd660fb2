"""--confirm N: the top row of a sweep and the rows tied with it, played
again on N fresh seeds (the N after the study's last), so that their
figures are not the optimistic ones of the best of many rows."""
import dataclasses

from . import batch
from . import summary as summaries
from .ranking_record import Confirmed, ConfirmedRow


@dataclasses.dataclass
class Confirmation:
    first: int          # the first fresh seed
    runs: int
    rows: list          # rows.Row of the study replayed: the top one, then the tied ones, best first
    work: batch.Batch   # the batch that replayed them

    def confirmed(self, swept):
        """The Confirmed rows: each replayed row's summary on the fresh
        seeds, with the sizing model's figure of the study's own."""
        return Confirmed(self.first, self.first + self.runs - 1,
                         tuple(ConfirmedRow(row.label(swept), summaries.summarize(
                             row.settings, self.work.tally.tallies[k], row.summary.model))
                               for k, row in enumerate(self.rows)))


def replayed(rows):
    """The study's rows to replay: the top one and those tied with it."""
    return [rows[0]] + [row for row in rows[1:] if row.rank.tied_with_top]


def play(rows, first, runs, jobs, module_dir, progress=None, simulator=batch.chunk_play.NATIVE):
    """Replays `rows` (best first) at seeds first..first+runs-1 (Ctrl-C: the
    batch's `interrupted` is set and the summaries are of the runs finished)."""
    chosen = replayed(rows)
    combinations = [dataclasses.replace(row.settings, seed=first) for row in chosen]
    work = batch.Batch(combinations, first, runs, jobs=max(1, min(jobs, runs * len(combinations))),
                       module_dir=module_dir, progress=progress, simulator=simulator)
    work.run()
    return Confirmation(first, runs, chosen, work)
