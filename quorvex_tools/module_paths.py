"""Where the engine finds what it imports by name: the host stand-ins
(`Rulvanta`, `Percentages`, `Live_Graph`, in `host/`) and the built modules
(`Quorvex`, `_quorvex_sizing`). Nothing here runs at import; a command calls
`use` once it knows its module folder."""
import importlib.util
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HOST_DIR = os.path.join(ROOT, "host")
BUILD_DIR = os.path.join(ROOT, "build")


def default_module_dir():
    """The built modules' folder: QV_MODULE_DIR when set, else build/python."""
    return os.environ.get("QV_MODULE_DIR") or os.path.join(BUILD_DIR, "python")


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


def host_module(name):
    """The host stand-in `name` as the engine will import it: the module of
    that name already imported, else the one in host/, loaded and registered
    under its own name (so that a later `import name` finds this very
    module) without a change of sys.path."""
    if name in sys.modules:
        return sys.modules[name]
    spec = importlib.util.spec_from_file_location(name, os.path.join(HOST_DIR, name + ".py"))
    module = importlib.util.module_from_spec(spec)
    sys.modules[name] = module
    try:
        spec.loader.exec_module(module)
    except BaseException:
        del sys.modules[name]
        raise
    return module
