"""Python code that gets control in the middle of an operation and turns on
the module's own objects: each case once took a module down (or gave a
result Python would not), and runs in a child interpreter so that a crash
fails the test instead of ending the runner. The child prints one JSON line
with what the operation did; the expected values are what the same code
written in Python does under the same interference."""
import json
import os
import subprocess
import sys
import textwrap
import unittest

from tests.support import qv_support
from tests.support.folders import temporary_folder

BUILT = qv_support.module_built("Quorvex") and qv_support.module_built("Add_strategy_Quorvex")

PRELUDE = textwrap.dedent("""
    import builtins, codecs, fractions, gc, io, json, os, sys, tempfile
    sys.path.insert(0, %(fakes)r)
    sys.path.insert(0, %(modules)r)

    def lists_made_since(before, *holding):
        # Every list made since `before` that holds one of `holding` (all
        # of them when none is given), as hostile code finds them.
        pool = gc.get_referrers(*holding) if holding else gc.get_objects()
        return [o for o in pool if type(o) is list and id(o) not in before and o is not pool]

    def snapshot():
        return frozenset(id(o) for o in gc.get_objects() if type(o) is list)

    def outcome(call):
        out = io.StringIO()
        saved, sys.stdout = sys.stdout, out
        try:
            result, error = call(), None
        except Exception as e:
            result, error = None, e
        finally:
            sys.stdout = saved
        return {"result": repr(result), "error": type(error).__name__ if error else None,
                "text": str(error) if error else None, "printed": out.getvalue()}
""")


def run_child(body, folder):
    script = PRELUDE % {"fakes": qv_support.FAKES_DIR, "modules": qv_support.MODULE_DIR} + textwrap.dedent(body)
    env = dict(os.environ)
    # A freed object's reuse fails at once under the debug allocator; the
    # sanitizer build sets its own.
    env.setdefault("PYTHONMALLOC", "debug")
    env["QV_FOLDER"] = folder
    proc = subprocess.run([qv_support.PYTHON, "-c", script], capture_output=True, text=True, env=env, timeout=300,
                          cwd=folder)
    return proc


