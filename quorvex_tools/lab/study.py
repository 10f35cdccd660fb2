"""A lab study from its Plan: plays the batch, shows its rows on the
terminal, writes the files the plan names, and tells how it ended (a
StudyOutcome, study_outcome.py)."""
import dataclasses
import sys
import time
import traceback

from .. import cli, first_stake, module_paths, whole_file
from . import batch, confirm as confirms, document, file_writing, ranking, rows as lab_rows, run_rows
from . import chunk_play, run_bounds, runner, spin_csv, store, text_summary
from . import faults as fault_lines
from . import study_outcome as outcomes
from . import model as models
from . import progress as bars
from . import summary as summaries
from .played import Played

def name():
    """The name that heads this command's lines."""
    return cli.command_name(cli.LAB)


@dataclasses.dataclass
class Playing:
    work: batch.Batch | store.StoredBatch   # with a store, the batch played against it
    sink: run_rows.RunRows = None           # of the runs the files want, or None


@dataclasses.dataclass(frozen=True)
class Study:
    """A study played: its rows, what its batch left, how long it played,
    and whether Ctrl-C stopped the replay on fresh seeds."""
    standing: lab_rows.Standing
    played: Played
    seconds: float
    stopped_confirming: bool = False


# Runs a worker plays in about two seconds, by the table that plays them.
STORED_CHUNK_RUNS = {chunk_play.NATIVE: 250_000, chunk_play.STAND_IN: 2000}


