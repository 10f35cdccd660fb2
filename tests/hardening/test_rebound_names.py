"""The name-rebinding fuzzer (tests/fuzz/rebind_names.py): the names it reads
from C++ code, how it judges a case, its command line, and a short run over
both modules that must find nothing."""
import os
import subprocess
import sys
import textwrap
import unittest

from tests.support import qv_support

FUZZER = os.path.join(qv_support.FUZZ_DIR, "rebind_names.py")
SANITIZED = os.environ.get("QV_SANITIZED") == "1"
import looked_up_names  # noqa: E402


def run_fuzzer(*args, timeout=600):
    env = dict(os.environ)
    env["QV_MODULE_DIR"] = qv_support.MODULE_DIR
    return subprocess.run([qv_support.PYTHON, FUZZER, *args], capture_output=True, text=True, env=env,
                          timeout=timeout)


class NamesFromCode(unittest.TestCase):
    def test_each_form_of_lookup_is_found(self):
        cases = [
            ('inline const Name kMkstemp("mkstemp");', {("name", "mkstemp")}),
            ('const Name kOs("os"), kPath("path");', {("name", "os"), ("name", "path")}),
            ('    static const Name kTime("time"),\n        kSleep("sleep");', {("name", "time"), ("name", "sleep")}),
            ('const Name min_name("min");', {("name", "min")}),
            ('bind(dict, "Live_Graph", import_module("Live_Graph"));', {("bind", "Live_Graph"),
                                                                        ("import", "Live_Graph")}),
            ('Ref t = import_module("tempfile");', {("import", "tempfile")}),
            ('const Name kQuote("say \\"hi\\"");', {("name", 'say \\"hi\\"')}),
            ('// const Name kGone("gone");\n/* bind(dict, "old", x); */', set()),
            ('Ref r = call(builtin(kRound), {x});  // no declaration here', set()),
        ]
        for code, expected in cases:
            with self.subTest(code=code):
                self.assertEqual(set(looked_up_names.texts_in(code)), expected)

    def test_the_sources_give_each_module_its_names(self):
        names = looked_up_names.looked_up_names(qv_support.SOURCE_DIR)
        # each form of lookup on its own is covered above; here, that the
        # real sources yield the names each module is known to look up
        for module, text in [("Quorvex", "time"), ("Quorvex", "sleep"), ("Quorvex", "round"),
                             ("Quorvex", "stdout"), ("Add_strategy_Quorvex", "mkstemp"),
                             ("Add_strategy_Quorvex", "tempfile"), ("Add_strategy_Quorvex", "round")]:
            with self.subTest(module=module, text=text):
                self.assertIn(text, names[module])
        self.assertNotIn("mkstemp", names["Quorvex"])  # the engine includes nothing of the installer


@unittest.skipUnless(qv_support.module_built("Quorvex") and qv_support.module_built("Add_strategy_Quorvex"),
                     "the modules are not built")
class Judging(unittest.TestCase):
    """Cases whose call is replaced by a known misdeed: each must be found
    as its kind, and a clean one not at all."""

    SCRIPT = textwrap.dedent("""
        import json, os, signal, sys, time
        import rebind_names, rebind_world

        class misdeeds:
            def segfault():
                __import__("ctypes").string_at(0)
            def system_error():
                raise SystemError("x")
            def chained_system_error():
                try:
                    raise SystemError("first")
                except SystemError:
                    raise ValueError("second")
            def ordinary_error():
                int("x")
            def wait_ended_by_ctrl_c():
                while True:
                    pass
            def hang():
                signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGINT])
                time.sleep(120)
            def non_ordinary():
                raise GeneratorExit()

        rebind_world.misdeeds = misdeeds
        world = rebind_world.World(%(modules)r, installer=False)
        rebind_world.VALID_CALLS.update(%(calls)r)
        supervisor = rebind_names.Supervisor(world, jobs=4, timeout=%(timeout)r)
        tasks = [{"operation": name, "target": None, "shape": None, "lines": []} for name in %(calls)r]
        found = {}
        while tasks or supervisor.running:
            while tasks and len(supervisor.running) < 4:
                supervisor.start(tasks.pop(0))
            for task, verdict in supervisor.wait_some():
                found[task["operation"]] = sorted({kind for kind, _ in verdict["findings"]})
        print(json.dumps(found))
    """)

    def test_each_misdeed_is_found(self):
        calls = {"clean": "Quorvex.get_dozen(17)"}
        for name in ("segfault", "system_error", "chained_system_error", "ordinary_error", "wait_ended_by_ctrl_c",
                     "hang", "non_ordinary"):
            calls[name] = "operator.call(misdeeds.%s)" % name
        calls.update({"close_fd_2": "os.close(2)", "write_fd_1": "os.write(1, b'page')",
                      "chmod_fd_2": "os.fchmod(2, 0o604)"})
        code = self.SCRIPT % {"modules": qv_support.MODULE_DIR, "calls": calls,
                              "timeout": 4.0 if SANITIZED else 2.0}
        proc = qv_support.run_python(code, path=qv_support.FUZZ_PATH, timeout=300)
        self.assertEqual(proc.returncode, 0, proc.stderr[-3000:])
        import json
        found = json.loads(proc.stdout.splitlines()[-1])
        # Under the sanitizer a segfault is its report and exit status.
        crash = found["segfault"] if SANITIZED and found["segfault"] == ["exit"] else ["signal"]
        expected = {"clean": [], "segfault": crash, "system_error": ["SystemError"],
                    "chained_system_error": ["SystemError"], "ordinary_error": [], "wait_ended_by_ctrl_c": [],
                    "hang": ["hang"], "non_ordinary": ["non-ordinary"], "close_fd_2": ["file descriptors"],
                    "write_fd_1": ["file descriptors"], "chmod_fd_2": ["file descriptors"]}
        self.assertEqual(found, expected)


class CommandLine(unittest.TestCase):
    def test_refusals_are_one_line_with_exit_2(self):
        for args, flag in [(["--cases", "0"], "--cases"), (["--cases", "many"], "--cases"),
                           (["--jobs", "0"], "--jobs"), (["--seed", "x"], "--seed"),
                           (["--timeout", "0"], "--timeout"), (["--module-dir", "/nowhere"], "--module-dir"),
                           (["--name", "no_such_name_anywhere"], "--name"), (["--bogus"], "--bogus")]:
            with self.subTest(args=args):
                proc = run_fuzzer(*args, timeout=60)
                self.assertEqual(proc.returncode, 2, proc.stderr)
                self.assertEqual(len(proc.stderr.strip().splitlines()), 1, proc.stderr)
                self.assertIn(flag, proc.stderr)
                self.assertNotIn("Traceback", proc.stderr)


@unittest.skipUnless(qv_support.module_built("Quorvex") and qv_support.module_built("Add_strategy_Quorvex"),
                     "the modules are not built")
class ShortRun(unittest.TestCase):
    def test_fixed_seed_finds_nothing(self):
        cases = "400" if SANITIZED else "1500"
        proc = run_fuzzer("--seed", "20240611", "--cases", cases, "--jobs", "8",
                          "--timeout", "40" if SANITIZED else "10", timeout=1100)
        self.assertIn("%s of %s cases run" % (cases, cases), proc.stdout, proc.stdout[-3000:] + proc.stderr[-3000:])
        self.assertEqual(proc.returncode, 0, proc.stdout[-12000:] + proc.stderr[-3000:])
        self.assertIn(", 0 findings", proc.stdout)


if __name__ == "__main__":
    unittest.main()
