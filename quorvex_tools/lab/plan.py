"""What a lab batch will do, checked before anything runs: the flags'
values taken together (a refusal is the cli.UsageError of the flag at fault)."""
import dataclasses
import os

from .. import cli, run_settings
from . import batch, chunk_play, ranking, shard as shards, store as stores
from . import sweep as sweeps
from . import tally as tallies

RUNS = 1000          # runs per combination when --runs is not given
OUTPUT_FLAGS = ("--json", "--csv", "--report")
SIMULATOR_ACCEPTS = ("native (the default: the engine's decisions at the native table) or stand-in (the engine's "
                     "Quorvex_Strategy at the Python stand-in table, as play.sh plays it)")


@dataclasses.dataclass
class Plan:
    combinations: list      # RunSettings in the order the flags list them, seeded at `first`
    swept: list             # the fields that take several values
    runs: int               # runs per combination (this shard's)
    first: int              # the first seed played
    jobs: int
    rank: str               # one of ranking.BY
    race: bool
    shard: tuple = None     # (K, N) of --shard K/N
    store: str = None       # the store's checked path
    files: dict = dataclasses.field(default_factory=dict)   # {output flag: path}
    progress: bool = False
    module_dir: str = None
    confirm: int = None     # --confirm N: fresh seeds to replay the top row and its ties on, or None
    simulator: str = chunk_play.NATIVE   # the table that plays the runs (--simulator)
    json_runs: bool = False # --json-runs: the JSON holds every run's record
    wide: bool = False      # --wide: every column of a sweep's table, however wide the terminal

    @property
    def json_part(self):
        """Whether the JSON carries the batch's mergeable sums: a shard's and
        a store's always, any other's that holds no runs (but a race's: its
        rows played different seeds, so it is no part of a batch)."""
        return bool(self.shard or self.store or not (self.json_runs or self.race))

    def wants(self, flag):
        return flag in self.files


def parse_jobs(text):
    if text is None:
        return batch.default_jobs()
    try:
        return run_settings.parse_whole(text, "--jobs", 1, batch.most_jobs())
    except cli.UsageError:
        raise cli.UsageError("--jobs", "a whole number from 1 to %d (%d worker processes per core)"
                             % (batch.most_jobs(), batch.JOBS_PER_CORE), text) from None


def confirm_runs(text, count, shard, fresh, seeds):
    """The N of --confirm N: fresh seeds from `fresh` on, after the study's."""
    if count < 2:
        raise cli.UsageError("--confirm", "a sweep: a settings flag that lists several values (one combination "
                                          "is not chosen from others)", text)
    if shard is not None:
        raise cli.UsageError("--confirm", "no value with --shard (a shard plays part of the seeds; confirm the "
                                          "merged study's top row with a lab run of its own)", text)
    room = run_settings.SEED_RANGE[1] - fresh + 1
    if room < 1:
        raise cli.UsageError("--confirm", "no value: the study's seeds reach the last seed play.sh takes", text)
    try:
        return run_settings.parse_whole(text, "--confirm", 1, min(seeds, room))
    except cli.UsageError:
        raise cli.UsageError("--confirm", "a whole number from 1 to %d: fresh seeds after the study's last, "
                                          "each a seed play.sh takes" % min(seeds, room), text) from None


def parse_simulator(text, environment=os.environ):
    """The table that plays: native unless --simulator says otherwise or the
    stand-in's maximum stakes come from the environment (RULVANTA_MAX_BETS),
    which the native table does not read: there only the stand-in plays
    the runs of play.sh."""
    from_environment = bool(environment.get(chunk_play.MAX_BETS_VARIABLE, "").strip())
    if text is None:
        return chunk_play.STAND_IN if from_environment else chunk_play.NATIVE
    found = str(text).strip().lower()
    if found not in chunk_play.SIMULATORS:
        raise cli.UsageError("--simulator", SIMULATOR_ACCEPTS, text)
    if found == chunk_play.NATIVE and from_environment:
        raise cli.UsageError("--simulator", "stand-in while %s is set (the native table plays the table's own "
                                            "maximum stakes, the dozen's from --max-dozen)"
                             % chunk_play.MAX_BETS_VARIABLE, text)
    return found


