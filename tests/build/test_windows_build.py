"""The Windows x64 build: tools/cross_windows.sh cross-builds the modules and
checks them (compile with warnings as errors, link, exports, imported DLLs,
load under wine), and its checks report faulty modules."""
import json
import os
import shlex
import shutil
import subprocess
import unittest

from tests.support.qv_support import MODULE_DIR, PYTHON, SOURCE_DIR
from tests.support.folders import temporary_folder

SCRIPT = os.path.join(SOURCE_DIR, "tools", "cross_windows.sh")
BUILD = os.path.join(os.path.dirname(MODULE_DIR), "windows-x64")
STAGE = os.path.join(BUILD, "python312-windows")
LOAD_DIR = os.path.join(BUILD, "load-check")
MODULES = ("Quorvex", "Add_strategy_Quorvex", "_quorvex_sizing")
COMPILE_COMMANDS = os.path.join(BUILD, "compile_commands.json")
NARROWING_FLAGS = ("-Werror", "-Wconversion", "-Wsign-conversion")
EXIT_NO_CROSS_COMPILER = 3
CROSS_TOOLS = ("x86_64-w64-mingw32-g++-posix", "x86_64-w64-mingw32-dlltool", "ninja")


# The sanitizer build's settings are for the interpreter that loads the
# modules, not for the shell, compilers and wine run here.
SANITIZER_SETTINGS = ("LD_PRELOAD", "PYTHONMALLOC", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")


def run(command, env=None, **kwargs):
    env = {k: v for k, v in (env or os.environ).items() if k not in SANITIZER_SETTINGS}
    return subprocess.run(command, capture_output=True, text=True, timeout=900, env=env, **kwargs)


@unittest.skipIf(os.environ.get("QV_SANITIZED"),
                 "the cross build does not depend on the sanitizer build; the normal build's run checks it")
class CrossBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # the script installs what is missing; a test installs nothing (tools/setup.sh does)
        missing = [tool for tool in CROSS_TOOLS if shutil.which(tool) is None]
        if missing:
            raise unittest.SkipTest("the cross build's tools are not installed (%s; tools/setup.sh installs them)"
                                    % ", ".join(missing))
        no_wine = [] if shutil.which("wine") else ["--no-wine"]
        cls.done = run(["bash", SCRIPT, "--python", PYTHON, *no_wine, BUILD])
        if cls.done.returncode == EXIT_NO_CROSS_COMPILER:
            raise unittest.SkipTest(cls.done.stderr.strip().splitlines()[-1])

    def output(self):
        return "stdout:\n%s\nstderr:\n%s" % (self.done.stdout, self.done.stderr)

    def test_every_module_passes_every_check(self):
        self.assertEqual(self.done.returncode, 0, self.output())
        lines = self.done.stdout.splitlines()
        for module in MODULES:
            with self.subTest(module=module):
                ok = [line for line in lines if line.startswith(module + ": ok: ")]
                self.assertEqual(len(ok), 1, self.output())
                self.assertIn("%s.cp312-win_amd64.pyd: compile, link, exports, imports" % module, ok[0])
                self.assertTrue(ok[0].endswith(", load") or "(load skipped" in ok[0] or "(load left out" in ok[0],
                                ok[0])
                self.assertTrue(os.path.isfile(os.path.join(BUILD, "python", module + ".cp312-win_amd64.pyd")))

    def test_import_library_lists_the_names_the_modules_use(self):
        with open(os.path.join(STAGE, "python312.def"), encoding="ascii") as f:
            rows = f.read().splitlines()
        self.assertEqual(rows[:2], ["LIBRARY python312.dll", "EXPORTS"])
        names = dict((row.split() + [""])[:2] for row in rows[2:])
        # Every module initialises through its definition; exceptions and
        # None are data, imported without a call thunk.
        self.assertEqual(names["PyModuleDef_Init"], "")
        self.assertEqual(names["_Py_NoneStruct"], "DATA")
        self.assertEqual(names["PyExc_TypeError"], "DATA")
        # Only names the modules use: none of the many they don't.
        self.assertNotIn("PyRun_SimpleString", names)
        self.assertNotIn("Py_Initialize", names)

    def compile_commands(self):
        with open(COMPILE_COMMANDS, encoding="utf-8") as f:
            return json.load(f)

    @staticmethod
    def target_of(words):
        # The object goes to CMakeFiles/<target>.dir/...
        return words[words.index("-o") + 1].split("/")[1].removesuffix(".dir")

    def test_every_shipped_source_compiles_with_narrowing_as_errors(self):
        targets = set()
        for entry in self.compile_commands():
            words = shlex.split(entry["command"])
            targets.add(self.target_of(words))
            with self.subTest(file=entry["file"]):
                for flag in NARROWING_FLAGS:
                    self.assertIn(flag, words)
                # No later flag takes the narrowing warnings back.
                self.assertFalse([w for w in words if w.startswith(("-Wno-conversion", "-Wno-sign-conversion",
                                                                     "-Wno-error"))], words)
        self.assertEqual(targets, {"pylayer", *MODULES})

    def test_a_narrowing_stops_the_compile(self):
        # A source of the engine's compile command swapped for a small file:
        # each narrowing fails it, and the same file without one compiles.
        entry, words = next((e, shlex.split(e["command"])) for e in self.compile_commands()
                            if self.target_of(shlex.split(e["command"])) == "Quorvex")
        cases = [
            ("long narrowed(PyObject* list) { return PyList_Size(list); }", "-Werror=conversion"),
            ("std::size_t unsigned_size(PyObject* list) { return PyList_Size(list); }", "-Werror=sign-conversion"),
            ("long truncated(PyObject* x) { return PyFloat_AsDouble(x); }", "-Werror=float-conversion"),
            ("Py_ssize_t kept(PyObject* list) { return PyList_Size(list); }", None),
        ]
        folder = temporary_folder(self, "qv-windows-")
        for body, diagnostic in cases:
            with self.subTest(body=body):
                source = os.path.join(folder, "narrowing.cpp")
                with open(source, "w") as f:
                    f.write("#include <Python.h>\n#include <cstddef>\n" + body + "\n")
                command = list(words)
                command[command.index("-o") + 1] = os.path.join(folder, "narrowing.obj")
                command[command.index("-c") + 1] = source
                done = run(command, cwd=entry["directory"])
                if diagnostic is None:
                    self.assertEqual(done.returncode, 0, done.stderr)
                else:
                    self.assertNotEqual(done.returncode, 0, done.stderr)
                    self.assertIn("[%s]" % diagnostic, done.stderr)

    def test_a_faulty_module_is_reported_one_line_per_check(self):
        # A C++ DLL linked without -static (so it needs the compiler's
        # runtime DLLs), exporting a second name, and not named for 3.12.
        folder = temporary_folder(self, "qv-windows-")
        source = os.path.join(folder, "faulty.cpp")
        with open(source, "w") as f:
            f.write('#include <string>\n'
                    'extern "C" __declspec(dllexport) void* PyInit_faulty() {'
                    ' static std::string s("x"); return &s; }\n'
                    'extern "C" __declspec(dllexport) int extra() { return 1; }\n')
        target = os.path.join(folder, "faulty.pyd")
        built = run(["x86_64-w64-mingw32-g++-posix", "-shared", "-o", target, source])
        self.assertEqual(built.returncode, 0, built.stderr)
        checked = run([PYTHON, "-m", "tools.windows.check_pyd", "faulty", target], cwd=SOURCE_DIR)
        self.assertEqual(checked.returncode, 1, checked.stderr)
        lines = checked.stdout.splitlines()
        self.assertEqual(lines[0], "faulty: file name: faulty.pyd is not faulty.cp312-win_amd64.pyd")
        self.assertEqual(lines[1], "faulty: exports: PyInit_faulty, extra (2 in all), wanted only PyInit_faulty")
        self.assertTrue(lines[2].startswith("faulty: imports: python312.dll is not among "), lines[2])
        self.assertRegex(lines[3], r"^faulty: imports: .*libstdc\+\+-6\.dll.* \(not python312\.dll or a Windows system DLL\)$")
        self.assertEqual(len(lines), 4, checked.stdout)

    def load(self, folder, file_name, module):
        env = dict(os.environ, WINEPREFIX=os.path.join(LOAD_DIR, "wine-prefix"), WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree,mshtml=")
        done = run(["wine", "load_check.exe", file_name, module], cwd=folder, env=env)
        return done.returncode, done.stdout.replace("\r", "").strip()

    def test_the_load_check_finds_a_missing_dll_and_a_wrong_definition(self):
        if "(load " in self.done.stdout:
            self.skipTest("the cross build left out its load check: " + self.done.stdout.strip().splitlines()[-1])
        folder = temporary_folder(self, "qv-windows-")
        # The loader's own folder is searched for DLLs too: it has none.
        shutil.copy(os.path.join(LOAD_DIR, "load_check.exe"), folder)
        # Without python312.dll, Windows refuses to load the module.
        name = "Quorvex.cp312-win_amd64.pyd"
        shutil.copy(os.path.join(BUILD, "python", name), folder)
        self.assertEqual(self.load(folder, name, "Quorvex"),
                         (1, "load: LoadLibraryExW failed with error 126"))

        # A PyInit_* whose definition carries another name.
        source = os.path.join(folder, "other.c")
        with open(source, "w") as f:
            f.write("#include <Python.h>\n"
                    "static PyModuleDef_Slot slots[] = {{0, NULL}};\n"
                    "static PyModuleDef def = {PyModuleDef_HEAD_INIT, \"different\", NULL, 0, NULL, slots,"
                    " NULL, NULL, NULL};\n"
                    "PyMODINIT_FUNC PyInit_other(void) { return PyModuleDef_Init(&def); }\n")
        built = run(["x86_64-w64-mingw32-gcc", "-shared", "-I", os.path.join(STAGE, "include"), "-o",
                     os.path.join(folder, "other.pyd"), source, os.path.join(STAGE, "libpython312.a")])
        self.assertEqual(built.returncode, 0, built.stderr)
        shutil.copy(os.path.join(LOAD_DIR, "python312.dll"), folder)
        self.assertEqual(self.load(folder, "other.pyd", "other"),
                         (1, 'load: PyInit_other returned the definition of "different"'))
        self.assertEqual(self.load(folder, "other.pyd", "absent"), (1, "load: no PyInit_absent in the module"))
        self.assertEqual(self.load(folder, name, "Quorvex"), (0, "ok"))


class Refusals(unittest.TestCase):
    def test_bad_flags_are_refused_in_one_line(self):
        cases = [
            ([], "BUILD_DIR takes"),
            (["--jobs", "0", "somewhere"], "--jobs takes a whole number from 1 to 64, not '0'"),
            (["--python", "/nonexistent/python3.12", "somewhere"], "--python takes the path of a runnable CPython 3.12"),
            (["--frobnicate", "somewhere"], "unknown flag --frobnicate"),
            (["one", "two"], "BUILD_DIR takes one folder"),
        ]
        for args, fragment in cases:
            with self.subTest(args=args):
                done = run(["bash", SCRIPT] + args)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, "")
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                self.assertIn(fragment, done.stderr)


if __name__ == "__main__":
    unittest.main()
