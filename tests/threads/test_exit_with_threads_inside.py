"""The interpreter ends while daemon threads are inside the modules' long
operations: the process exits as it would with pure Python threads, with no
crash, abort or fatal error.

At exit the interpreter ends each such thread where it next waits for the
interpreter lock; under glibc that is a forced unwinding of the thread's
stack, which must pass through the modules untouched. Each case runs in a
child interpreter with a watchdog: the child's main thread waits until three
threads have entered the call, then returns."""
import os
import re
import subprocess
import unittest

from tests.support import qv_support

# (case, set-up run in the child, the called function, its arguments)
LONG_CALLS = [
    ("Quorvex_Percentage with a Python wheel",
     "Q = child_calls.loaded_engine()", "Q.Quorvex_Percentage", "(1, 100, 300, 300)"),
    ("Quorvex_Optimal_Base_Unit",
     "Q = child_calls.loaded_engine()", "Q.Quorvex_Optimal_Base_Unit", "('Other', 'T1', 'USD', 100, 300, 300)"),
    ("Quorvex_Strategy, a run that doesn't end",
     "Q = child_calls.loaded_engine()\n"
     "import random, Rulvanta\n"
     "rng = random.Random(3)\n"
     "Rulvanta.log = lambda *args, **kwargs: None\n"
     "Rulvanta.answers['max_bets'] = [[1, 2, 3, 4, 5, 10**12]]\n"
     "Rulvanta.answers['result_check'] = lambda *args: rng.randint(0, 36)\n"
     "sys.stdout = child_calls.Discard()",
     "Q.Quorvex_Strategy", "('Other', 'T1', 'USD', 1, 10**6, 10**6, 10**5, ['Fibonacci', 2, 'DC'], 'a@b.c', 'v1', False)"),
    ("exact_chance, the walk over float balances",
     "import _quorvex_sizing as S", "S.exact_chance", "(1, 10**8, 2 * 10**6, 10**7)"),
    ("exact_chance with Fractions, the chain in whole units",
     "import _quorvex_sizing as S\nfrom fractions import Fraction", "S.exact_chance",
     "(Fraction(1), 10**8, 4 * 10**6, 10**7)"),
    ("model_chance, the chain in whole units",
     "import _quorvex_sizing as S", "S.model_chance", "(1, 10**8, 10**7, 10**7)"),
]

CHILD = """
import os, sys, threading
from tests.threads import child_calls
{setup}
entered = threading.Semaphore(0)
target = {target}
for _ in range(3):
    child_calls.call_in_thread_entered(target, {args}, entered.release)
for _ in range(3):
    if not entered.acquire(timeout=120):
        sys.exit("a thread never entered the call")
sys.stderr.write("inside\\n")
slow = child_calls.SlowShutdown(child_calls.started_threads)
"""

INSTALLER_CHILD = """
import os, shutil, sys, threading
from tests.support import installer_support
from tests.threads import child_calls
installer = installer_support.load_installer()
entered = threading.Semaphore(0)
folder = sys.argv[1]
def rewrite(n):
    path = os.path.join(folder, "page_%d.html" % n)
    shutil.copy(os.path.join(installer_support.SAMPLE_DIR, "index.html"), path)
    first = True
    while True:
        installer.add_code_after_line(path, installer_support.CODE1, installer_support.VESTREL_ANCHOR)
        if first:
            entered.release()
            first = False
started = []
def rewrite_here(n):
    started.append(threading.get_native_id())
    rewrite(n)
for n in range(3):
    threading.Thread(target=rewrite_here, args=(n,), daemon=True).start()
for _ in range(3):
    if not entered.acquire(timeout=120):
        sys.exit("a thread never started its rewrites")
sys.stderr.write("inside\\n")
slow = child_calls.SlowShutdown(started)
"""

# Under the sanitizer build: threads that the interpreter ends at exit keep
# what they held, as pure Python threads do, which is no leak of the
# modules'. And a forced unwinding leaves the redzones of the frames it
# passed poisoned on the thread's stack, which the sanitizer's own exit of
# the thread then reports (google/sanitizers#1399, also with pthread_cancel
# in plain C): with the frames' locals on its side stacks there are none.
AT_EXIT_ENV = {"ASAN_OPTIONS": "detect_leaks=0:abort_on_error=0:detect_stack_use_after_return=1"} \
    if os.environ.get("LD_PRELOAD") else {}
