"""The lab's native player against the stand-in table, run by run, at scale.

    tools/python -m bench.bench_native_fidelity [--runs 100000] [--seed 0]

Plays --runs runs, spread evenly over a set of cases (every type and
progression, the table's misses, the spin limit, amounts in cents that
floats do not hold exactly) and --drawn settings drawn at random (type,
progression, window, amounts, tray, dozen maximum, misses, light polls,
spin limit, casino; drawn from --seed), once through _quorvex_lab.play_chunk and once
through the stand-in table (quorvex_tools.lab.runner.LabHost), and compares
every run on every field. Prints, for each case, the runs compared, how many
differ (the first few by seed and field) and both speeds, then the total.
Exit codes: 0 every run the same, 1 some run differs, 2 a refused flag,
3 the modules cannot be loaded, 130 Ctrl-C.
"""
import argparse
import dataclasses
import random
import sys
import time

from bench import bench_cli
from quorvex_tools import cli, module_paths, run_settings
from quorvex_tools.lab import runner
from quorvex_tools.lab.run_result import RunResult
from quorvex_tools.progress_bar import ProgressBar

D = run_settings.DEFAULTS
FIELDS = tuple(f.name for f in dataclasses.fields(RunResult) if f.name != "spin_rows")
CASES = (
    ("defaults", {}),
    ("sections", dict(type="Sections")),
    ("scaled A", dict(prog="Scaled Progression A")),
    ("scaled B sections", dict(prog="Scaled Progression B", type="Sections")),
    ("scaled C", dict(prog="Scaled Progression C")),
    ("misses", dict(gate_miss=0.2, close_miss=0.2)),
    ("spin limit", dict(max_spins=20, type="Sections")),
    ("float amounts", dict(base_unit=0.3, balance=50.55, goal=7.3, max_loss=20.1, chips=(0.1, 0.5, 1, 5))),
)
SHOWN = 5  # differing runs listed a case
TRAYS = (D.chips, (0.1, 0.5, 1), (1, 5, 25), (0.05, 0.25, 1, 5), (2, 10), (0.5,), (1, 2, 5, 10, 50, 100))


def drawn_cases(seed, count):
    """`count` (name, fields) of settings drawn at random, each one that
    run_settings.check accepts."""
    pick = random.Random(seed)
    cases = []
    while len(cases) < count:
        chips = pick.choice(TRAYS)
        balance = pick.choice((20, 50, 100, 100.5, 37.37, 1000, 250.1))
        fields = dict(type=pick.choice(("DC", "Sections")), prog=pick.choice(run_settings.PROGRESSIONS),
                      window=pick.choice((1, 2, 3, 6, 9, 15)),
                      base_unit=pick.choice(chips) * pick.choice((1, 1, 2, 3)), balance=balance,
                      goal=pick.choice((1, 5, 10, 33.3, 100)),
                      max_loss=min(balance, pick.choice((1, 5, 20, 50, 99.99, 1000))), chips=chips,
                      max_dozen=pick.choice((1000, 10, 3, 50.5)), gate_miss=pick.choice((0, 0, 0.1, 0.4)),
                      close_miss=pick.choice((0, 0, 0.1, 0.4)), light_polls=pick.choice((0, 1)),
                      max_spins=pick.choice((2000, 30, 5)),
                      casino=pick.choice(("Simulated Casino",) * 5 + ("Stake_us",)))
        fields = {key: run_settings.engine_amount(value) if isinstance(value, float) else value
                  for key, value in fields.items()}
        try:
            run_settings.check(dataclasses.replace(D, **fields))
        except cli.UsageError:
            continue
        cases.append(("drawn %d" % len(cases), fields))
    return cases


def parse_args(argv):
    p = cli.Parser(prog="bench_native_fidelity.py", description=__doc__.split("\n\n")[0],
                   epilog=__doc__.split("\n\n")[-1].strip())
    module_paths.add_module_dir_flag(p, "the built modules")
    p.add_argument("--modules", dest="module_dir", help=argparse.SUPPRESS)  # --module-dir's old name
    p.set_defaults(module_dir=module_paths.default_module_dir())  # read as the benchmark starts
    p.add_argument("--runs", default="100000", metavar="N", help="runs compared, over all cases (default 100000)")
    p.add_argument("--seed", default="0", metavar="N",
                   help="first seed of every case, and the seed of the drawn settings (default 0)")
    p.add_argument("--drawn", default="40", metavar="N", help="settings drawn at random (default 40)")
    args = p.parse_args(argv)
    bench_cli.whole(p, args, "runs")
    bench_cli.whole(p, args, "drawn", least=0)
    try:
        args.seed = run_settings.parse_seed(args.seed)
    except cli.UsageError as error:
        cli.refuse(p.prog, str(error))
    return p, args


def load(module_dir):
    """The stand-in's lab host and the native player, from `module_dir`."""
    host = runner.LabHost(module_dir)
    import _quorvex_lab
    return host, _quorvex_lab


class Progress(ProgressBar):
    def text(self, elapsed):
        left = (self.total - self.done) * elapsed / self.done if self.done else 0
        return "%d of %d runs compared, about %ds left" % (self.done, self.total, left)


def typed(value):
    return (type(value).__name__, value)


def compare_case(host, native, settings, first, count, bar):
    """(differing [(seed, field, native, stand-in)], native seconds, stand-in seconds)."""
    start = time.perf_counter()
    entry, = native.play_chunk([settings], first, count, True)
    native_seconds = time.perf_counter() - start
    differing = []
    start = time.perf_counter()
    for i, record in enumerate(entry["records"]):
        result = host.play(settings, first + i, keep_path=True)
        for field in FIELDS:
            if typed(record[field]) != typed(getattr(result, field)):
                differing.append((first + i, field, record[field], getattr(result, field)))
        bar.advance(1)
    return differing, native_seconds, time.perf_counter() - start


def main(argv=None):
    p, args = parse_args(sys.argv[1:] if argv is None else argv)
    host, native = bench_cli.load_engine(p, args.module_dir, load=load)
    cases = CASES + tuple(drawn_cases(args.seed, args.drawn))
    per_case = max(1, args.runs // len(cases))
    bar = Progress(per_case * len(cases), sys.stderr, sys.stderr.isatty(), delay=0.5, every=0.2)
    total_differing, native_total, python_total = 0, 0.0, 0.0
    with host:
        for name, fields in cases:
            settings = run_settings.check(dataclasses.replace(D, **fields))
            differing, native_seconds, python_seconds = compare_case(host, native, settings, args.seed, per_case,
                                                                     bar)
            total_differing += len(differing)
            native_total += native_seconds
            python_total += python_seconds
            bar.close()
            print("%-18s runs=%d differing=%d native=%.0f runs/s stand-in=%.0f runs/s ratio=%.1f"
                  % (name, per_case, len(differing), per_case / native_seconds, per_case / python_seconds,
                     python_seconds / native_seconds), flush=True)
            if differing:
                print("  settings: %r" % (fields,))
            for seed, field, mine, theirs in differing[:SHOWN]:
                print("  seed %d %s: native %r, stand-in %r" % (seed, field, mine, theirs))
    runs = per_case * len(cases)
    print("compared=%d differing_fields=%d native_vs_stand_in=%.1f" % (runs, total_differing,
                                                                       python_total / native_total))
    return cli.EXIT_DISAGREE if total_differing else cli.EXIT_OK


if __name__ == "__main__":
    sys.exit(bench_cli.run("bench_native_fidelity.py", main))
