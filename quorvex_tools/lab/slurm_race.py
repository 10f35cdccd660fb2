"""A raced lab study on a Slurm cluster, round by round (the library of
the command cluster_race.py, which says how the jobs run it): each round is
a job array of shards, each playing its share of the round's seeds at the
rows still in the race, then a small job that joins the round's parts,
decides which rows go on (race_rounds.Race with the lab's own rule, from
the tallies of the finished rounds only) and submits the next round; after
the last it writes the study's document and summary, those of a local
`--race --store`.

STUDY/race/ holds:
    study.json          the lab's flags and how the jobs are run (written by start)
    round-R/part-K.json shard K's tally of its seeds of round R, with the round, shard, seeds and rows it claims
    round-R.json        the race after round R: the tally of rounds 1..R, the rows that go on, the drops
    jobs.txt            one line per round submitted: "R ARRAY DECISION" (the job ids)
and, once the last round is decided, STUDY/all.json and STUDY/summary.txt.
"""
import dataclasses
import json
import os
import shutil
import subprocess

from .. import cli, whole_file
from . import flags as lab_flags
from . import batch, document as documents, race_rounds, shard as shards, study as studies, tally as tallies
from . import model as models
from .played import Played

NAME = "cluster_race"
SLURM_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "slurm")
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# the flags the jobs set themselves, or that have no meaning for the rounds' parts
JOBS_SET = ("--shard", "--json", "--jobs", "--module-dir", "--csv", "--report", "--check-only", "--store",
            "--progress", "--confirm")


class StepFailed(Exception):
    """A step of the race could not be done; the text says why (exit 3)."""


@dataclasses.dataclass
class RaceStudy:
    folder: str             # STUDY, seen at the same path on every node
    flags: list             # the lab's flags, --race among them
    shards: int
    cpus: int
    python: str
    root: str               # the repository's root, for PYTHONPATH
    module_dir: str
    partition: str = ""

    def path(self, *names):
        return os.path.join(self.folder, "race", *names)

    def plan(self):
        """The study's Plan, as the lab makes it from the same flags."""
        args = lab_flags.parsed(self.flags + ["--module-dir", self.module_dir, "--jobs", str(self.cpus)])
        return lab_flags.plan_of(args)

    def save(self):
        write_json(self.path("study.json"), dataclasses.asdict(self))

    @classmethod
    def load(cls, folder):
        return cls(**read_json(os.path.join(os.path.abspath(folder), "race", "study.json")))


def write_json(path, value):
    """Writes `value` so that a reader finds the whole file or none."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    documents.write(path, value)


def read_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        raise StepFailed("%s: no such file" % path) from None
    except (OSError, ValueError) as error:
        raise StepFailed("%s: not JSON the race wrote (%s)" % (path, error)) from None


def spans(plan):
    return race_rounds.Race(studies.race_rule(plan), plan.first, plan.runs, ()).spans


def shard_seeds(plan, number, k, n):
    """(first, last) of shard k of n of round `number`'s seeds."""
    start, stop = spans(plan)[number - 1]
    first, runs = shards.seed_range(start, stop - start, k, n)
    return first, first + runs - 1


def race_after(race_study, plan, number):
    """(Race, cumulative BatchTally) once round `number` was decided (0: none yet)."""
    race = race_rounds.Race(studies.race_rule(plan), plan.first, plan.runs, range(len(plan.combinations)))
    if number == 0:
        return race, tallies.BatchTally(len(plan.combinations))
    state = read_json(race_study.path("round-%d.json" % number))
    race.resume(state["active"], {int(k): v for k, v in state["dropped"].items()},
                [race_rounds.Round.from_json(r) for r in state["rounds"]])
    return race, tallies.BatchTally.from_json(state["tally"])


def play_shard(race_study, number, k):
    """Plays shard k of round `number` at the rows still in the race and
    writes its part: False when Ctrl-C (or Slurm's cancel) stopped it."""
    plan = race_study.plan()
    race, _ = race_after(race_study, plan, number - 1)
    first, last = shard_seeds(plan, number, k, race_study.shards)
    runs = last - first + 1
    work = batch.Batch(plan.combinations, first, runs, jobs=min(race_study.cpus, runs * len(race.active)),
                       rows=race.active, module_dir=plan.module_dir, simulator=plan.simulator)
    part = work.run()
    if work.interrupted:
        return False
    write_json(race_study.path("round-%d" % number, "part-%d.json" % k),
               {"round": number, "shard": [k, race_study.shards], "seeds": [first, last], "rows": race.active,
                "part": part.to_json()})
    return True


def round_part(race_study, plan, number, k, rows):
    """The BatchTally of shard k's part of round `number`, checked to be
    what it claims and what the round asked of it (StepFailed naming the file)."""
    path = race_study.path("round-%d" % number, "part-%d.json" % k)
    written = read_json(path)
    first, last = shard_seeds(plan, number, k, race_study.shards)
    claims = {"round": number, "shard": [k, race_study.shards], "seeds": [first, last], "rows": rows}
    try:
        for key, value in claims.items():
            if written[key] != value:
                raise StepFailed("%s: %s %r, not %r of this round" % (path, key, written[key], value))
        part = tallies.BatchTally.from_json(written["part"])
    except (KeyError, TypeError, ValueError) as error:
        if isinstance(error, StepFailed):
            raise
        raise StepFailed("%s: not a part the race wrote (%s: %s)" % (path, type(error).__name__, error)) from None
    for index, t in enumerate(part.tallies):
        wanted = [[first, last]] if index in rows else []
        if len(part.tallies) != len(plan.combinations) or t.seeds != wanted:
            raise StepFailed("%s: holds other seeds than %d..%d of the rows it claims" % (path, first, last))
    return part


