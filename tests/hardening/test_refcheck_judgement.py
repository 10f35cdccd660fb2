"""What the references-and-memory check calls a leak: calls that keep
malloc'd bytes, interpreter blocks or objects are found; a call that only
changes its arguments by design is found unless the form puts the change
back; the resident set alone is never a finding. The scans append to the
history they are given, which is what grew over repeated calls."""
import ctypes
import unittest

from tests.support import harden_support as hs

import refcheck  # noqa: E402

_LIBC = ctypes.CDLL(None)
_LIBC.malloc.restype = ctypes.c_void_p
_LIBC.malloc.argtypes = [ctypes.c_size_t]
_LIBC.free.argtypes = [ctypes.c_void_p]

CALLS = 400
WARMUP = 40


class Calls:
    """Small calls that each keep or give back one thing, for the check to judge."""

    def __init__(self):
        self.blocks = []  # what the malloc-keeping call kept, freed at the end
        self.objects = []

    def keep_malloc(self, *args):
        self.blocks.append(_LIBC.malloc(200))

    def malloc_and_free(self, *args):
        _LIBC.free(_LIBC.malloc(200))

    def keep_object(self, *args):
        self.objects.append([object()])

    @staticmethod
    def append_to_argument(history):
        history.extend([5, 7, 9])

    def close(self):
        for block in self.blocks:
            _LIBC.free(block)
        self.blocks.clear()
        self.objects.clear()


def findings(fn, maker=lambda: ((), None), put_back=None):
    fig = refcheck.check_form(fn, maker, CALLS, WARMUP, put_back=put_back)
    return refcheck.judge(fig), fig


class CheckFindsWhatIsKept(unittest.TestCase):
    def test_calls_that_keep_something_and_calls_that_do_not(self):
        calls = Calls()
        self.addCleanup(calls.close)
        history = lambda: (([],), None)  # noqa: E731
        clear = lambda args: args[0].clear()  # noqa: E731
        # label, call, argument maker, put back, the finding's start (None: no finding)
        cases = [
            ("malloc kept", calls.keep_malloc, None, None, "malloc'd bytes grew"),
            ("malloc given back", calls.malloc_and_free, None, None, None),
            ("object kept", calls.keep_object, None, None, "tracked objects grew"),
            ("argument grows by design", Calls.append_to_argument, history, None, "argument 0 grew"),
            ("argument put back", Calls.append_to_argument, history, clear, None),
        ]
        for label, fn, maker, put_back, expected in cases:
            with self.subTest(label):
                if refcheck.MALLOC and label.startswith("malloc"):
                    self.skipTest("malloc is the sanitizer's here: LeakSanitizer judges it")
                bad, fig = findings(fn, maker or (lambda: ((), None)), put_back)
                if expected is None:
                    self.assertEqual(bad, [], fig)
                else:
                    self.assertTrue(any(b.startswith(expected) for b in bad), (bad, fig))

    def test_the_resident_set_alone_is_no_finding(self):
        flat = {"args": [], "result": None, "host kept": [], "blocks": [0, 0, 0, 0], "objects": [0, 0, 0, 0],
                "malloc": [0, 0, 0, 0], "grown args": [], "rss": 8 << 20, "per round": 100}
        self.assertEqual(refcheck.judge(flat), [])
        leaking = dict(flat, malloc=[9000, 8000, 8100, 8300])
        self.assertEqual(len(refcheck.judge(leaking)), 0 if refcheck.MALLOC else 1)


class LongRunsJudgedByWhatTheyKeep(unittest.TestCase):
    BASE = refcheck.Memory(blocks=40000, objects=12000, rss=60 << 20, malloc=3 << 20)

    def test_what_a_run_keeps(self):
        m = refcheck.MALLOC
        # label, kept after the run (blocks, objects, rss, malloc), findings in the normal build, under the sanitizer
        cases = [
            ("nothing", (0, 0, 0, 0), 0, 0),
            ("resident pages only", (0, 0, 8 << 20, 0), 0, 0),
            ("free lists", (refcheck.RUN_BLOCKS_KEPT, 0, 0, 4096), 0, 0),
            ("blocks", (refcheck.RUN_BLOCKS_KEPT + 1, 0, 0, 0), 1, 0),
            ("objects", (0, refcheck.RUN_BLOCKS_KEPT + 1, 0, 0), 1, 1),
            ("malloc'd bytes", (0, 0, 0, refcheck.RUN_MALLOC_KEPT + 1), 1, 0),
        ]
        for label, kept, normal, sanitized in cases:
            after = refcheck.Memory(*(b + k for b, k in zip(self.BASE, kept)))
            with self.subTest(label):
                self.assertEqual(len(refcheck.sizing_run_findings(self.BASE, after)), sanitized if m else normal)
                figs = {"base": self.BASE, "after": after, "blocks per point": 2.0, "objects per point": 0.0}
                self.assertEqual(len(refcheck.live_run_findings(figs)), sanitized if m else normal)

    def test_a_live_run_growing_faster_than_its_history(self):
        flat = {"base": self.BASE, "after": self.BASE}
        for per_point, found in [((2.0, 0.0), False), ((4.5, 0.0), not refcheck.MALLOC), ((2.0, 1.5), True)]:
            with self.subTest(per_point=per_point):
                figs = dict(flat, **{"blocks per point": per_point[0], "objects per point": per_point[1]})
                self.assertEqual(bool(refcheck.live_run_findings(figs)), found)


class ScansGrowOnlyTheHistoryTheyAreGiven(unittest.TestCase):
    SCANS = [("scan_n_numbers_DC", hs.scan_dc_args, "scan DC", 7),
             ("scan_n_sections", hs.scan_sections_args, "scan sections", 4)]

    def test_the_history_grows_by_the_window_at_each_call(self):
        for name, make_args, scenario, window in self.SCANS:
            with self.subTest(name):
                fn = getattr(hs.Quorvex, name)
                args = make_args()
                out, refcheck.sys.stdout = refcheck.sys.stdout, hs._Discard()
                try:
                    for _ in range(3):
                        refcheck.one_call(fn, args, scenario)
                finally:
                    refcheck.sys.stdout = out
                self.assertEqual(len(args[8]), 3 * window)

    def test_repeated_scans_keep_nothing_once_the_history_is_put_back(self):
        for name, make_args, scenario, _ in self.SCANS:
            maker = lambda make_args=make_args, scenario=scenario: (make_args(), scenario)  # noqa: E731
            with self.subTest(name, put_back=False):
                bad, fig = findings(getattr(hs.Quorvex, name), maker)
                self.assertTrue(any(b.startswith("argument 8 grew") for b in bad), (bad, fig))
            with self.subTest(name, put_back=True):
                bad, fig = findings(getattr(hs.Quorvex, name), maker, refcheck.DESIGNED_CHANGES[name])
                self.assertEqual(bad, [], fig)


if __name__ == "__main__":
    unittest.main()
