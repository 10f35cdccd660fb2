"""Allocation failures: for each of the first 40 allocations of a call, the
call is repeated with that allocation failing (and, separately, with every
allocation from it on failing). The call may succeed or raise an ordinary
error, MemoryError above all; it may not crash, raise SystemError or leave a
page or script half-written. Each group of operations runs in an
interpreter of its own, so that a crash names its group."""
import json
import os
import unittest

from tests.support import qv_support
from tests.support.folders import temporary_folder


CHILD = r'''
import json, operator, os, random, shutil, sys, tempfile
import _testcapi
from tests.support import harden_support as hs

Q = hs.Quorvex
tmp = tempfile.mkdtemp(prefix="qv-nomem-")
settings = os.path.join(tmp, "form_data.txt")
with open(settings, "w") as f:
    json.dump({"Quorvex_prog": "Fibonacci", "wait": "3", "Quorvex_type": "DC", "other": [1, 2]}, f)
PAGE = ('<select>\n    <option value="Vestrel">Vestrel</option> \n</select>\n<div id="x">\n  <div>\n'
        '  </div>\n</div>\n<p>end</p>\n')
page = os.path.join(tmp, "index.html")

def installer():
    sys._MEIPASS = os.path.join(tmp, "none")
    out, sys.stdout = sys.stdout, open(os.devnull, "w")
    try:
        import Add_strategy_Quorvex
    finally:
        sys.stdout = out
    return Add_strategy_Quorvex

def fresh_page():
    with open(page, "w") as f:
        f.write(PAGE)
    return page

GROUPS = {
    "model": [
        ("get_dozen", lambda: (Q.get_dozen, (17,))),
        ("get_section", lambda: (Q.get_section, (2.0,))),
        ("get_missing_dozens", lambda: (Q.get_missing_dozens, ([1, 13, 30, 2.5], 3))),
        ("get_missing_columns", lambda: (Q.get_missing_columns, ([1, 13, 30, 2.5], 3))),
        ("bet_amount_per_step", lambda: (Q.bet_amount_per_step, ("Fibonacci", [1, 0, 2, 0, 3, 0], [1] * 6))),
        ("bet_amount_per_section", lambda: (Q.bet_amount_per_section, ("Scaled Progression C", 3, 2, "Section B"))),
        ("profit_brut", lambda: (Q.profit_brut, (14, "Scaled Progression A", [0, 2, 0, 0, 1, 0], [1] * 6, [2, 5]))),
        ("profit_brut_S", lambda: (Q.profit_brut_S, (0, "Scaled Progression A", 2, 4, 1))),
        ("read_data_from_file", lambda: (Q.read_data_from_file, (settings,))),
        ("process_data", lambda: (Q.process_data, ({"wait": "3", "Quorvex_prog": "x"},))),
    ],
    "runs": [
        ("scan_n_numbers_DC", lambda: (Q.scan_n_numbers_DC, hs.scan_dc_args())),
        ("scan_n_sections", lambda: (Q.scan_n_sections, hs.scan_sections_args())),
        ("Quorvex_Strategy", lambda: (Q.Quorvex_Strategy, hs.strategy_args(["Scaled Progression A", 3, "DC"]))),
        ("Quorvex_Simulator", lambda: (Q.Quorvex_Simulator, (1, 100, 10, 20))),
        ("Quorvex_Percentage", lambda: (Q.Quorvex_Percentage, (1, 100, 0, 20))),
        ("Quorvex_Optimal_Base_Unit", lambda: (Q.Quorvex_Optimal_Base_Unit, ("Other", "T1", "USD", 100, 0, 20))),
    ],
    "installer": [
        ("add_code_after_line", lambda: (installer().add_code_after_line,
                                         (fresh_page(), "\nX\n", '<option value="Vestrel">Vestrel</option> '))),
        ("add_code_after_three_lines", lambda: (installer().add_code_after_three_lines,
                                                (fresh_page(), "\nY\n", "<select>"))),
        ("delete_blocks_from_html_file", lambda: (installer().delete_blocks_from_html_file,
                                                  (fresh_page(), ['id="x"']))),
    ],
}

def attempt(make, start, stop):
    hs.SCRIPT.reset(random.Random(5), budget=20000)
    fn, args = make()
    out, sys.stdout = sys.stdout, open(os.devnull, "w")
    try:
        _testcapi.set_nomemory(start, stop)
        try:
            operator.call(fn, *args)
            err = None
        except BaseException as e:
            err = e
        finally:
            _testcapi.remove_mem_hooks()
    finally:
        sys.stdout.close()
        sys.stdout = out
    return err

report = {"bad": [], "outcomes": {}, "skipped": []}
for name, make in GROUPS[sys.argv[1]]:
    err = attempt(make, 10 ** 9, 0)  # a clean call, which also warms up the caches
    if isinstance(err, NotImplementedError):
        report["skipped"].append(name)
        continue
    if err is not None:
        report["bad"].append("%s: the clean call failed: %r" % (name, err))
        continue
    expected = None
    if sys.argv[1] == "installer":
        with open(page) as f:
            expected = f.read()
    kinds = set()
    for k in range(40):
        for stop in (k + 1, 0):
            err = attempt(make, k, stop)
            kinds.add(type(err).__name__ if err is not None else "ok")
            if err is not None and (isinstance(err, SystemError) or not isinstance(err, Exception)):
                report["bad"].append("%s, allocation %d%s: %s: %s" % (name, k, "" if stop else " on",
                                                                    type(err).__name__, err))
            if expected is not None:
                with open(page) as f:
                    now = f.read()
                if now not in (PAGE, expected):
                    report["bad"].append("%s, allocation %d: the page was left half-written: %r"
                                         % (name, k, now))
                stray = sorted(set(os.listdir(tmp)) - {"index.html", "form_data.txt"})
                if stray:
                    report["bad"].append("%s, allocation %d: left %s" % (name, k, stray))
                    for s in stray:
                        os.unlink(os.path.join(tmp, s))
    report["outcomes"][name] = sorted(kinds)
shutil.rmtree(tmp, ignore_errors=True)
print("REPORT " + json.dumps(report))
'''


class AllocationFailures(unittest.TestCase):
    def run_group(self, group):
        cwd = temporary_folder(self, "qv-nomem-cwd-")
        proc = qv_support.run_python(CHILD.replace("sys.argv[1]", repr(group)),
                                     path=(qv_support.MODULE_DIR,), cwd=cwd, timeout=900)
        self.assertEqual(proc.returncode, 0, "the %s group crashed:\n%s" % (group, proc.stderr[-4000:]))
        line = [l for l in proc.stdout.splitlines() if l.startswith("REPORT ")][-1]
        report = json.loads(line[len("REPORT "):])
        self.assertEqual(report["bad"], [])
        for name, kinds in report["outcomes"].items():
            # Some of the 80 attempts must really have failed an allocation.
            self.assertIn("MemoryError", kinds, name)
        return report

    def test_model_and_settings(self):
        self.run_group("model")

    def test_scans_live_run_and_sizing(self):
        self.run_group("runs")

    def test_installer_file_operations(self):
        self.run_group("installer")


if __name__ == "__main__":
    unittest.main()
