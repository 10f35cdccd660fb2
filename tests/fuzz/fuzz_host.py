"""Scripted hosts for the fuzzer and the fault-injection tests: Rulvanta's
automation library, its wheel simulator and its statistics window, a time
module whose sleep does not wait, and a screen, all driven by one Script.

A Script answers every host call in one of its modes:
  normal     plausible answers (results 0-36, truth values, chip maps...)
  wrong      now and then a value of the wrong kind
  raise      an ordinary exception at call `fail_at`
  interrupt  KeyboardInterrupt at call `fail_at`
  mixed      any of the above, call by call
and raises HostBudgetExceeded once `budget` calls have been made, so that a
run that would go on for ever (the live run, a scan at a quiet table) ends.

Every call is logged as (name, args) in `log` when `logging` is on.
Stdlib only.
"""
import importlib.util
import os
import random
import sys
import types

import fuzz_values


# The library's operations are made as the tests' scripted host makes them
# (tests/fakes/host_library.py), read from its file: putting that folder on
# the path would let the tests' fakes stand in for a host module that a fuzz
# case removed.
def _host_library():
    path = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                        "tests", "fakes", "host_library.py")
    spec = importlib.util.spec_from_file_location("_qv_host_library", path)
    library = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(library)
    return library


HOST_LIBRARY = _host_library()


class HostError(Exception):
    """The ordinary error that a failing host raises."""


class HostInterrupt(KeyboardInterrupt):
    """The keyboard interrupt that a failing host raises."""


class HostBudgetExceeded(Exception):
    """Raised once the host has answered its budget of calls."""


_FIB = [1, 1]


def _none(*args, **kwargs):
    return None


def _fib(k):
    if type(k) is not int or k < 0 or k > 300:
        raise ValueError("fibonacci position %r" % (k,))
    while len(_FIB) <= k:
        _FIB.append(_FIB[-1] + _FIB[-2])
    return _FIB[k]


def snapshot(v, depth=0):
    """The value as it is now, in a form that compares by content and that
    later changes to the original do not reach."""
    t = type(v)
    if v is None or t in (bool, int):
        return v
    if t is str:  # a copy: the log must not keep the very text alive
        return ("str", v.encode("utf-8", "surrogatepass"))
    if t is bytes:
        return ("bytes", bytes(bytearray(v)))
    if t is float:
        return ("float", repr(v))
    if depth > 6:
        return ("deep", t.__name__)
    if t in (list, tuple):
        return (t.__name__, tuple(snapshot(x, depth + 1) for x in v))
    if t is dict:
        return ("dict", tuple((snapshot(k, depth + 1), snapshot(x, depth + 1)) for k, x in v.items()))
    return ("object", t.__name__)


class Script:
    def __init__(self):
        self.reset(random.Random(0))

    def reset(self, rng, mode="normal", budget=10 ** 9, fail_at=None, p_wrong=0.0, logging=False,
              answers=None, fault_value=None, keep_handed=False):
        self.rng = rng
        self.mode = mode
        self.budget = budget
        self.fail_at = fail_at
        self.p_wrong = p_wrong
        self.calls = 0
        self.logging = logging
        self.log = []
        self.answers = answers or {}   # name -> callable(*args) overriding the normal answer
        self.fault_value = fault_value  # what a `wrong` fault at fail_at gives, when set
        self.raised = None             # the exception object the host raised, if any
        self.returned_wrong = []       # the wrong values handed out
        self.clock = 1_700_000_000.0
        self.keep_handed = keep_handed
        self.observer = None           # called with the call count every `observe_every` calls
        self.observe_every = 1000
        self.handed = []               # every value answered, when keep_handed

    # The one entry of every host call.
    def call(self, name, args, kwargs, normal):
        self.calls += 1
        if self.observer is not None and self.calls % self.observe_every == 0:
            self.observer(self.calls)
        if self.logging:
            self.log.append((name, snapshot(args), snapshot(kwargs)))
        if self.calls > self.budget:
            self.raised = HostBudgetExceeded("host budget of %d calls used up at %s" % (self.budget, name))
            raise self.raised
        mode = self.mode
        if mode == "mixed":
            x = self.rng.random()
            mode = "raise" if x < 0.01 else "interrupt" if x < 0.012 else "wrong" if x < 0.08 else "normal"
            at_fault = mode != "normal"
        else:
            at_fault = self.fail_at is not None and self.calls == self.fail_at
        if at_fault and mode == "raise":
            self.raised = HostError("host failure at call %d (%s)" % (self.calls, name))
            raise self.raised
        if at_fault and mode == "interrupt":
            self.raised = HostInterrupt("host interrupt at call %d (%s)" % (self.calls, name))
            raise self.raised
        if mode == "wrong" and (at_fault or (self.p_wrong and self.rng.random() < self.p_wrong)):
            v = self.fault_value() if self.fault_value is not None else fuzz_values.value(self.rng)
            self.returned_wrong.append(v)
            return v
        override = self.answers.get(name)
        value = override(*args, **kwargs) if override is not None else normal(*args, **kwargs)
        if self.keep_handed and value is not None:
            self.handed.append(value)
        return value

    # ---------------------------------------------------- normal answers
    def normal_answer(self, name):
        return getattr(self, "_n_" + name, _none)

    def _n_is_there_a_difference(self, *a):
        return self.rng.random() < 0.7

    def _n_can_I_bet(self, *a):
        return self.rng.random() < 0.85

    def _n_bet_time_closed(self, *a):
        return self.rng.random() < 0.9

    def _n_result_check(self, *a):
        return 0 if self.rng.random() < 0.08 else self.rng.randint(0, 36)

    def _n_is_light(self, *a):
        return self.rng.random() < 0.15

    def _n_max_bets(self, *a):
        return [1, 2, 3, 4, 5, self.rng.choice([1000, 50, 5, 10 ** 6])]

    def _n_get_base_units(self, *a):
        return list(self.rng.choice([[0.1, 0.5, 1, 5], [1], [5, 1, 0.5], [0.2, 0.1], [2, 1]]))

    def _n_find_best_combination(self, *a):
        return self._combination(*a)

    def _n_fibonacci(self, k, *a):
        return _fib(k)

    def _n_format_time(self, s, *a):
        return "%s s" % (s,)

    def _combination(self, casino, table, currency, amount, version, *rest):
        r = self.rng
        try:
            hash(amount)
        except Exception:
            return {1: 1}
        k = r.randrange(4)
        if k == 0:
            return {amount: 1}
        if k == 1:
            return {5: 2, 1: 3}
        if k == 2:
            return {}
        return {1: r.randint(0, 4), 0.5: 1}

    def spin(self):
        return 0 if self.rng.random() < 0.03 else self.rng.randint(0, 36)

    def tick(self):
        self.clock += 1.25
        return self.clock + 0.0  # a new object, which the script does not hold


