"""Shared set-up of the hardening tests: the engine loaded against the
fuzzer's scripted hosts (tests/fuzz/fuzz_host.py), whose every call, sleep,
clock reading and screen query goes through one Script that can fail at any
call number; and the scenarios that the fault, reference and memory tests
replay.

Importing this module puts the scripted Rulvanta, Percentages and Live_Graph
in place before Quorvex is imported, so a test file that uses it must not
import the plain fakes first.
"""
import os
import random
import sys

from tests.support import qv_support
from tests.support.qv_support import strategy_args

import fuzz_host  # noqa: E402

if "Quorvex" not in sys.modules:
    fuzz_host.install_host_modules()
import Quorvex  # noqa: E402
from tests.support import strategy_tables as st  # noqa: E402

SCRIPT = fuzz_host.SCRIPT
FAKE_TIME = fuzz_host.make_time()
FAKE_SCREEN = fuzz_host.make_screen()
Quorvex.time = FAKE_TIME
Quorvex.screen = FAKE_SCREEN

SANITIZED = os.environ.get("QV_SANITIZED") == "1"
IMMORTAL = 2 ** 30  # sys.getrefcount of an immortal object is far above this

RECORDS = {"save_balance", "save_data", "send_email", "run"}
# What acts at the table or on the user's records.
ACTIONS = RECORDS | {"click_at_base_unit", "click_on_twelve", "click_on_column", "click_on_the_wheel",
                     "click_on_number", "click_on_black", "click_at_undo", "click_at", "adjust_length_section",
                     "mute", "speak_message"}


def scan_dc_args(casino="Other", just_start=True, numbers=None, scan_times=7):
    return (casino, "T1", "USD", 100, 100, "v1", scan_times, just_start,
            list(numbers) if numbers is not None else [], [0, 0, 0, 0, 0, 0], [1, 1, 1, 1, 1, 1], True)


def scan_sections_args(casino="Other", just_start=True, numbers=None, scan_times=4):
    return (casino, "T1", "USD", 100, 100, "v1", scan_times, just_start,
            list(numbers) if numbers is not None else [])


# name -> (operation name, argument maker); each argument maker gives fresh
# lists, so that a run never sees what an earlier run did to them.
SCENARIOS = {
    "scan DC": ("scan_n_numbers_DC", lambda: scan_dc_args()),
    "scan DC Stake_us": ("scan_n_numbers_DC", lambda: scan_dc_args("Stake_us")),
    "scan DC later pass": ("scan_n_numbers_DC", lambda: scan_dc_args(just_start=False, numbers=[5, 1, 14, 27],
                                                                          scan_times=3)),
    "scan sections": ("scan_n_sections", lambda: scan_sections_args()),
    "scan sections Stake_us": ("scan_n_sections", lambda: scan_sections_args("Stake_us", just_start=False,
                                                                             numbers=[0, 5, 7])),
    "live DC": ("Quorvex_Strategy", lambda: strategy_args([st.SCALED_A, 5, "DC"])),
    "live DC Fibonacci": ("Quorvex_Strategy", lambda: strategy_args([st.FIBONACCI, 4, "DC"], live_stats=False)),
    "live sections": ("Quorvex_Strategy", lambda: strategy_args([st.SCALED_B, 3, "Sections"])),
    "live sections Stake_us": ("Quorvex_Strategy", lambda: strategy_args([st.FIBONACCI, 3, "Sections"],
                                                                          casino="Stake_us")),
}


# Seeds of the scripted tables, chosen so that each run lasts a few dozen
# host calls: several passes of a scan, several cycles of a live run.
SEEDS = {"scan DC": 11, "scan sections": 3, "scan sections Stake_us": 11, "live sections": 1}


def scenario_seed(name):
    return SEEDS.get(name, sum(map(ord, name)) * 7919)


def run_scenario(name, *, mode="normal", fail_at=None, fault_value=None, budget=200000, keep_handed=True,
                 seed=None):
    """Plays one scenario against the scripted host. Returns (result, error):
    the error with its traceback dropped, so that it holds no frames."""
    op, make_args = SCENARIOS[name]
    SCRIPT.reset(random.Random(scenario_seed(name) if seed is None else seed), mode=mode, budget=budget,
                 fail_at=fail_at, logging=True, fault_value=fault_value, keep_handed=keep_handed)
    args = make_args()
    out = sys.stdout
    sys.stdout = _Discard()
    try:
        return getattr(Quorvex, op)(*args), None
    except BaseException as e:  # the host's KeyboardInterrupt included
        e.__traceback__ = None
        return None, e
    finally:
        sys.stdout = out


class _Discard:
    def write(self, text):
        return len(text)

    def flush(self):
        pass


def held_elsewhere(values):
    """The values among `values` that something besides `values` itself
    still references (immortal objects left out)."""
    held = []
    for v in values:
        n = sys.getrefcount(v)
        if n >= IMMORTAL:
            continue
        # One reference from `values`, one from the loop variable, one from
        # the argument of getrefcount.
        if n > 3:
            held.append((v, n - 3))
    return held