def chunk_seeds(plan, jobs):
    """The seeds of one stored chunk of `rows` rows: about two seconds of
    play of every worker, and at most a tenth of the batch (a raced round,
    a tenth, is cut at its own end), so that a stopped batch loses little;
    every chunk starts its own workers, so fewer are quicker."""
    return lambda rows: max(1, min(jobs * STORED_CHUNK_RUNS[plan.simulator] // rows, -(-plan.runs // 10)))


def play_stored(plan, jobs, bar, kept):
    """The batch against the open store `kept` (no per-run rows)."""
    count = len(plan.combinations)

    def make_batch(first, runs, rows):
        return batch.Batch(plan.combinations, first, runs, jobs=min(jobs, runs * len(rows)), rows=rows,
                           module_dir=plan.module_dir, progress=bar, simulator=plan.simulator)
    return store.StoredBatch(kept, make_batch, count, plan.first, plan.runs, chunk_seeds(plan, jobs), bar,
                             race=race_rule(plan))


def race_rule(plan):
    """The race's rule of a raced plan, else None."""
    spans = [run_bounds.gain_span_cents(st) for st in plan.combinations]
    return ranking.race_drops(plan.rank, starts(plan), plan.runs, spans) if plan.race else None


def starts(plan):
    return [summaries.start_cents(st) for st in plan.combinations]


def play(plan, bar, kept=None):
    """The batch to play and the sink of the runs' rows the files want."""
    jobs = min(plan.jobs, plan.runs * len(plan.combinations))
    if kept is not None:
        return Playing(play_stored(plan, jobs, bar, kept))
    sink = None
    if plan.files:
        sink = run_rows.RunRows(len(plan.combinations), entries=plan.wants("--json") and plan.json_runs,
                                spins=plan.wants("--csv"),
                                paths=plan.wants("--report"))
    sinks = batch.Sinks(sink, keep_path=plan.first + run_rows.kept_per_row(len(plan.combinations))
                        if plan.wants("--report") else None,
                        keep_rows=plan.wants("--csv"))
    work = batch.Batch(plan.combinations, plan.first, plan.runs, jobs=jobs, module_dir=plan.module_dir,
                       sinks=sinks, progress=bar, race=race_rule(plan), simulator=plan.simulator)
    return Playing(work, sink)


def standing(plan, played, model):
    """The rows of the batch played (a Played), best first; `model(settings)` gives the sizing model's figure."""
    found = lab_rows.summarise_and_rank(plan.combinations, plan.swept, played.tally, plan.rank,
                                        lambda index: model(plan.combinations[index]), played.dropped, plan.race,
                                        played.rounds if plan.race else None, plan.runs)
    # a shard's rows are part of a study: the law of the game is the merge's to judge, over the whole
    return dataclasses.replace(found, rows=fault_lines.unjudged(found.rows)) if plan.shard else found


def confirmed(plan, standing, shown):
    """With --confirm N: the Standing with the top row and its ties
    replayed on the N seeds after the study's; None when Ctrl-C stopped
    the replay."""
    rows = standing.rows
    count = len(confirms.replayed(rows))
    bar = bars.Progress(plan.confirm * count, sys.stderr, shown, delay=0.0 if plan.progress else 0.3)
    replay = confirms.play(rows, plan.first + plan.runs, plan.confirm, plan.jobs, plan.module_dir, bar,
                           simulator=plan.simulator)
    bar.close()
    if replay.work.interrupted:
        return None
    return standing.confirmed(replay.confirmed(plan.swept), plan.swept)


def with_runs(rows, runs_of):
    return [dataclasses.replace(row, runs=runs_of(row.index)) for row in rows]


def report(plan, ranked, played, width=None):
    """The summary of the rows, its sweep's table laid out in `width` (None: every column)."""
    if ranked.ranking is None:
        return text_summary.single(ranked.rows[0])
    return text_summary.sweep_table(ranked.rows, plan.swept, plan.first, plan.runs, ranking=ranked.ranking,
                                    rounds=played.rounds if plan.race else None,
                                    width=width)


def shard_line(plan):
    """What a shard's summary is of: shard K of N of the whole batch's seeds."""
    k, n = plan.shard
    return ("shard %d of %d: seeds %d..%d of the batch; the merge (python -m quorvex_tools.merge) joins the %d "
            "shards' --json files into the whole" % (k, n, plan.first, plan.first + plan.runs - 1, n))


def json_document(plan, ranked, played, rows, with_runs, part):
    """The study's JSON document of `rows`; with `part` it carries the
    batch's mergeable sums and the seeds it was asked to play."""
    return document.build(rows, plan.runs, plan.swept, plan.combinations, ranked.ranking,
                          played.rounds if plan.race else None, played.tally if part else None, with_runs=with_runs,
                          seeds=(plan.first, plan.first + plan.runs - 1) if part else None, shard=plan.shard,
                          simulator=plan.simulator)


def write_files(plan, ranked, played, sink, writing):
    """Writes the files the plan names, each between writing.start and writing.done."""
    rounds = played.rounds if plan.race else None
    if plan.wants("--json"):
        writing.start("--json")
        rows = with_runs(ranked.rows, sink.json_runs) if plan.json_runs else ranked.rows
        document.write(plan.files["--json"], json_document(plan, ranked, played, rows, with_runs=plan.json_runs,
                                                           part=plan.json_part))
        writing.done("--json")
    if plan.wants("--csv"):
        writing.start("--csv")
        spin_csv.write(plan.files["--csv"], with_runs(ranked.rows, sink.spin_runs), plan.swept)
        writing.done("--csv")
    if plan.wants("--report"):
        writing.start("--report")
        from . import html_report
        html_report.write(plan.files["--report"], with_runs(ranked.rows, lambda i: sink.kept[i]), plan.swept,
                          plan.runs, played.interrupted, ranking=ranked.ranking, rounds=rounds,
                          balances=lambda i: played.tally.tallies[i].balances)
        writing.done("--report")


def faults(rows, swept, shard=None):
    """One line for each fault the rows' summaries show (exit 1); a shard
    leaves the law of the game to the merge, which judges the whole study."""
    return fault_lines.lines(rows, swept, whole=shard is None)


def write_failure(error, writing):
    """The one line of a file that could not be written: which, why, and
    the files not written because of it."""
    left = writing.stop()
    return "%s; not written: %s" % (error, left) if left else str(error)


def ready(plan, say):
    """Warnings (`say`: a line on stderr, as they come), the engine and the report's library: the line of why
    the study cannot play, else None."""
    for warning in sorted({first_stake.warning(settings) for settings in plan.combinations} - {None}):
        say("warning: " + warning)
    try:
        runner.load_modules(plan.module_dir)
    except ImportError as error:
        return module_paths.load_problem(error)
    try:
        chunk_play.load_native(plan.module_dir)   # the paired sums are native whichever table plays
    except ImportError as error:
        if plan.simulator == chunk_play.NATIVE:
            return module_paths.load_problem(error, "the lab's native table (%s)" % chunk_play.NATIVE_MODULE)
    if plan.wants("--report"):
        from . import html_report
        try:
            html_report.check_library()
        except html_report.LibraryMissing as error:
            return str(error)
    return None


def summary_text(plan, study):
    """What the terminal says of a study played: its summary, how fast it
    played, what a store held and what was replayed on fresh seeds."""
    ranked, played, seconds = study.standing, study.played, study.seconds
    lines = [shard_line(plan)] if plan.shard is not None else []
    lines.append(report(plan, ranked, played, text_summary.table_width(plan.wide)))
    lines.append("%d runs in %.1f s with %d worker(s), %.0f runs/s"
                 % (played.played, seconds, played.workers, played.played / seconds if seconds > 0 else 0.0))
    if plan.store is not None:
        lines.append("store: %s: %d runs from the store, %d played now" % (plan.store, played.from_store,
                                                                            played.played))
    confirm = ranked.ranking.confirm if ranked.ranking is not None else None
    if confirm is not None:
        lines.append("confirm: %d runs of %d row(s) on fresh seeds %d..%d%s"
                     % (confirm.runs * len(confirm.rows), len(confirm.rows), confirm.first, confirm.last,
                        ", played again at each sitting (the store keeps the study's runs only)"
                        if plan.store is not None else ""))
    return "\n".join(lines)


def ended(plan, study, written):
    """The outcome of a study played to its end, its files `written`."""
    played = study.played
    if study.stopped_confirming:
        return outcomes.stopped(outcomes.Ending.INTERRUPTED,
                                "interrupted: the study's %d runs finished, the replay on fresh seeds did not; the "
                                "summary is of the study alone" % played.finished, study, written)
    if played.interrupted:
        return outcomes.stopped(outcomes.Ending.INTERRUPTED, "interrupted: %d of %d runs finished; the summary "
                                "is of those" % (played.finished, played.total), study, written)
    return outcomes.played(study, written, faults(study.standing.rows, plan.swept, plan.shard))


def conduct(plan, bar, shown, model, kept):
    """Plays the study of `plan` (its batch, then the replay on fresh
    seeds): the Study, and the Playing whose sink holds the runs the files
    want; None when Ctrl-C came before any run finished."""
    playing = play(plan, bar, kept)
    started = time.monotonic()
    playing.work.run()
    seconds = time.monotonic() - started
    bar.close()
    played = playing.work.outcome()
    if played.interrupted and not played.finished:
        return None, playing
    if played.interrupted:
        model.stop()
    ranked = standing(plan, played, model.get if not played.interrupted else model.found_or_interrupted)
    study = Study(ranked, played, seconds)
    if plan.confirm and not played.interrupted:
        replayed = confirmed(plan, ranked, shown)
        study = dataclasses.replace(study, standing=replayed or ranked, stopped_confirming=replayed is None)
    return study, playing


def run(plan, terminal, show_traceback=False):
    """Plays and writes the study of `plan`: its StudyOutcome. What comes
    as it plays is shown on the command's `terminal`: say(text), a warning
    on stderr before the batch; summary(plan, Study) once it is played,
    before its files are written (a closed stdout stops them)."""
    refused = ready(plan, terminal.say)
    if refused is not None:
        return outcomes.stopped(outcomes.Ending.REFUSED, refused)
    shown = plan.progress or sys.stderr.isatty()
    bar = bars.Progress(plan.runs * len(plan.combinations), sys.stderr, shown, delay=0.0 if plan.progress else 0.3)
    playing = model = kept = writing = None
    try:
        # the sizing model works beside the batch, in a process Ctrl-C ends
        model = models.Models(plan.module_dir, plan.combinations)
        if plan.store is not None:
            kept = store.Store(plan.store, store.identity(plan.combinations, plan.swept), len(plan.combinations))
        study, playing = conduct(plan, bar, shown, model, kept)
        if study is None:
            return outcomes.stopped(outcomes.Ending.INTERRUPTED, "interrupted: no run finished")
        terminal.summary(plan, study)
        writing = file_writing.Writing(plan.files)
        if plan.files:
            bar.writing(list(plan.files.values()))
        write_files(plan, study.standing, study.played, playing.sink, writing)
        bar.close()
    except KeyboardInterrupt:
        bar.close()
        if writing is not None:
            return outcomes.stopped(outcomes.Ending.INTERRUPTED,
                                    "interrupted while writing the files: %s not written" % writing.stop())
        return outcomes.stopped(outcomes.Ending.INTERRUPTED, "interrupted")
    except BrokenPipeError:
        cli.quiet_closed_pipe()
        return outcomes.stopped(outcomes.Ending.PIPE_CLOSED)
    except whole_file.WriteFailed as error:
        bar.close()
        if show_traceback:
            traceback.print_exc()
        return outcomes.stopped(outcomes.Ending.WRITE_FAILED,
                                write_failure(error, writing or file_writing.Writing(plan.files)))
    except batch.WorkerFailed as error:
        if show_traceback:
            traceback.print_exc()
        return outcomes.stopped(outcomes.Ending.RUN_ERROR, "the lab could not play: %s" % error)
    except Exception as error:
        if show_traceback:
            traceback.print_exc()
        return outcomes.stopped(outcomes.Ending.TOOL_FAULT, "a fault of the lab: %s: %s" % (type(error).__name__,
                                                                                           error))
    finally:
        if model is not None:
            model.stop()
        if playing is not None and playing.sink is not None:
            playing.sink.close()
        if kept is not None:
            kept.close()
    return ended(plan, study, plan.files.items())
