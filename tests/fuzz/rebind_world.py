"""What the name-rebinding fuzzer and its reproductions run in: both modules
loaded against the tests' scripted host (tests/fakes/), a temporary folder
with the settings file and copies of the sample page, one valid call of
every operation, the objects the modules can reach, and the wrong-shaped
objects a looked-up name is rebound to.

A reproduction script imports this module, makes a World, rebinds one name
and makes one call: the very text the fuzzer ran.
"""
import atexit
import builtins
import contextlib
import importlib
import io
import json
import operator
import os
import shutil
import sys
import tempfile
import types

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
FAKES = os.path.join(REPO, "tests", "fakes")
SAMPLE_PAGE = os.path.join(REPO, "host", "page")
PAGE_FILES = ("index.html", "scripts.js")
SETTINGS = {"Quorvex_type": "DC", "Quorvex_prog": "Fibonacci", "wait": "3"}
ENGINE, INSTALLER = "Quorvex", "Add_strategy_Quorvex"
# The install at import, called as an operation.
INSTALL = "install at import"
# Host calls (and sleeps) one case may make: a rebound name can make a scan
# or a wait go on for ever, which is Python's behaviour, not a fault.
HOST_BUDGET = 20000


class HostBudgetExceeded(BaseException):
    """The scripted host's budget of calls is used up. Not an Exception: the
    engine's waits take an ordinary error as "not yet" and wait on."""


class Fault(Exception):
    """What the fuzzer's objects and callables raise."""


# ---------------------------------------------------------------- valid calls
# One call of each operation with valid arguments, as source text (the same
# text goes into a reproduction). `w` is the World.
_DC_SCAN = '"Casino", "T1", "USD", 95.5, 100, "v1", 3, True, [], [0] * 6, [1] * 6, True'
_SECTION_SCAN = '"Casino", "T1", "USD", 95.5, 100, "v1", 3, True, []'
VALID_CALLS = {
    "read_data_from_file": "Quorvex.read_data_from_file(w.settings_file)",
    "process_data": "Quorvex.process_data(dict(rebind_world.SETTINGS))",
    "get_section": "Quorvex.get_section(17)",
    "get_dozen": "Quorvex.get_dozen(17)",
    "get_column": "Quorvex.get_column(17)",
    "get_missing_dozens": "Quorvex.get_missing_dozens([1, 14, 2, 5], 4)",
    "get_missing_columns": "Quorvex.get_missing_columns([1, 4, 7, 10], 4)",
    "scan_n_numbers_DC": "Quorvex.scan_n_numbers_DC(%s)" % _DC_SCAN,
    "scan_n_sections": "Quorvex.scan_n_sections(%s)" % _SECTION_SCAN,
    "bet_amount_per_dozens": 'Quorvex.bet_amount_per_dozens("Fibonacci", [1, 0, 2, 0, 0, 0], [1] * 6)',
    "bet_amount_per_columns": 'Quorvex.bet_amount_per_columns("Scaled Progression A", [0, 0, 0, 1, 2, 0], [1] * 6)',
    "bet_amount_per_section": 'Quorvex.bet_amount_per_section("Scaled Progression B", 2, 1, "Section A")',
    "bet_amount_per_step": 'Quorvex.bet_amount_per_step("Fibonacci", [1, 0, 2, 0, 0, 0], [1] * 6)',
    "profit_brut": 'Quorvex.profit_brut(5, "Fibonacci", [1, 0, 2, 0, 0, 0], [1] * 6, [1, 3])',
    "profit_brut_S": 'Quorvex.profit_brut_S(17, "Scaled Progression C", 2, 1, 1)',
    "Quorvex_Strategy": 'Quorvex.Quorvex_Strategy("Casino", "T1", "USD", 1, 100, 6, 6, 0, "player@example.org", '
                        '"v1", True)',
    "Quorvex_Simulator": "Quorvex.Quorvex_Simulator(1, 100, 10, 50)",
    "Quorvex_Percentage": "Quorvex.Quorvex_Percentage(1, 20, 2, 5)",
    "Quorvex_Optimal_Base_Unit": 'Quorvex.Quorvex_Optimal_Base_Unit("Casino", "T1", "USD", 20, 2, 5)',
    "add_code_after_line": "Add_strategy_Quorvex.add_code_after_line(w.page, Add_strategy_Quorvex.code1, "
                           "installer_support.VESTREL_ANCHOR)",
    "add_code_after_two_lines": "Add_strategy_Quorvex.add_code_after_two_lines(w.page, Add_strategy_Quorvex.code2, "
                                "installer_support.ZORNIK_ANCHOR)",
    "add_code_after_three_lines": "Add_strategy_Quorvex.add_code_after_three_lines(w.script, "
                                  "Add_strategy_Quorvex.code4, installer_support.ZORNIK_CLEAR_ANCHOR)",
    "delete_blocks_from_html_file": "Add_strategy_Quorvex.delete_blocks_from_html_file(w.installed_page, "
                                    "['<div id=\"Quorvex_type_container\"'])",
    "delete_blocks_from_js_file": "Add_strategy_Quorvex.delete_blocks_from_js_file(w.installed_script, "
                                  "['function toggleQuorvexOptions'])",
    INSTALL: "w.install()",
}


