"""What the children of these tests share: the modules loaded as the suite
loads them, and a hook that tells when a thread is inside a given call.

Imported by the child interpreters only (run_python puts the tests' path
first), never by the test files themselves."""
import datetime
import os
import sys
import threading
import time

from tests.support import qv_support  # noqa: F401  (the scripted host and the built modules)


def entered_hook(target, on_enter):
    """A profile function for one thread: `on_enter()` runs when that thread
    calls `target`, with nothing of Python's run between it and the call
    (the profile function's return is no point where signals are handled)."""
    def hook(frame, event, arg):
        if event == "c_call" and arg is target:
            sys.setprofile(None)
            on_enter()
    return hook


# The kernel's ids of the threads started here, for SlowShutdown.
started_threads = []


def call_in_thread_entered(target, args, on_enter, daemon=True):
    """Starts a thread that calls target(*args); `on_enter()` runs as it calls."""
    def body():
        started_threads.append(threading.get_native_id())
        sys.setprofile(entered_hook(target, on_enter))
        target(*args)
    thread = threading.Thread(target=body, daemon=daemon)
    thread.start()
    return thread


def loaded_engine():
    """The engine on the scripted host, with the namespace's facilities the
    live tests give it (a clock that doesn't sleep, a fixed screen)."""
    import Quorvex
    import Rulvanta
    Quorvex.time = Rulvanta.Clock()
    Quorvex.screen = Rulvanta.Screen()
    Quorvex.datetime = Rulvanta.Today(datetime.datetime(2024, 3, 7, 21, 15, 42))
    Quorvex.Live_Graph = Rulvanta.GraphModule
    return Quorvex


class SlowShutdown:
    """Freed as the interpreter finalizes the main module, after it has begun
    to end other threads: it waits there, with the interpreter lock let go,
    until the threads `thread_ids` are gone (their tasks left the process),
    so that they are ended while the process still runs."""

    def __init__(self, thread_ids, most_wait=60):
        # Held here: the modules may be emptied by the time this is freed.
        self.tasks = ["/proc/self/task/%d" % n for n in thread_ids]
        self.exists, self.sleep, self.clock = os.path.exists, time.sleep, time.monotonic
        self.most_wait = most_wait

    def __del__(self):
        until = self.clock() + self.most_wait
        while any(self.exists(task) for task in self.tasks) and self.clock() < until:
            self.sleep(0.005)


class Discard:
    """sys.stdout for a run that prints at every spin: a buffered file that
    a daemon thread writes to at exit is the interpreter's own fatal error."""

    def write(self, text):
        return len(text)

    def flush(self):
        pass
