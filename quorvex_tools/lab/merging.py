"""The merge of lab documents that played parts of one batch: every
summary figure made again from the parts' mergeable sums (or their runs),
so the merge is exact whatever the order of the parts."""
import dataclasses

from . import document, parts, rows as lab_rows, text_summary


@dataclasses.dataclass
class Merged:
    standing: lab_rows.Standing     # rows best first (each with its runs when every part had them)
    runs: int                       # runs per combination
    joined: parts.BatchPart         # the joined part: the settings in the flags' order, the sweep

    @property
    def swept(self):
        return self.joined.swept


def merge(paths):
    """The Merged batch of the lab documents at `paths`: parts.Unreadable
    for a file that is no lab document, parts.Mismatch when they are not
    parts of one batch. Any other error is a fault of the merge itself."""
    joined = parts.join([document.read(path) for path in paths])
    standing = lab_rows.summarise_and_rank(joined.combinations, joined.swept, joined.tally,
                                           joined.ranked_by or "won", lambda index: joined.models[index])
    if joined.runs is not None:
        standing = dataclasses.replace(standing, rows=[dataclasses.replace(row, runs=joined.runs[row.index])
                                                       for row in standing.rows])
    return Merged(standing, joined.tally.tallies[0].runs, joined)


def report(merged, width=None):
    """The terminal's summary of the whole batch (`width`: as text_summary.sweep_table's)."""
    rows = merged.standing.rows
    if len(rows) == 1 and not merged.swept:
        return text_summary.single(rows[0])
    return text_summary.sweep_table(rows, merged.swept, merged.joined.combinations[0].seed, merged.runs,
                                    ranking=merged.standing.ranking, width=width)


def write(merged, path):
    """The merged document; when some part had no runs it carries the sums instead."""
    joined = merged.joined
    part = joined.tally if joined.runs is None else None
    first = joined.combinations[0].seed
    document.write(path, document.build(merged.standing.rows, merged.runs, joined.swept, joined.combinations,
                                        merged.standing.ranking, part=part, with_runs=part is None,
                                        seeds=(first, first + merged.runs - 1) if part else None,
                                        simulator=joined.simulator))
