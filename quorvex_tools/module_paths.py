"""Where the engine finds what it imports by name: the host stand-ins
(`Rulvanta`, `Percentages`, `Live_Graph`, in `host/`) and the built modules
(`Quorvex`, `_quorvex_sizing`). Nothing here runs at import; a command calls
`use` once it knows its module folder."""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HOST_DIR = os.path.join(ROOT, "host")
BUILD_DIR = os.path.join(ROOT, "build")
BUILT_MODULES = os.path.join(BUILD_DIR, "python")    # where the build puts the modules
BUILT_MODULES_TEXT = os.path.relpath(BUILT_MODULES, ROOT).replace(os.sep, "/")  # as the helps name it


# Names another folder of the built modules for every command (the tests'
# build, a sanitizer build).
MODULE_DIR_VARIABLE = "QV_MODULE_DIR"
# The default of every command's --module-dir, as the helps name it.
MODULE_DIR_DEFAULT_TEXT = "$%s when set, else %s" % (MODULE_DIR_VARIABLE, BUILT_MODULES_TEXT)


def default_module_dir():
    """The built modules' folder, read when it is needed: QV_MODULE_DIR when
    set, else BUILT_MODULES."""
    return os.environ.get(MODULE_DIR_VARIABLE) or BUILT_MODULES


def add_module_dir_flag(parser, what="the built Quorvex module"):
    """Every command's --module-dir, whose default default_module_dir() gives."""
    parser.add_argument("--module-dir", default=None, metavar="DIR",
                        help="folder of %s (default %s)" % (what, MODULE_DIR_DEFAULT_TEXT))


def module_dir_of(args):
    """The folder --module-dir names, else the default, read now."""
    return args.module_dir if args.module_dir is not None else default_module_dir()


# The interpreter the modules are built for, and the project's launcher of it.
ENGINE_PYTHON = (3, 12)
LAUNCHER = "tools/python"


class WrongInterpreter(ImportError):
    """The built modules can't be loaded by this interpreter at all."""


def check_interpreter():
    if sys.version_info[:2] != ENGINE_PYTHON:
        raise WrongInterpreter(
            "the engine is built for CPython %d.%d and this is Python %d.%d (%s): run the command with %s, "
            "the project's interpreter" % (ENGINE_PYTHON + sys.version_info[:2] + (sys.executable, LAUNCHER)))


# What every command says when the modules it needs are not there.
NOT_BUILT_HINT = "build first: tools/setup.sh build"


def load_problem(error, what="the engine"):
    """The line that says why `what` could not be loaded: a wrong
    interpreter names the right one; otherwise the error and how to build."""
    if isinstance(error, WrongInterpreter):
        return str(error)
    return "cannot load %s (%s); %s" % (what, error, NOT_BUILT_HINT)


def use(module_dir, host_dir=HOST_DIR):
    """Puts `host_dir` and then `module_dir` first on sys.path (each once),
    so that the engine's imports by name find them; WrongInterpreter when
    this interpreter is not the one the modules are built for."""
    check_interpreter()
    for path in (module_dir, host_dir):
        while path in sys.path:
            sys.path.remove(path)
    sys.path.insert(0, module_dir)
    sys.path.insert(0, host_dir)

