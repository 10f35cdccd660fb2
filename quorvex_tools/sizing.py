"""Sizing a run: for each chip (base unit), the exact chance that the sizing
operations' model of a run reaches the goal, and the estimate of the
engine's Quorvex_Simulator over RUNS runs with its 95% interval.

The engine is loaded by `load_engine`, the wheel by `wheel_for`; each chip
is worked out by `size_chip` into a ChipSizing, and `best_chip` picks the
chip with the highest exact chance. Nothing is printed here: a watcher
passed to `size_chip` hears of the work as it goes."""
import dataclasses
import importlib.util
import os
import random
import types

from . import cli, module_paths, table_rules
from .score_interval import wilson

RUNS = 10000
PROGRESS_STEP = RUNS // 100  # runs between two calls of a watcher's runs_done
# A chance at the amounts' decimal values that differs from the exact one
# by this much (in percent) or more shows beside it.
SHOWN_DIFFERENCE = 0.005


class RunError(Exception):
    """Something the sizing needs and cannot get (the engine, the wheel)."""


@dataclasses.dataclass(frozen=True)
class Amounts:
    balance: float
    goal: float
    max_loss: float


@dataclasses.dataclass(frozen=True)
class Excess:
    """An amount a chip is larger than: its name ("the goal") and value."""
    name: str
    value: float


@dataclasses.dataclass(frozen=True)
class ExactChance:
    """The model's chance of reaching the goal, in percent: `percent` with
    the amounts as the runs hold them (binary floats), `at_decimal_values`
    with the amounts at their decimal values; both None, and `problem` saying
    why, when the model could not be followed."""
    percent: float = None
    at_decimal_values: float = None
    problem: str = None

    @property
    def differs(self):
        return self.percent is not None and abs(self.at_decimal_values - self.percent) >= SHOWN_DIFFERENCE


@dataclasses.dataclass(frozen=True)
class Estimate:
    """The share of RUNS simulated runs that reached the goal, in percent,
    with its 95% Wilson interval."""
    successes: int
    runs: int
    percent: float
    low: float
    high: float


@dataclasses.dataclass(frozen=True)
class ChipSizing:
    """One chip's sizing: the amounts it is larger than (then it is not
    simulated, and exact and estimate are None), or its exact chance and
    its estimate."""
    chip: float
    excess: tuple = ()
    exact: ExactChance = None
    estimate: Estimate = None

    @property
    def fits(self):
        return not self.excess

    @property
    def best_by(self):
        """The exact chance in percent, 0 when there is none."""
        return self.exact.percent if self.exact is not None and self.exact.percent is not None else 0.0


@dataclasses.dataclass(frozen=True)
class Engine:
    """The loaded engine (Quorvex) and sizing helper (_quorvex_sizing)."""
    quorvex: types.ModuleType
    sizing: types.ModuleType


class Watch:
    """Hears of the work on each chip; this one ignores it."""

    def exact_started(self, chip):
        """The exact chance of `chip` is being worked out."""

    def runs_done(self, chip, count):
        """`count` more of the chip's simulated runs are done (0: they start)."""

    def chip_done(self, chip):
        """The chip's sizing is complete."""


def exceeded(chip, amounts):
    """The amounts the chip is larger than, as Excess values; empty when it fits."""
    return tuple(Excess(name, value) for name, value in (("the goal", amounts.goal), ("the balance", amounts.balance),
                                                          ("the loss limit", amounts.max_loss)) if chip > value)


