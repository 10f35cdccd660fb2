"""A Ctrl-C, or a SIGINT that another thread sends, ends a long call of the
modules at once with KeyboardInterrupt, whatever its callbacks are (a wheel
that is a C function runs no Python code), and the module works afterwards.

Each case runs in a child interpreter with a watchdog. The signal goes out
once the call has been entered (the child says so at the call), and the
delay is the time from sending to the KeyboardInterrupt on one monotonic
clock; the calls interrupted run for seconds otherwise."""
import os
import signal
import subprocess
import threading
import time
import unittest

from tests.support import qv_support

# Well under the calls' own seconds and well over the checks' interval,
# so that a busy machine still holds it.
MOST_DELAY = 0.5
WATCHDOG = 240

C_WHEEL = """
import itertools, random
import Percentages
Q = child_calls.loaded_engine()
rng = random.Random(7)
spins = [rng.randrange(37) for _ in range(10007)]
def restart():  # the wheel from its first result, for the short call
    Percentages.spin_wheel = itertools.cycle(spins).__next__  # no Python code runs at a spin
sys.stdout = open(os.devnull, "w")  # a C file: no Python code runs at a line either
"""
SIZING = "import _quorvex_sizing as S\nrestart = lambda: None\n"

# Rulvanta's operations as C functions, for a trigger scan at the one casino
# whose table may show nothing new: its passes call no Python code, and none
# triggers ({"Stake_us": answer}.get(casino, table) gives the answer).
C_HOST = """
import types
Q = child_calls.loaded_engine()
Q.Rulvanta = types.SimpleNamespace(**{name: {"Stake_us": answer}.get for name, answer in [
    ("save_last_results", None), ("can_I_bet", True), ("is_there_a_difference", ""), ("bet_time_closed", True)]})
restart = lambda: None
"""
# The same for a live run at a table whose betting never opens: its cycles
# call only C functions, and it never ends.
C_TABLE = """
import types
Q = child_calls.loaded_engine()
sys.stdout = open(os.devnull, "w")  # a C file: no Python code runs at a line either
Q.Rulvanta = types.SimpleNamespace(**{name: {"Other": answer}.get for name, answer in [
    ("can_I_bet", ""), ("bet_time_closed", ""), ("max_bets", [1, 2, 3, 4, 5, 1000]), ("is_light", "")]})
restart = lambda: None
"""

# (case, set-up, the long call, its arguments, a short call whose result
# must be the same before and after the interruption)
LONG_CALLS = [
    ("Quorvex_Percentage, a C wheel", C_WHEEL, "Q.Quorvex_Percentage", "(1, 10**6, 10**6, 10**6)",
     "Q.Quorvex_Percentage(1, 100, 10, 30)"),
    ("Quorvex_Optimal_Base_Unit, a C wheel", C_WHEEL, "Q.Quorvex_Optimal_Base_Unit",
     "('Other', 'T1', 'USD', 10**6, 10**6, 10**6)", "Q.Quorvex_Optimal_Base_Unit('Other', 'T1', 'USD', 100, 10, 30)"),
    ("scan_n_numbers_DC, a scan with C host operations that never triggers", C_HOST, "Q.scan_n_numbers_DC",
     "('Stake_us', '', 'USD', 100, 100, 'v1', 2, False, [], [1] * 6, [1] * 6, [1] * 6)", "Q.get_dozen(5)"),
    ("Quorvex_Strategy, a live run with C host operations that never bets", C_TABLE, "Q.Quorvex_Strategy",
     "('Other', '', 'USD', 1, 100, 10, 10, ['Fibonacci', 2, 'DC'], 'a@b.c', 'v1', False)", "Q.get_dozen(5)"),
    ("exact_chance, the walk over float balances", SIZING, "S.exact_chance", "(1, 10**8, 2 * 10**6, 10**7)",
     "S.exact_chance(0.5, 100, 10, 30)"),
    ("model_chance, the chain in whole units", SIZING, "S.model_chance", "(1, 10**8, 10**7, 10**7)",
     "S.model_chance(0.5, 100, 10, 30)"),
]

# The child: the short call, then the long one, interrupted, then the short
# one again. {send} is the code that sends the signal once the call is entered.
CHILD = """
import os, signal, sys, threading, time
from tests.threads import child_calls
{setup}
restart()
before = {short}
entered = threading.Event()
{send}
target = {target}
sys.setprofile(child_calls.entered_hook(target, entered.set))
try:
    target(*{args})
except KeyboardInterrupt:
    caught = time.monotonic()
else:
    sys.exit("the call ended without the KeyboardInterrupt")
restart()
after = {short}
sys.stderr.write("caught %r\\n" % caught)
sys.stderr.write("same after: %r\\n" % (before == after))
"""

# Ctrl-C: the test sends SIGINT to the child once it says it is inside.
FROM_OUTSIDE = """
def say_entered():
    sys.stderr.write("entered\\n")
    sys.stderr.flush()
entered.set = say_entered
"""

# Another thread of the child sends it to the main thread.
FROM_A_THREAD = """
sent = []
def send():
    entered.wait()
    sent.append(time.monotonic())
    signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)
threading.Thread(target=send, daemon=True).start()
import atexit
atexit.register(lambda: sys.stderr.write("sent %r\\n" % sent[0]))
"""


def parse(stderr):
    """{"caught": float, "sent": float, "same after": bool} from the child's lines."""
    found = {}
    for line in stderr.splitlines():
        key, _, value = line.rpartition(" ")
        if key in ("caught", "sent"):
            found[key] = float(value)
        elif key == "same after:":
            found["same after"] = value == "True"
    return found


class SignalsEndLongCalls(unittest.TestCase):
    def check_outcome(self, returncode, stderr, sent):
        self.assertEqual(returncode, 0, stderr[-3000:])
        found = parse(stderr)
        self.assertTrue(found.get("same after"), stderr[-3000:])
        sent = found["sent"] if sent is None else sent
        self.assertLess(found["caught"] - sent, MOST_DELAY, stderr[-3000:])

    def test_a_ctrl_c(self):
        for case, setup, target, args, short in LONG_CALLS:
            with self.subTest(case):
                code = CHILD.format(setup=setup, short=short, send=FROM_OUTSIDE, target=target, args=args)
                env = dict(os.environ, PYTHONPATH=os.pathsep.join((qv_support.MODULE_DIR, qv_support.FAKES_DIR,
                                                                   qv_support.SOURCE_DIR)))
                with subprocess.Popen([qv_support.PYTHON, "-c", code], stderr=subprocess.PIPE, text=True,
                                      env=env, start_new_session=True) as child:
                    watchdog = threading.Timer(WATCHDOG, child.kill)
                    watchdog.start()
                    try:
                        lines = []
                        for line in child.stderr:
                            lines.append(line)
                            if line == "entered\n":
                                break
                        sent = time.monotonic()
                        child.send_signal(signal.SIGINT)
                        lines.append(child.stderr.read())
                        child.wait()
                    finally:
                        watchdog.cancel()
                self.check_outcome(child.returncode, "".join(lines), sent)

    def test_a_signal_from_another_thread(self):
        # Only the sizing module lets the lock go: in the engine's loops
        # another thread runs where the callbacks' Python code lets it.
        for case, setup, target, args, short in LONG_CALLS:
            if setup is not SIZING:
                continue
            with self.subTest(case):
                code = CHILD.format(setup=setup, short=short, send=FROM_A_THREAD, target=target, args=args)
                done = qv_support.run_python(code, timeout=WATCHDOG)
                self.check_outcome(done.returncode, done.stderr, None)


if __name__ == "__main__":
    unittest.main()