def decide(race_study, number, submit=None):
    """Joins round `number`'s parts into the race, decides its drops, then
    submits the next round (`submit(race_study, number)`) or, after the
    last, writes STUDY/all.json and STUDY/summary.txt."""
    plan = race_study.plan()
    race, tally = race_after(race_study, plan, number - 1)
    for k in range(1, race_study.shards + 1):
        tally.merge(round_part(race_study, plan, number, k, race.active))
    race.decide(number, tally)
    write_json(race_study.path("round-%d.json" % number),
               {"round": number, "active": race.active, "dropped": {str(k): v for k, v in race.dropped.items()},
                "rounds": [r.to_json() for r in race.rounds], "tally": tally.to_json()})
    if number < len(race.spans):
        (submit or submit_round)(race_study, number + 1)
        return
    runs = sum(t.runs for t in tally.tallies)
    finish(race_study, plan, Played(tally, race.dropped, race.rounds, interrupted=False, total=runs, played=runs,
                                    from_store=0, workers=race_study.cpus))


def finish(race_study, plan, raced):
    """The study's document and summary of the race played (a Played), as
    the lab gives them for a local race against a store."""
    model = models.Models(plan.module_dir, plan.combinations)
    try:
        ranked = studies.standing(plan, raced, model.get)
    finally:
        model.stop()
    write_json(os.path.join(race_study.folder, "all.json"),
               studies.json_document(plan, ranked, raced, ranked.rows, with_runs=False, part=True))
    whole_file.write_text(os.path.join(race_study.folder, "summary.txt"), studies.report(plan, ranked, raced) + "\n")


def sbatch_env():
    """This environment without the variables Slurm set for the job that
    submits (a round's decision): the next jobs get their own."""
    return {k: v for k, v in os.environ.items() if not k.startswith("SLURM_") or k == "SLURM_CONF"}


def sbatch(race_study, what, *args):
    where = ["--parsable", "--chdir=%s" % race_study.folder]
    if race_study.partition:
        where.append("--partition=%s" % race_study.partition)
    try:
        proc = subprocess.run(["sbatch", *where, *args], capture_output=True, text=True, env=sbatch_env(),
                              timeout=120)
    except (OSError, subprocess.TimeoutExpired) as error:
        raise StepFailed("sbatch could not be run: %s" % error) from None
    if proc.returncode != 0:
        last = (proc.stderr.strip().splitlines() or ["exit %d" % proc.returncode])[-1]
        raise StepFailed("sbatch refused %s: %s" % (what, last))
    return proc.stdout.strip().split(";")[0]   # --parsable prints ID or ID;CLUSTER


def submit_round(race_study, number):
    """Submits round `number`: its array of shards, and its decision after them."""
    logs = os.path.join(race_study.folder, "logs")
    os.makedirs(logs, exist_ok=True)
    common = (race_study.python, race_study.root, race_study.folder, str(number))
    array = sbatch(race_study, "round %d's shards" % number, "--array=0-%d" % (race_study.shards - 1), "--cpus-per-task=%d" % race_study.cpus,
                   "--output=%s" % os.path.join(logs, "round-%d-shard-%%a.out" % number),
                   os.path.join(SLURM_DIR, "race_shard.sbatch"), *common)
    try:
        decision = sbatch(race_study, "round %d's decision" % number, "--dependency=afterok:%s" % array, "--kill-on-invalid-dep=yes",
                          "--output=%s" % os.path.join(logs, "round-%d.out" % number),
                          os.path.join(SLURM_DIR, "race_round.sbatch"), *common)
    except StepFailed as error:
        subprocess.run(["scancel", array], capture_output=True, env=sbatch_env(), timeout=60)
        raise StepFailed("%s (round %d's shards were cancelled)" % (error, number)) from None
    with open(race_study.path("jobs.txt"), "a", encoding="utf-8") as out:
        out.write("%d %s %s\n" % (number, array, decision))
    return array, decision


def start(folder, shard_count, cpus, python, module_dir, partition, flags):
    """Checks the study, writes its study.json and submits round 1 (a
    cli.UsageError before anything is written when a flag is refused)."""
    for flag in flags:
        if flag.split("=")[0] in JOBS_SET:
            raise cli.UsageError("LAB FLAGS", "the lab's settings, --runs/--seed, --rank and --race; the jobs set "
                                              "%s themselves or have no use for it" % flag.split("=")[0])
    race_study = RaceStudy(os.path.abspath(folder), list(flags), shard_count, cpus, python, ROOT,
                           os.path.abspath(module_dir), partition)
    plan = race_study.plan()
    if not plan.race:
        raise cli.UsageError("LAB FLAGS", "--race for a race on the cluster")
    fewest = min(stop - start for start, stop in spans(plan))
    if shard_count > fewest:
        raise cli.UsageError("--shards", "at most %d here: a round of --runs %d has %d seeds" % (fewest, plan.runs, fewest),
                             str(shard_count))
    race_study.save()
    try:
        array, decision = submit_round(race_study, 1)
    except BaseException:
        shutil.rmtree(race_study.path(), ignore_errors=True)   # nothing left of a study not submitted
        raise
    return race_study, len(spans(plan)), array, decision