def call_text(operation):
    """The valid call of `operation` through operator.call, which reports a
    result returned with an error set as SystemError every time."""
    text = VALID_CALLS[operation]
    if operation == INSTALL:
        return text
    head, _, rest = text.partition("(")
    return "operator.call(%s, %s" % (head, rest) if rest != ")" else "operator.call(%s)" % head


class World:
    """The process-wide set-up: the scripted host first on the path, both
    modules loaded (the install at import edits copies of the sample page),
    the engine's clock, screen and date the host's stand-ins, and a folder
    of fresh files for each case (`fresh`)."""

    def __init__(self, module_dir, root=None, installer=True):
        self.module_dir = os.path.abspath(module_dir)
        for path in (REPO, FAKES, self.module_dir):
            if path in sys.path:
                sys.path.remove(path)
            sys.path.insert(0, path)
        if root is None:
            root = tempfile.mkdtemp(prefix="qv-rebind-")
            atexit.register(shutil.rmtree, root, True)  # by the process that made it; cases leave by os._exit
        self.root = os.path.realpath(root)
        # A path a rebound name turns into a bare name lands in the world's
        # folder, never in the folder the process was started from.
        os.chdir(self.root)
        import Rulvanta
        self.host = Rulvanta
        self._limit_host(Rulvanta)
        import Quorvex
        self.engine = Quorvex
        Quorvex.time = Rulvanta.Clock()
        Quorvex.screen = Rulvanta.Screen()
        Quorvex.datetime = Rulvanta.Today(__import__("datetime").datetime(2024, 3, 7, 21, 15, 42))
        self.installer = None
        self.fresh(os.path.join(self.root, "case"))
        if installer:
            self.load_installer()

    @staticmethod
    def _copy_sample(folder):
        os.makedirs(folder, exist_ok=True)
        for name in PAGE_FILES:
            shutil.copy(os.path.join(SAMPLE_PAGE, name), folder)

    @staticmethod
    def _limit_host(host):
        log = host.log

        def limited_log(name, args=(), kwargs=None):
            if len(host.calls) >= HOST_BUDGET:
                raise HostBudgetExceeded("the scripted host answered %d calls" % HOST_BUDGET)
            log(name, args, kwargs)

        host.log = limited_log

    def load_installer(self):
        """Imports the installer; its install at import finds no page (an
        empty folder) and only says so."""
        empty = os.path.join(self.folder, "no-page")
        os.makedirs(empty, exist_ok=True)
        sys._MEIPASS = empty
        try:
            with contextlib.redirect_stdout(io.StringIO()):
                self.installer = importlib.import_module(INSTALLER)
        finally:
            sys._MEIPASS = self.sample
        return self.installer

    def fresh(self, folder):
        """Files of one case in `folder`: the settings file, copies of the
        sample page, and of the page as the install left it."""
        os.makedirs(folder, exist_ok=True)
        self.folder = folder
        self.appdata = os.path.join(folder, "appdata")
        os.makedirs(os.path.join(self.appdata, "Brisklot_Roulette"), exist_ok=True)
        os.environ["APPDATA"] = self.appdata
        self.settings_file = os.path.join(self.appdata, "Brisklot_Roulette", "form_data.txt")
        with open(self.settings_file, "w") as f:
            json.dump(SETTINGS, f)
        self.sample = os.path.join(folder, "sample")
        self._copy_sample(self.sample)
        self.page = os.path.join(self.sample, "index.html")
        self.script = os.path.join(self.sample, "scripts.js")
        from tests.support import installer_support
        for name, text in zip(PAGE_FILES, installer_support.installed_sample()):
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)
        self.installed_page = os.path.join(folder, "index.html")
        self.installed_script = os.path.join(folder, "scripts.js")
        self.host.reset()
        sys._MEIPASS = self.sample

    def install(self):
        """The install at import, on the case's copies of the sample page:
        the first import of the installer in this process."""
        sys._MEIPASS = self.sample
        self.installer = importlib.import_module(INSTALLER)
        return self.installer

    def page_files(self):
        """Every page file of the case and what it holds."""
        found = {}
        for here, _, files in os.walk(self.folder):
            for name in files:
                if name.endswith((".html", ".js")):
                    with open(os.path.join(here, name), "rb") as f:
                        found[os.path.join(here, name)] = f.read()
        return found

    def reachable(self, roots):
        """[(source text, object)] of the objects a module can reach from
        `roots` ([(text, object)]): those, and the modules, Python classes
        and Python objects in their attributes, two steps deep."""
        found, seen = [], set()
        layer = list(roots)
        for depth in range(3):
            following = []
            for text, obj in layer:
                if id(obj) in seen or not _followable(obj, depth == 0):
                    continue
                seen.add(id(obj))
                found.append((text, obj))
                for key, value in list(_attributes(obj)):
                    following.append(("%s.%s" % (text, key), value))
            layer = following
        return found


