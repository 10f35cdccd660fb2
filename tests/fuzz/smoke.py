#!/usr/bin/env python3
"""A short smoke run of both modules, small enough for valgrind: every
scenario of the hardening tests once, every well- and ill-formed call form
once, and some hundred fuzz cases. Exit status 0 when all of it behaved.

  PYTHONMALLOC=malloc valgrind -q --error-exitcode=99 python3.12 tests/fuzz/smoke.py [cases]
"""
import os
import signal
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import refcheck  # noqa: E402  (loads Quorvex against the scripted hosts)
import fuzz_calls  # noqa: E402

hs = refcheck.hs


def main():
    cases = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    bad = []
    for name in hs.SCENARIOS:
        result, error = hs.run_scenario(name)
        if error is not None:
            bad.append("%s: %r" % (name, error))
    files = refcheck.Files()
    try:
        table, installer = refcheck.forms(files)
        out, sys.stdout = sys.stdout, hs._Discard()
        try:
            for name, form_list in table.items():
                fn = getattr(installer if name.startswith(("add_code", "delete_blocks")) else hs.Quorvex, name)
                for label, maker in form_list:
                    args, scenario = maker()
                    refcheck.one_call(fn, args, scenario)
        finally:
            sys.stdout = out
    finally:
        files.close()

    def on_alarm(signum, frame):
        raise fuzz_calls.CallTimeout()

    signal.signal(signal.SIGALRM, on_alarm)
    world = fuzz_calls.World(hs.qv_support.MODULE_DIR, hs.qv_support.SOURCE_DIR)
    sys.stdout = world.sink
    try:
        for number in range(cases):
            for kind, detail in fuzz_calls.Case(world, 777, number).run(600):
                bad.append("fuzz case 777:%d %s: %s" % (number, kind, detail))
    finally:
        sys.stdout = sys.__stdout__
    for line in bad:
        print("SMOKE FAILURE", line)
    print("smoke: %d scenarios, every call form, %d fuzz cases: %s" % (
        len(hs.SCENARIOS), cases, "ok" if not bad else "%d failures" % len(bad)))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