WATCHDOG = 240


class ExitWithThreadsInside(unittest.TestCase):
    def assert_clean_exit(self, done):
        self.assertEqual(done.returncode, 0, done.stderr[-3000:])
        self.assertEqual(done.stderr, "inside\n")

    def test_every_long_operation(self):
        for case, setup, target, args in LONG_CALLS:
            with self.subTest(case):
                done = qv_support.run_python(CHILD.format(setup=setup, target=target, args=args),
                                             env=AT_EXIT_ENV, timeout=WATCHDOG)
                self.assert_clean_exit(done)

    def test_installer_rewrites(self):
        from tests.support.folders import temporary_folder
        folder = temporary_folder(self, "qv_exit_")
        code = INSTALLER_CHILD.replace("sys.argv[1]", repr(folder))
        done = qv_support.run_python(code, env=AT_EXIT_ENV, timeout=WATCHDOG)
        self.assert_clean_exit(done)


# A catch-all passes on what it caught when the thread holds no thread state,
# before anything else:
#     } catch (...) {
#         if (holds_no_thread_state()) {
#             throw;
#         }
# or, in the work run without the lock, does nothing but take the lock back
# (which a thread being ended no longer has to take) and pass it on.
CATCH_ALL = re.compile(r"catch\s*\(\s*\.\.\.\s*\)\s*\{")
COMMENTS = re.compile(r"\s*(//[^\n]*\n\s*)*")
PASSES_IT_ON = re.compile(r"if\s*\(\s*holds_no_thread_state\(\)\s*\)\s*\{\s*throw\s*;\s*\}")
TAKES_THE_LOCK_BACK = re.compile(r"checkpoint\.take_back\(\)\s*;\s*throw\s*;\s*\}")


def bare_catch_alls(text):
    """The line numbers of the catch-alls in C++ `text` that would handle the
    unwinding of a thread that the interpreter ends."""
    bare = []
    for m in CATCH_ALL.finditer(text):
        if text[text.rfind("\n", 0, m.start()) + 1:m.start()].lstrip().startswith("//"):
            continue  # a comment that shows one
        body = m.end() + COMMENTS.match(text, m.end()).end() - m.end()
        if not (PASSES_IT_ON.match(text, body) or TAKES_THE_LOCK_BACK.match(text, body)):
            bare.append(text.count("\n", 0, m.start()) + 1)
    return bare


class CatchAllsPassTheUnwindingOn(unittest.TestCase):
    def test_the_check_itself(self):
        cases = [
            ("try { f(); } catch (...) { g(); }", [1]),
            ("try { f(); } catch (...) {\n    if (holds_no_thread_state()) {\n        throw;\n    }\n    g();\n}", []),
            ("try { f(); } catch (...) {\n    // why\n    if (holds_no_thread_state()) { throw; }\n}", []),
            ("try { f(); } catch (...) { g();\n if (holds_no_thread_state()) { throw; } }", [1]),
            ("try { f(); } catch (...) { if (holds_no_thread_state()) { log(); } }", [1]),
            ("f();\ntry { g(); } catch (...) {\n    // the lock\n    checkpoint.take_back();\n    throw;\n}", []),
            ("try { g(); } catch (...) { checkpoint.take_back(); log(); throw; }", [1]),
            ("// as in:\n//     } catch (...) {\n", []),
        ]
        for text, lines in cases:
            with self.subTest(text):
                self.assertEqual(bare_catch_alls(text), lines)

    def test_every_catch_all_of_the_modules(self):
        files = subprocess.run(["git", "ls-files", "*.cpp", "*.hpp"], cwd=qv_support.SOURCE_DIR,
                               capture_output=True, text=True, check=True).stdout.split()
        self.assertIn("pylayer/call_form.hpp", files)
        for name in files:
            with open(os.path.join(qv_support.SOURCE_DIR, name), encoding="utf-8") as f:
                lines = bare_catch_alls(f.read())
            with self.subTest(name):
                self.assertEqual(lines, [], "a catch (...) that would handle a thread being ended")


if __name__ == "__main__":
    unittest.main()