def output_files(named):
    """{flag: path} of the output flags given a path, each a different file."""
    files = {}
    for flag in OUTPUT_FLAGS:
        path = named.get(flag)
        if path is not None:
            cli.parse_output_file(path, flag)
            if os.path.abspath(path) in map(os.path.abspath, files.values()):
                raise cli.UsageError(flag, "a file that no other output flag names", path)
            files[flag] = path
    return files


def build(settings, *, runs=str(RUNS), jobs=None, rank="won", race=False, shard=None, store=None, files=None,
          progress=False, module_dir=None, confirm=None, simulator=None, json_runs=False, wide=False):
    """The Plan of the flags' values (texts as given, None where a flag is
    not given): `settings` holds the settings flags' texts by field (as
    run_settings.add_flags names them), `files` {output flag: path}. The
    flags are checked in the order --runs, --jobs, --rank, the settings,
    --race, --seed, the output files, --json-runs, --shard, --store, --confirm, --simulator."""
    # every run must have a seed that ./play.sh --seed can replay: from the
    # default first seed on fewer than from the lowest
    seeds = run_settings.SEED_RANGE[1] - run_settings.SEED_RANGE[0] + 1
    if settings.seed is None:
        most = run_settings.SEED_RANGE[1] - run_settings.DEFAULTS.seed + 1
        runs = run_settings.parse_number(
            runs, "--runs", "a whole number from 1 to %d from the default first seed %d, so that the last run's "
            "seed is one play.sh takes (an earlier --seed allows more)" % (most, run_settings.DEFAULTS.seed),
            lambda text: int(text, 10), lambda value: 1 <= value <= most)
    else:
        runs = run_settings.parse_whole(runs, "--runs", 1, seeds)
    jobs = parse_jobs(jobs)
    by = str(rank).strip().lower()
    if by not in ranking.BY:
        raise cli.UsageError("--rank", " or ".join(ranking.BY), rank)
    swept, combinations = sweeps.combinations(settings)
    if len(combinations) > tallies.MOST_COMBINATIONS:
        raise cli.UsageError("the sweep of " + ", ".join("--" + field.replace("_", "-") for field in swept),
                             "at most %d rows (the paired sums grow with the square of the rows); these values "
                             "make %d: split it into studies of fewer rows, one per progression or per goal"
                             % (tallies.MOST_COMBINATIONS, len(combinations)))
    if race and len(combinations) < 2:
        raise cli.UsageError("--race", "a sweep: a settings flag that lists several values")
    first = combinations[0].seed
    if first + runs - 1 > run_settings.SEED_RANGE[1]:
        raise cli.UsageError("--seed", "a seed from %d to %d for %d runs, so that the last run's seed is one "
                             "play.sh takes" % (run_settings.SEED_RANGE[0], run_settings.SEED_RANGE[1] - runs + 1,
                                                runs), settings.seed)
    files = output_files(files or {})
    if json_runs and "--json" not in files:
        raise cli.UsageError("--json-runs", "a --json FILE to write the runs into")
    part = None
    if shard is not None:
        if race:
            raise cli.UsageError("--shard", "no value with --race (a race drops rows on all the seeds played "
                                            "so far: it plays on one machine)", shard)
        part = shards.parse(shard, runs)
        first, runs = shards.seed_range(first, runs, *part)
        combinations = [dataclasses.replace(c, seed=first) for c in combinations]
    if store is not None:
        for flag in ("--csv", "--report"):
            if flag in files:
                raise cli.UsageError(flag, "no file with --store (the runs of earlier sittings are not kept; "
                                           "--json writes the summary and the mergeable part)", files[flag])
        if json_runs:
            raise cli.UsageError("--json-runs", "no --store (the runs of earlier sittings are not kept)")
        if os.path.abspath(store) in map(os.path.abspath, files.values()):
            raise cli.UsageError("--store", "a file that no output flag names", store)
        store = stores.check(store, stores.identity(combinations, swept))
    if confirm is not None:
        confirm = confirm_runs(confirm, len(combinations), shard, first + runs, seeds)
    simulator = parse_simulator(simulator)
    return Plan(combinations=list(combinations), swept=list(swept), runs=runs, first=first, jobs=jobs, rank=by,
                race=bool(race), shard=part, store=store, files=files, progress=bool(progress),
                module_dir=module_dir, confirm=confirm, simulator=simulator, json_runs=bool(json_runs),
                wide=bool(wide))
