"""Fault injection in the trigger scans and the live run.

A clean run of each scenario records the host-call log. Then, for every
call number k of that log and each kind of fault, the run is repeated with
the host failing at call k:

  raise      an ordinary exception: that very exception object comes out
  interrupt  KeyboardInterrupt: that very object comes out
  wrong      a value of the wrong kind (a bare object()): the run takes it
             as the interpreter would, and when that is an error, an
             ordinary one (TypeError...) comes out

and in every case nothing happens after the failure (the host log is the
clean log up to k), the engine keeps no reference to anything the host
gave it, and the next run plays exactly as the clean one did.
"""
import sys
import unittest

from tests.support import harden_support as hs

SCRIPT = hs.SCRIPT


def names(log):
    return [entry[0] for entry in log]


class FaultInjection(unittest.TestCase):
    maxDiff = 2000

    def clean_run(self, name):
        result, error = hs.run_scenario(name)
        if isinstance(error, NotImplementedError):
            self.skipTest("%s is not built" % name)
        self.assertIsNone(error, "%s: the clean run failed" % name)
        log = list(SCRIPT.log)
        self.assertGreater(len(log), 5)
        self.assertEqual(hs.held_elsewhere(SCRIPT.handed), [], "%s kept host values" % name)
        return result, log

    def check_next_run(self, name, clean_log, clean_result):
        result, error = hs.run_scenario(name)
        self.assertIsNone(error)
        self.assertEqual(SCRIPT.log, clean_log, "%s: the run after a failure played differently" % name)
        self.assertEqual(repr(result), repr(clean_result))

    def inject(self, name):
        clean_result, clean_log = self.clean_run(name)
        late = []
        for k in range(1, len(clean_log) + 1):
            at = clean_log[k - 1][0]
            for kind in ("raise", "interrupt", "wrong"):
                with self.subTest(scenario=name, k=k, call=at, fault=kind):
                    wrong = object()
                    result, error = hs.run_scenario(
                        name, mode=kind, fail_at=k,
                        fault_value=(lambda: wrong) if kind == "wrong" else None)
                    log = list(SCRIPT.log)
                    SCRIPT.fault_value = None
                    SCRIPT.returned_wrong.clear()
                    if kind in ("raise", "interrupt"):
                        self.assertIs(error, SCRIPT.raised, "the host's own exception must come out")
                        self.assertEqual(log, clean_log[:k], "calls were made after the failure")
                        # The exception: held by this test and by the script only.
                        self.assertEqual(sys.getrefcount(error), 3)
                    else:
                        if error is not None:
                            self.assertIsInstance(error, Exception)
                            self.assertNotIsInstance(error, SystemError)
                            if log != clean_log[:k]:
                                # Taken in, and found wrong only when used: then
                                # at least nothing was recorded after it, and
                                # only the clock may have let the table go on.
                                late.append(at)
                                after = set(names(log[k:]))
                                self.assertFalse(hs.RECORDS & after,
                                                 "a record was made after a wrong answer at %s" % at)
                                if at != "time":
                                    self.assertFalse(hs.ACTIONS & after,
                                                     "the table was touched after a wrong answer at %s" % at)
                        # (An AttributeError names the object it was raised for.)
                        del result, error
                        self.assertEqual(sys.getrefcount(wrong), 2,
                                         "the engine kept the wrong value of %s" % at)
                    error = None
                    self.assertEqual(hs.held_elsewhere(SCRIPT.handed), [],
                                     "host values kept after a fault at %s" % at)
                if k % 7 == 0 or k == len(clean_log):
                    self.check_next_run(name, clean_log, clean_result)
        return late

    def test_scans(self):
        for name in ("scan DC", "scan DC Stake_us", "scan DC later pass", "scan sections",
                     "scan sections Stake_us"):
            late = self.inject(name)
            # A scan uses every answer that it reads at once.
            self.assertEqual(late, [], name)

    def test_live_runs(self):
        for name in ("live DC", "live DC Fibonacci", "live sections", "live sections Stake_us"):
            late = self.inject(name)
            # The clock reading at start-up is used only at the end, to
            # measure the run: a wrong one is found there, before anything
            # is saved or sent. A stake of the Fibonacci progression is
            # summed once both groups' stakes are in. Every other answer is
            # used at once.
            self.assertLessEqual(set(late), {"time", "fibonacci"}, name)


if __name__ == "__main__":
    unittest.main()
