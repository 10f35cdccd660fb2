"""The scripted host of the tests: a stand-in for Rulvanta's automation
library, and the clock, screen, date and statistics window that the engine
binds in its namespace, all logging into one sequence.

Every call is appended to `calls` as (name, args, kwargs). What a call gives
back comes from `answers[name]`: a list is consumed front to back (its last
entry then repeats), a callable is called with the arguments, anything else
is returned as it is. An exception instance in a list is raised.

The clock's sleeps, and (when asked for) its readings, the screen's size
queries and the date's readings, and the window's events go into `calls`
as well, so that a test sees their order across all of them.
"""
import sys

import host_library
from host_library import RULVANTA_OPERATIONS as OPERATIONS

calls = []
answers = {}
# With copies on, list and dict arguments are logged as they were at the
# call (a later change to them does not reach the log).
copies = False

_FIB = [1, 1]


def _fibonacci(k):
    while len(_FIB) <= k:
        _FIB.append(_FIB[-1] + _FIB[-2])
    return _FIB[k]


# What each operation answers unless a test scripted it.
DEFAULTS = {
    "save_last_results": None,
    "is_there_a_difference": True,
    "can_I_bet": True,
    "bet_time_closed": True,
    "result_check": 0,
    "is_light": False,
    "mute": None,
    "max_bets": [1, 2, 3, 4, 5, 1000],
    "get_base_units": [0.1, 0.5, 1, 5],
    "find_best_combination": lambda casino, table, currency, amount, version: {amount: 1},
    "click_at_base_unit": None,
    "click_on_twelve": None,
    "click_on_column": None,
    "adjust_length_section": None,
    "click_on_the_wheel": None,
    "click_on_number": None,
    "click_on_black": None,
    "click_at_undo": None,
    "click_at": None,
    "speak_message": None,
    "fibonacci": _fibonacci,
    "format_time": lambda seconds: "%d s" % seconds,
    "save_balance": None,
    "save_data": None,
    "send_email": None,
}


def reset(copy_arguments=False):
    global copies
    calls.clear()
    answers.clear()
    graph = sys.modules.get("Live_Graph")
    if graph is not None and hasattr(graph, "calls"):
        graph.calls.clear()
    copies = copy_arguments


def _copy(value):
    if isinstance(value, list):
        return [_copy(v) for v in value]
    if isinstance(value, dict):
        return dict(value)
    return value


def log(name, args=(), kwargs=None):
    """Appends one call to the sequence."""
    kwargs = {} if kwargs is None else kwargs
    if copies:
        args, kwargs = tuple(_copy(a) for a in args), dict(kwargs)
    calls.append((name, args, kwargs))


def _answer(name, args, kwargs):
    if name in answers:
        spec = answers[name]
        if isinstance(spec, list):
            value = spec.pop(0) if len(spec) > 1 else spec[0]
        else:
            value = spec
    else:
        # Defaults are answers, never scripts: a list default is a list.
        value = DEFAULTS[name]
    if isinstance(value, BaseException):
        raise value
    if callable(value) and not isinstance(value, type):
        return value(*args, **kwargs)
    return value


def _through(name, args, kwargs):
    log(name, args, kwargs)
    return _answer(name, args, kwargs)


globals().update(host_library.operations(_through))


# ------------------------------------------------ the namespace's facilities
class Clock:
    """Stands in for the time module: sleep goes into the call log at once;
    time() answers from a script (the last value repeats), by default
    1000.0 then 1065.9, and logs ("time.time", (), {}) when `logged`."""

    def __init__(self, times=(1000.0, 1065.9), logged=False):
        self.times = list(times)
        self.logged = logged

    def sleep(self, seconds):
        log("sleep", (seconds,))

    def time(self):
        if self.logged:
            log("time.time")
        return self.times.pop(0) if len(self.times) > 1 else self.times[0]


class Screen:
    """The primary screen; size() logs ("screen.size", (), {}) when `logged`."""

    def __init__(self, size=(1920, 1080), logged=False):
        self._size = size
        self.logged = logged

    def size(self):
        if self.logged:
            log("screen.size")
        return self._size


class Today:
    """Stands in for the datetime type: now() (and today()) is a fixed
    moment, logged as ("datetime.now", (), {}) when `logged`."""

    def __init__(self, moment, logged=False):
        self.moment = moment
        self.logged = logged

    def now(self):
        if self.logged:
            log("datetime.now")
        return self.moment

    today = now


class LoggedGraph:
    """The scripted statistics window (tests/fakes/Live_Graph.py, imported
    when a window is made, so that this module loads without it), its calls
    also put into the one sequence as ("window.<name>", args, {}), list
    arguments as they were."""

    def __init__(self, *args):
        import Live_Graph
        calls.append(("window.LiveGraph", tuple(_copy(a) for a in args), {}))
        self._window = Live_Graph.LiveGraph(*args)

    def update_graph(self, *args):
        calls.append(("window.update_graph", tuple(_copy(a) for a in args), {}))
        self._window.update_graph(*args)

    def keep_alive(self, *args):
        calls.append(("window.keep_alive", args, {}))
        self._window.keep_alive(*args)

    def run(self, *args):
        calls.append(("window.run", args, {}))
        self._window.run(*args)


class GraphModule:
    """What the engine finds under the name Live_Graph."""
    LiveGraph = LoggedGraph