def load_file_module(name, path):
    spec = importlib.util.spec_from_file_location(name, path)
    if spec is None:
        raise cli.UsageError("--wheel", "a Python module file", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def seeded_wheel(seed):
    wheel = types.ModuleType("seeded_wheel")
    source = random.Random(seed)
    wheel.spin_wheel = lambda: source.randrange(table_rules.POCKETS)
    wheel.__file__ = "a seeded pseudo-random wheel"
    wheel.seeded = seed
    return wheel


def host_dir(host=None):
    """The folder of Rulvanta's modules the engine is loaded with: `host`
    when given, else host/."""
    return host or module_paths.HOST_DIR


class WheelError(RunError):
    """A spin of the wheel that is no pocket of it."""


def is_pocket(value):
    """Whether a spin's result is a pocket of the single-zero wheel: a whole
    number (not a bool) from 0 to table_rules.POCKETS - 1."""
    return isinstance(value, int) and not isinstance(value, bool) and 0 <= value < table_rules.POCKETS


POCKETS_TEXT = "pockets of the wheel, whole numbers from 0 to %d" % (table_rules.POCKETS - 1)


class CheckedWheel:
    """The wheel of the module `wheel` (from the file `path`), each spin
    checked: its first, spun when this is made, is a UsageError of --wheel
    when it is no pocket; a later one a WheelError that names it. The spins
    come in the wheel's own order, the first one included."""

    def __init__(self, wheel, path):
        self.wheel, self.path = wheel, path
        self.__file__, self.seeded = wheel.__file__, wheel.seeded
        self.first = wheel.spin_wheel()
        self.spins = 1
        if not is_pocket(self.first):
            raise cli.UsageError("--wheel", "a module file whose spin_wheel() gives %s (its first spin gave %r)"
                                 % (POCKETS_TEXT, self.first), path)

    def spin_wheel(self):
        if self.first is not None:
            first, self.first = self.first, None
            return first
        value = self.wheel.spin_wheel()
        self.spins += 1
        if not is_pocket(value):
            raise WheelError("the wheel %s gave %r at its spin %d, not one of the %s"
                             % (self.path, value, self.spins, POCKETS_TEXT))
        return value


def wheel_for(path=None, seed=None):
    """The wheel module: the file `path` (with a spin_wheel() function,
    checked: CheckedWheel), or host/Percentages.py when present, else a
    seeded pseudo-random wheel; seeded through its seed() when it has one
    and `seed` is given (its attribute `seeded` says with what, or None)."""
    given = path is not None
    if path is None:
        default = os.path.join(module_paths.HOST_DIR, "Percentages.py")
        if not os.path.exists(default):
            return seeded_wheel(seed if seed is not None else 1)
        path = default
    wheel = load_file_module("sizing_wheel", path)
    if not callable(getattr(wheel, "spin_wheel", None)):
        raise cli.UsageError("--wheel", "a module file with a spin_wheel() function", path)
    wheel.seeded = None
    if seed is not None and callable(getattr(wheel, "seed", None)):
        wheel.seed(seed)
        wheel.seeded = seed
    return CheckedWheel(wheel, path) if given else wheel


def wheel_name(wheel):
    """The wheel as the header names it, with its seed."""
    name = getattr(wheel, "__file__", None) or getattr(wheel, "__name__", "the wheel")
    seeded = getattr(wheel, "seeded", None)
    return "%s, seed %d" % (name, seeded) if seeded is not None else "%s, unseeded (it has no seed())" % name


def load_engine(modules, host):
    """The Engine from the built modules in `modules`, with Rulvanta's
    modules from `host`; RunError when they can't be loaded."""
    try:
        module_paths.use(modules, host)
        import Quorvex
        import _quorvex_sizing
    except ImportError as error:
        raise RunError(module_paths.load_problem(error)) from None
    return Engine(Quorvex, _quorvex_sizing)


def use_wheel(engine, wheel):
    """The engine's simulator spins `wheel` from now on."""
    engine.quorvex.Percentages = wheel


def exact_chance(engine, chip, amounts):
    try:
        return ExactChance(engine.sizing.exact_chance(chip, amounts.balance, amounts.goal, amounts.max_loss) * 100,
                           engine.sizing.model_chance(chip, amounts.balance, amounts.goal, amounts.max_loss) * 100)
    except ValueError as error:
        return ExactChance(problem=str(error))


def estimate(engine, chip, amounts, on_runs):
    """The Estimate of RUNS runs of the engine's simulator; `on_runs(count)`
    after each PROGRESS_STEP of them."""
    simulator = engine.quorvex.Quorvex_Simulator
    successes = 0
    for done in range(1, RUNS + 1):
        if simulator(chip, amounts.balance, amounts.goal, amounts.max_loss) == "yes":
            successes += 1
        if done % PROGRESS_STEP == 0:
            on_runs(PROGRESS_STEP)
    low, high = wilson(successes, RUNS)
    return Estimate(successes, RUNS, round(successes * 100 / RUNS, 2), low, high)


def size_chip(engine, chip, amounts, watch=Watch()):
    """The ChipSizing of `chip`: a chip larger than an amount is not simulated."""
    excess = exceeded(chip, amounts)
    if excess:
        return ChipSizing(chip, excess)
    watch.exact_started(chip)
    exact = exact_chance(engine, chip, amounts)
    watch.runs_done(chip, 0)
    estimated = estimate(engine, chip, amounts, lambda count: watch.runs_done(chip, count))
    watch.chip_done(chip)
    return ChipSizing(chip, (), exact, estimated)


def best_chip(sized):
    """The chip with the highest exact chance (the first of equal ones), or
    None when no chip has a chance above 0."""
    best = max(sized, key=lambda chip: chip.best_by)
    return best if best.best_by > 0 else None