def layout(module):
    """{key: (kind, module name)} of a module's namespace: kind "operation"
    (its own function), "module" (with the module's name) or "value"."""
    found = {}
    for key, value in vars(module).items():
        if isinstance(value, types.BuiltinFunctionType) and value.__module__ == module.__name__:
            found[key] = ("operation", None)
        elif isinstance(value, types.ModuleType):
            found[key] = ("module", value.__name__)
        else:
            found[key] = ("value", None)
    return found


def _followable(obj, root):
    if isinstance(obj, types.ModuleType):
        return obj is not builtins
    if isinstance(obj, type):
        return obj.__module__ != "builtins"
    if isinstance(obj, (types.FunctionType, types.BuiltinFunctionType, types.MethodType)):
        return False
    return hasattr(obj, "__dict__") and not isinstance(obj, (str, int, float, list, tuple, dict))


def _attributes(obj):
    try:
        items = vars(obj).items()
    except TypeError:
        return []
    return [(k, v) for k, v in items if isinstance(k, str) and k.isidentifier() and not k.startswith("__")]


# ------------------------------------------------------------ the shapes' parts
class Out:
    """A stand-in stdout that keeps what is written."""

    def __init__(self):
        self.text = []

    def write(self, text):
        self.text.append(text)
        return len(text)

    def flush(self):
        pass


class Raises:
    """An object whose one special method (str, repr, eq, hash, index, iter,
    len, bool, float, int, getattr, call) raises."""

    def __init__(self, what):
        object.__setattr__(self, "_what", what)

    def _fail(self, what):
        if object.__getattribute__(self, "_what") == what:
            raise Fault("%s of a fuzz object" % what)

    def __str__(self):
        self._fail("str")
        return "text"

    def __repr__(self):
        self._fail("repr")
        return "Raises(%r)" % object.__getattribute__(self, "_what")

    def __eq__(self, other):
        self._fail("eq")
        return False

    def __hash__(self):
        self._fail("hash")
        return 7

    def __index__(self):
        self._fail("index")
        return 3

    def __int__(self):
        self._fail("int")
        return 3

    def __float__(self):
        self._fail("float")
        return 3.0

    def __iter__(self):
        self._fail("iter")
        return iter((3, "x"))

    def __len__(self):
        self._fail("len")
        return 2

    def __bool__(self):
        self._fail("bool")
        return True

    def __getattr__(self, name):
        self._fail("getattr")
        raise AttributeError(name)

    def __call__(self, *args, **kwargs):
        self._fail("call")
        return None