@unittest.skipUnless(BUILT, "the modules are not built")
class InterferenceInTheMiddleOfAnOperation(unittest.TestCase):
    def child(self, body):
        folder = temporary_folder(self, "qv-interfere-")
        proc = run_child(body, folder)
        self.assertEqual(proc.returncode, 0, "the child ended with %d\n%s" % (proc.returncode,
                                                                            proc.stderr[-4000:]))
        lines = proc.stdout.strip().splitlines()
        self.assertTrue(lines, proc.stderr[-2000:])
        return json.loads(lines[-1])

    def test_the_anchor_lines_code_empties_the_modules_copy_of_the_lines(self):
        # `target in line` runs the line's __contains__, which empties every
        # list holding the line: new_lines[-1] = ... then fails as in Python,
        # the error is reported and the file keeps its content.
        said = self.child("""
            path = os.path.join(os.environ["QV_FOLDER"], "page.html")
            with open(path, "w") as f:
                f.write("A\\nB anchor\\nC\\n")
            import Add_strategy_Quorvex as installer
            before = None
            class Line(str):
                def __contains__(self, text):
                    found = str.__contains__(self, text)
                    if found:
                        for held in lists_made_since(before, self):
                            del held[:]
                    return found
            real_open = builtins.open
            class Lines:
                def __init__(self, f): self.f = f
                def readlines(self): return [Line(t) for t in self.f.readlines()]
                def close(self): self.f.close()
            builtins.open = lambda file, mode="r", *a, **k: (
                Lines(real_open(file, mode, *a, **k)) if file == path and mode == "r"
                else real_open(file, mode, *a, **k))
            before = snapshot()
            said = outcome(lambda: installer.add_code_after_line(path, "\\nX\\n", "anchor"))
            builtins.open = real_open
            with open(path) as f:
                said["file"] = f.read()
            print(json.dumps(said))
        """)
        self.assertEqual(said["error"], None)
        self.assertEqual(said["printed"], "An error occurred: list assignment index out of range\n")
        self.assertEqual(said["file"], "A\nB anchor\nC\n")

    def test_the_wheel_empties_the_list_of_stakes(self):
        # A base unit that is not a plain number keeps the run in interpreter
        # objects; the wheel empties the stakes list after a loss, and the
        # next fibonacci[-1] is Python's IndexError. Also when the wheel
        # grows the list instead, the run goes on with the list as it is.
        said = self.child("""
            import Quorvex, Percentages
            answers = {}
            for action in ("clear", "grow"):
                spins = iter([0, 0, 20, 5] * 50)
                before = None
                def spin():
                    if action == "clear" or before is not None:
                        for held in lists_made_since(before):
                            if action == "clear":
                                del held[:]
                            else:
                                held.extend([1] * 3)
                        if action == "grow":
                            globals()["before"] = None  # once
                    return next(spins)
                Percentages.spin_wheel = spin
                before = snapshot()
                answers[action] = outcome(
                    lambda: Quorvex.Quorvex_Simulator(fractions.Fraction(1), 100, 10, 50))
            print(json.dumps(answers))
        """)
        self.assertEqual(said["clear"]["error"], "IndexError")
        self.assertEqual(said["clear"]["text"], "list index out of range")
        self.assertEqual(said["grow"]["error"], None)
        self.assertIn(said["grow"]["result"], ("'yes'", "'no'"))

    def test_a_codec_search_function_drops_the_lines_being_checked(self):
        # A rewrite in place checks each line with the file's codec; a codec
        # not looked up before runs the search functions, which here empty
        # every list made since the call began, freeing the lines. As in
        # Python, the line in hand is still encoded, the walk then ends, and
        # the file is written with what the list holds: nothing.
        said = self.child("""
            path = os.path.join(os.environ["QV_FOLDER"], "script.js")
            with open(path, "w") as f:
                f.write("".join("line %d with some text to free\\n" % i for i in range(6)))
            import Add_strategy_Quorvex as installer
            before = None
            name = "qv_interfere_codec"
            def search(asked):
                if asked != name:
                    return None
                for held in lists_made_since(before):
                    del held[:]
                gc.collect()
                return codecs.lookup("utf-8")
            codecs.register(search)
            real_open = builtins.open
            class Probe:
                def __init__(self, f): self.f, self.encoding, self.errors = f, name, "strict"
                def close(self): self.f.close()
            def refused(*a, **k):
                raise PermissionError(13, "Permission denied")
            tempfile.mkstemp = refused
            builtins.open = lambda file, mode="r", *a, **k: (
                Probe(real_open(file, mode, *a, **k)) if file == path and mode == "a"
                else real_open(file, mode, *a, **k))
            before = snapshot()
            said = outcome(lambda: installer.delete_blocks_from_js_file(path, ["nothing matches"]))
            builtins.open = real_open
            with open(path) as f:
                said["file"] = f.read()
            print(json.dumps(said))
        """)
        self.assertEqual(said["error"], None, said["text"])
        self.assertEqual(said["file"], "")

    def test_counts_add_up_as_pythons_integers_do(self):
        # line.count() answers extreme numbers: the open count is Python's
        # unbounded int, so sys.maxsize + 1 stays above 0 and the block runs
        # on to the end of the file, and -sys.maxsize - 1 - 1 stays below 0.
        said = self.child("""
            path = os.path.join(os.environ["QV_FOLDER"], "script.js")
            import Add_strategy_Quorvex as installer
            cases = {
                "above": ("keep\\nfunction mark() {\\nbig\\n}\\nafter\\n", {"big": (sys.maxsize, 0)}),
                "below": ("keep\\nfunction mark() {\\nsmall\\nafter\\n}\\n", {"small": (-sys.maxsize - 1, 1)}),
                "huge": ("keep\\nfunction mark() {\\nhuge\\n}\\nafter\\n", {"huge": (2 ** 100, 0)}),
            }
            real_open = builtins.open
            answers = {}
            for case, (text, counts) in cases.items():
                with open(path, "w") as f:
                    f.write(text)
                class Line(str):
                    def count(self, sub):
                        answer = counts.get(self.strip())
                        if answer is None:
                            return str.count(self, sub)
                        return answer[0] if sub == "{" else answer[1]
                class Lines:
                    def __init__(self, f): self.f = f
                    def readlines(self): return [Line(t) for t in self.f.readlines()]
                    def close(self): self.f.close()
                builtins.open = lambda file, mode="r", *a, **k: (
                    Lines(real_open(file, mode, *a, **k)) if file == path and mode == "r"
                    else real_open(file, mode, *a, **k))
                said = outcome(lambda: installer.delete_blocks_from_js_file(path, ["mark"]))
                builtins.open = real_open
                with open(path) as f:
                    said["file"] = f.read()
                answers[case] = said
            print(json.dumps(answers))
        """)
        # Python: 1 + sys.maxsize > 0, so "}" and "after" are in the block.
        self.assertEqual(said["above"], {"result": "None", "error": None, "text": None, "printed": "",
                                         "file": "keep\n"})
        # Python: 1 + (-sys.maxsize - 1 - 1) < 0 ends the block at that line.
        self.assertEqual(said["below"]["file"], "keep\nafter\n}\n")
        self.assertEqual(said["huge"]["file"], "keep\n")


if __name__ == "__main__":
    unittest.main()
