"""The modules live in the main interpreter only: a sub-interpreter that
imports one first gets a clean ImportError and takes nothing of it, so the
main interpreter imports it afterwards, while the sub-interpreter lives and
once it is gone. Each case runs in a child interpreter with a watchdog."""
import unittest

from tests.support import qv_support

REFUSAL = "Interpreter change detected - this module can only be loaded into one interpreter per process."

# The import as the sub-interpreter tries it; its outcome goes to the
# child's stdout through the file descriptor (the sub-interpreter has a
# sys.stdout of its own).
SUB_IMPORT = """
import os, sys, tempfile
empty = tempfile.TemporaryDirectory()
sys._MEIPASS = empty.name  # the installer's install at import finds nothing to install
try:
    import {module}
    outcome = 'imported'
except ImportError as e:
    outcome = 'ImportError: %s' % e
os.write(1, (outcome + '\\n').encode())
"""

# A use of each module that shows it works in the main interpreter.
USES = {
    "Quorvex": "Quorvex.get_dozen(5) == 'First Dozen'",
    "_quorvex_sizing": "_quorvex_sizing.model_chance(1, 100, 10, 30) > 0",
    "Add_strategy_Quorvex": "callable(Add_strategy_Quorvex.add_code_after_line)",
}

# How the sub-interpreter is made and when it goes, each before the main
# interpreter imports.
SUB_INTERPRETERS = {
    "sharing the lock, destroyed": """
import _xxsubinterpreters as interpreters
interp = interpreters.create(isolated=False)
interpreters.run_string(interp, SUB)
interpreters.destroy(interp)
""",
    "isolated with a lock of its own, destroyed": """
import _xxsubinterpreters as interpreters
interp = interpreters.create()
interpreters.run_string(interp, SUB)
interpreters.destroy(interp)
""",
    "sharing the lock, still alive": """
import _xxsubinterpreters as interpreters
interp = interpreters.create(isolated=False)
interpreters.run_string(interp, SUB)
""",
    "run_in_subinterp, made and ended in one call": """
import _testcapi
_testcapi.run_in_subinterp(SUB)
""",
}

CHILD = """
import os, sys, tempfile
SUB = {sub!r}
{first}
import contextlib, io
empty = tempfile.TemporaryDirectory()
sys._MEIPASS = empty.name
with contextlib.redirect_stdout(io.StringIO()):
    import {module}
print('main:', {use})
"""

CHILD_MAIN_FIRST = """
import os, sys, tempfile
import contextlib, io
empty = tempfile.TemporaryDirectory()
sys._MEIPASS = empty.name
with contextlib.redirect_stdout(io.StringIO()):
    import {module}
SUB = {sub!r}
{first}
print('main:', {use})
"""


class SubInterpreters(unittest.TestCase):
    def run_child(self, template, module, first):
        code = template.format(sub=SUB_IMPORT.format(module=module), first=first, module=module,
                               use=USES[module])
        done = qv_support.run_python(code, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr[-3000:])
        return done.stdout

    def expected(self, module, how):
        if how.startswith("isolated"):
            # The interpreter itself refuses it, as the module's slots ask.
            return "ImportError: module %s does not support loading in subinterpreters" % module
        return "ImportError: " + REFUSAL

    def test_a_sub_interpreter_first(self):
        for module in USES:
            for how, first in SUB_INTERPRETERS.items():
                with self.subTest(module=module, sub_interpreter=how):
                    out = self.run_child(CHILD, module, first)
                    self.assertEqual(out, "%s\nmain: True\n" % self.expected(module, how))

    def test_the_main_interpreter_first(self):
        for module in USES:
            with self.subTest(module=module):
                out = self.run_child(CHILD_MAIN_FIRST, module, SUB_INTERPRETERS["sharing the lock, destroyed"])
                self.assertEqual(out, "ImportError: %s\nmain: True\n" % REFUSAL)


if __name__ == "__main__":
    unittest.main()