SCRIPT = Script()


# The normal answers are made once, here: no function object is made during
# a host call. (CPython 3.12.1 can crash calling a function object whose
# making met a failed allocation, which the allocation-failure tests cause.)
def _spin(*args, **kwargs):
    return SCRIPT.spin()


def _tick(*args, **kwargs):
    return SCRIPT.tick()


def _size(*args, **kwargs):
    return tuple([1920, 1080])


def _through_script(name, args, kwargs):
    return SCRIPT.call(name, args, kwargs, SCRIPT.normal_answer(name))


def make_rulvanta():
    m = types.ModuleType("Rulvanta", "Scripted automation library of the fuzzer.")
    for name, operation in HOST_LIBRARY.operations(_through_script).items():
        setattr(m, name, operation)
    return m


def make_percentages():
    m = types.ModuleType("Percentages", "Scripted wheel simulator of the fuzzer.")

    def spin_wheel(*args, **kwargs):
        return SCRIPT.call("spin_wheel", args, kwargs, _spin)

    m.spin_wheel = spin_wheel
    return m


def make_live_graph():
    m = types.ModuleType("Live_Graph", "Scripted statistics window of the fuzzer.")

    class LiveGraph:
        def __init__(self, *args, **kwargs):
            SCRIPT.call("LiveGraph", args, kwargs, _none)

        def update_graph(self, *args, **kwargs):
            return SCRIPT.call("update_graph", args, kwargs, _none)

        def keep_alive(self, *args, **kwargs):
            return SCRIPT.call("keep_alive", args, kwargs, _none)

        def run(self, *args, **kwargs):
            return SCRIPT.call("run", args, kwargs, _none)

    m.LiveGraph = LiveGraph
    return m


def make_time():
    """A time module whose sleep returns at once; the clock moves on by a
    second and a quarter per reading."""
    m = types.ModuleType("time", "Fuzzer's time: sleep does not wait.")

    def sleep(seconds, *rest):
        return SCRIPT.call("sleep", (seconds,) + rest, {}, _none)

    def now(*args):
        return SCRIPT.call("time", args, {}, _tick)

    m.sleep = sleep
    m.time = now
    m.monotonic = now
    m.perf_counter = now
    return m


def make_screen():
    m = types.ModuleType("screen", "Fuzzer's primary screen.")

    def size(*args):
        return SCRIPT.call("size", args, {}, _size)

    m.size = size
    return m


def install_host_modules():
    """Puts the scripted Rulvanta, Percentages and Live_Graph in place for
    the engine's import."""
    for name, make in (("Rulvanta", make_rulvanta), ("Percentages", make_percentages),
                       ("Live_Graph", make_live_graph)):
        sys.modules[name] = make()