class Rebinds:
    """An object whose special methods, each time one is used, replace
    sys.stdout and run `meddle` (which rebinds the fuzzed name), then answer
    as a plausible value would."""

    def __init__(self, meddle=None):
        self._meddle = meddle

    def _rebind(self):
        sys.stdout = Out()
        if self._meddle is not None:
            self._meddle()

    def __str__(self):
        self._rebind()
        return "x"

    __repr__ = __str__

    def __eq__(self, other):
        self._rebind()
        return False

    def __hash__(self):
        self._rebind()
        return 7

    def __index__(self):
        self._rebind()
        return 3

    def __int__(self):
        self._rebind()
        return 3

    def __float__(self):
        self._rebind()
        return 3.0

    def __iter__(self):
        self._rebind()
        return iter((3, "x"))

    def __len__(self):
        self._rebind()
        return 2

    def __bool__(self):
        self._rebind()
        return True

    def __call__(self, *args, **kwargs):
        self._rebind()
        return Rebinds(self._meddle)


class RebindingStr(str):
    """A text whose __str__ rebinds sys.stdout and the fuzzed name."""

    def __new__(cls, text, meddle=None):
        self = super().__new__(cls, text)
        self._meddle = meddle
        return self

    def __str__(self):
        sys.stdout = Out()
        if self._meddle is not None:
            self._meddle()
        return "x"


def raising(*args, **kwargs):
    raise Fault("a rebound callable raised")


def returning(value):
    """A callable that answers `value` whatever it is given."""
    def answer(*args, **kwargs):
        return value
    return answer


def derived(original, how):
    """A callable answering what `original` answers, changed: as a list, cut
    to its first item, with an item more, or as its text."""
    def answer(*args, **kwargs):
        result = original(*args, **kwargs)
        if how == "list":
            return list(result)
        if how == "first":
            return tuple(result)[:1]
        if how == "longer":
            return tuple(result) + (None,)
        return str(result)
    return answer


def fds_state():
    """Whether fds 0-2 are open, and their kind, mode and file."""
    state = []
    for fd in (0, 1, 2):
        try:
            st = os.fstat(fd)
        except OSError:
            state.append((fd, "closed"))
        else:
            state.append((fd, st.st_mode, st.st_dev, st.st_ino))
    return state


__all__ = ["World", "Out", "Raises", "Rebinds", "RebindingStr", "raising", "returning", "derived", "Fault", "fds_state",
           "operator", "builtins", "sys"]


# ------------------------------------------------------------ the probe's parts
TOUCHED = []


class Tripwire:
    """Stands in for a name while an operation's valid call runs: any use
    of it is recorded, then refused."""

    def _touch(self, *args, **kwargs):
        TOUCHED.append(True)
        raise Fault("tripwire touched")

    __str__ = __repr__ = __eq__ = __ne__ = __lt__ = __hash__ = __index__ = __int__ = __float__ = _touch
    __iter__ = __len__ = __bool__ = __call__ = __getitem__ = __contains__ = __enter__ = _touch
    __add__ = __radd__ = __mul__ = __format__ = __fspath__ = _touch

    def __getattr__(self, name):
        self._touch()


def put(holder, name, value):
    """Binds `name` in a namespace dict or as an attribute."""
    if isinstance(holder, dict):
        holder[name] = value
    else:
        setattr(holder, name, value)


def get(holder, name):
    return holder[name] if isinstance(holder, dict) else getattr(holder, name)


def remove(holder, name):
    if isinstance(holder, dict):
        del holder[name]
    else:
        delattr(holder, name)


__all__ += ["Tripwire", "put", "get", "remove"]
