"""The sizing module's long walks let the interpreter lock go: another
thread runs while they do, and calls from several threads at once give the
results and errors of the same calls one after the other.

Each case runs in a child interpreter with a watchdog."""
import unittest

from tests.support import qv_support

WATCHDOG = 240

# (case, the call) walks of about a second.
LONG_WALKS = [
    ("exact_chance, the walk over float balances", "S.exact_chance(1, 10**8, 4 * 10**5, 10**7)"),
    ("model_chance, the chain in whole units", "S.model_chance(1, 10**8, 10**7, 10**7)"),
]

# Another thread notes the longest time it had to wait between two of its
# steps, against the call's own time: with the lock held throughout the call
# it would wait for all of it.
CHILD = """
import threading, time
import _quorvex_sizing as S
longest = 0.0
stop = False
running = threading.Event()
def other_thread():
    global longest
    last = time.monotonic()
    running.set()
    while not stop:
        now = time.monotonic()
        longest = max(longest, now - last)
        last = now
thread = threading.Thread(target=other_thread)
thread.start()
running.wait()
started = time.monotonic()
{call}
took = time.monotonic() - started
stop = True
thread.join()
print(longest / took)
"""

# Calls that give a chance, and calls that the walks refuse part-way (with
# the lock let go), each run by four threads at once, twice over.
CONCURRENT_CALLS = [
    "S.exact_chance(0.5, 100, 10, 30)",
    "S.exact_chance(1, 10**7, 10**5, 10**6)",
    "S.model_chance(1, 10**8, 3 * 10**6, 10**7)",
    "S.exact_chance(Fraction(1, 3), 100, 1000, 50)",
    "S.exact_chance(0.3, 100, 50, 40)",
    "S.exact_chance(1e-12, 10**14, 10, 10**9)",  # a stake that doesn't move the balance
    "S.exact_chance(1, 2**50 - 100, 1000, 10)",  # a balance out of the exact range
]

CONCURRENT_CHILD = """
import threading
from fractions import Fraction
import _quorvex_sizing as S
CALLS = {calls!r}
def outcome(call):
    try:
        return repr(eval(call))
    except Exception as e:
        return '%s: %s' % (type(e).__name__, e)
serial = [outcome(call) for call in CALLS]
together = {{}}
def run(k):
    together[k] = [outcome(call) for call in CALLS[k % len(CALLS):] + CALLS[:k % len(CALLS)]]
threads = [threading.Thread(target=run, args=(k,)) for k in range(4)]
for t in threads:
    t.start()
for t in threads:
    t.join()
for k, outcomes in together.items():
    n = k % len(CALLS)
    assert outcomes == serial[n:] + serial[:n], (k, outcomes, serial)
print('\\n'.join(serial))
"""


class SizingLetsTheLockGo(unittest.TestCase):
    def test_another_thread_runs_during_a_walk(self):
        for case, call in LONG_WALKS:
            with self.subTest(case):
                done = qv_support.run_python(CHILD.format(call=call), timeout=WATCHDOG)
                self.assertEqual(done.returncode, 0, done.stderr[-3000:])
                self.assertLess(float(done.stdout), 0.5, done.stdout)

    def test_calls_from_several_threads_give_the_serial_results(self):
        done = qv_support.run_python(CONCURRENT_CHILD.format(calls=CONCURRENT_CALLS), timeout=WATCHDOG)
        self.assertEqual(done.returncode, 0, done.stderr[-3000:])
        outcomes = done.stdout.splitlines()
        self.assertEqual(len(outcomes), len(CONCURRENT_CALLS))
        # The refusals are among them, with their texts.
        self.assertIn("ValueError: a base unit of 1e-12 doesn't move a balance", outcomes[5])
        self.assertIn("ValueError: the run leaves the range of amounts", outcomes[6])
        for outcome in outcomes[:5]:
            self.assertTrue(0 < float(outcome) < 1, outcome)


if __name__ == "__main__":
    unittest.main()
