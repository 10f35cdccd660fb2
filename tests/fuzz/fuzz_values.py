"""Random argument values for the call fuzzer: ordinary values of every kind,
boundary numbers, odd texts, nested and self-referential containers,
subclasses of the built-in types, and objects whose dunder methods raise or
pull the rug out from under the caller (clearing the list that holds them).

Every generator takes a random.Random, so a case is reproduced from its seed.
Stdlib only.
"""
import decimal
import fractions
import math
import os


class FuzzError(Exception):
    """What the hostile objects raise."""


# ------------------------------------------------------------------ numbers
BOUNDARY_INTS = [
    0, 1, -1, 2, 3, 5, 6, 7, 12, 13, 24, 25, 36, 37, -36, 100, 255, 256,
    2 ** 15 - 1, 2 ** 31 - 1, 2 ** 31, -2 ** 31, -2 ** 31 - 1, 2 ** 32, 2 ** 32 - 1,
    2 ** 62, 2 ** 63 - 1, 2 ** 63, -2 ** 63, -2 ** 63 - 1, 2 ** 64, 2 ** 64 - 1, -2 ** 64,
    10 ** 20, 10 ** 100, -10 ** 100, 2 ** 1000, -(2 ** 4000),
]
SPECIAL_FLOATS = [
    0.0, -0.0, 0.5, 1.0, -1.0, 2.675, 0.125, 0.005, 0.015, 12.5, 36.0, 36.5, 1e-9,
    5e-324, -5e-324, 1e308, -1e308, 1.7976931348623157e308, float("inf"), float("-inf"),
    float("nan"), -float("nan"), 2.0 ** 53, 2.0 ** 63, 2.0 ** 64, 9.2233720368547758e18,
]


class FuzzInt(int):
    pass


class FuzzFloat(float):
    pass


class FuzzStr(str):
    pass


class FuzzList(list):
    pass


class FuzzDict(dict):
    pass


class FuzzTuple(tuple):
    pass


class EqRaisingInt(int):
    def __eq__(self, other):
        raise FuzzError("int __eq__")

    __hash__ = int.__hash__


class CompareRaisingFloat(float):
    def __lt__(self, other):
        raise FuzzError("float __lt__")

    def __le__(self, other):
        raise FuzzError("float __le__")

    def __ge__(self, other):
        raise FuzzError("float __ge__")

    def __gt__(self, other):
        raise FuzzError("float __gt__")


class RoundRaisingFloat(float):
    def __round__(self, ndigits=None):
        raise FuzzError("float __round__")


class RoundOddFloat(float):
    """round() gives something that is not a number at all."""

    def __round__(self, ndigits=None):
        return "rounded"


class EqRaisingStr(str):
    def __eq__(self, other):
        raise FuzzError("str __eq__")

    __hash__ = str.__hash__


class HashRaisingStr(str):
    def __hash__(self):
        raise FuzzError("str __hash__")

    __eq__ = str.__eq__


class GetitemRaisingList(list):
    def __getitem__(self, i):
        raise FuzzError("list __getitem__")


class SetitemRaisingList(list):
    def __setitem__(self, i, v):
        raise FuzzError("list __setitem__")


class AppendRaisingList(list):
    def append(self, v):
        raise FuzzError("list append")


class IterRaisingList(list):
    def __iter__(self):
        raise FuzzError("list __iter__")


class ContainsRaisingList(list):
    def __contains__(self, v):
        raise FuzzError("list __contains__")


class LenLyingList(list):
    def __len__(self):
        return 10 ** 6


class GetRaisingDict(dict):
    def get(self, *a):
        raise FuzzError("dict get")


class ItemsLyingDict(dict):
    def items(self):
        return [(1,), (2, 3, 4), "ab", None]


class Hostile:
    """An object whose every protocol raises."""

    def __init__(self, what="all"):
        self.what = what

    def _raise(self, *a, **k):
        raise FuzzError("hostile %s" % self.what)

    __eq__ = __ne__ = __lt__ = __le__ = __gt__ = __ge__ = _raise
    __index__ = __int__ = __float__ = __bool__ = __len__ = __iter__ = _raise
    __getitem__ = __setitem__ = __contains__ = __hash__ = __round__ = _raise
    __add__ = __radd__ = __sub__ = __rsub__ = __mul__ = __rmul__ = _raise
    __truediv__ = __rtruediv__ = __neg__ = __mod__ = __rmod__ = __floordiv__ = _raise
    __str__ = __format__ = __fspath__ = __call__ = _raise

    def __repr__(self):
        return "<Hostile>"


class AttrRaising:
    def __getattribute__(self, name):
        raise FuzzError("getattr %s" % name)

    def __repr__(self):
        return "<AttrRaising>"


class BoolRaising:
    def __bool__(self):
        raise FuzzError("bool")


class OddEq:
    """== answers with an object whose truth raises."""

    def __eq__(self, other):
        return BoolRaising()

    __ne__ = __lt__ = __le__ = __gt__ = __ge__ = __eq__
    __hash__ = object.__hash__


class NotImplementedEq:
    def __eq__(self, other):
        return NotImplemented

    __ne__ = __lt__ = __le__ = __gt__ = __ge__ = __eq__
    __hash__ = object.__hash__


class IndexRaising:
    def __index__(self):
        raise FuzzError("index")

    def __int__(self):
        raise FuzzError("int")


class IndexHuge:
    def __index__(self):
        return 2 ** 80


class LenRaising:
    def __len__(self):
        raise FuzzError("len")

    def __getitem__(self, i):
        raise FuzzError("getitem")


class LenNegative:
    def __len__(self):
        return -1


class LenHuge:
    def __len__(self):
        return 2 ** 70


class IterRaising:
    def __iter__(self):
        raise FuzzError("iter")


class IterBreaksMidway:
    def __init__(self, n):
        self.n = n

    def __iter__(self):
        for i in range(self.n):
            yield i
        raise FuzzError("iteration broke")


class ArithOdd:
    """Arithmetic answers with texts and lists instead of numbers."""

    def __add__(self, o):
        return "text"

    __radd__ = __add__

    def __sub__(self, o):
        return [1]

    __rsub__ = __sub__

    def __mul__(self, o):
        return None

    __rmul__ = __mul__

    def __truediv__(self, o):
        return {}

    __rtruediv__ = __truediv__

    def __neg__(self):
        return self

    def __round__(self, n=None):
        return self

    def __lt__(self, o):
        return True

    __le__ = __gt__ = __ge__ = __lt__

    def __eq__(self, o):
        return False

    __hash__ = object.__hash__


class Mutator:
    """On comparison, truth, index or hashing, empties the container it was
    placed in (and the one given as `also`) and drops what they held, so that
    a caller holding borrowed pointers into them reads freed memory."""

    def __init__(self, target=None, also=None):
        self.target = target
        self.also = also

    def _strike(self):
        for box in (self.target, self.also):
            if box is None:
                continue
            try:
                if isinstance(box, dict):
                    box.clear()
                    box[object()] = [object()]
                elif isinstance(box, list):
                    box.clear()
                    box.extend([object(), "x" * 50, [object()]])
            except Exception:
                pass
        self.target = self.also = None

    def __eq__(self, other):
        self._strike()
        return False

    def __ne__(self, other):
        self._strike()
        return True

    def __lt__(self, other):
        self._strike()
        return False

    __le__ = __gt__ = __ge__ = __lt__

    def __bool__(self):
        self._strike()
        return True

    def __index__(self):
        self._strike()
        return 1

    def __int__(self):
        self._strike()
        return 1

    def __hash__(self):
        self._strike()
        return 1

    def __round__(self, n=None):
        self._strike()
        return 1

    def __repr__(self):
        return "<Mutator>"


class PathLike:
    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path

    def __repr__(self):
        return "PathLike(%r)" % (self.path,)


HOSTILE_FACTORIES = [
    lambda r: Hostile(),
    lambda r: AttrRaising(),
    lambda r: BoolRaising(),
    lambda r: OddEq(),
    lambda r: NotImplementedEq(),
    lambda r: IndexRaising(),
    lambda r: IndexHuge(),
    lambda r: LenRaising(),
    lambda r: LenNegative(),
    lambda r: LenHuge(),
    lambda r: IterRaising(),
    lambda r: IterBreaksMidway(r.randint(0, 8)),
    lambda r: ArithOdd(),
    lambda r: EqRaisingInt(r.choice(BOUNDARY_INTS[:16])),
    lambda r: CompareRaisingFloat(r.choice(SPECIAL_FLOATS)),
    lambda r: RoundRaisingFloat(r.choice(SPECIAL_FLOATS)),
    lambda r: RoundOddFloat(r.choice(SPECIAL_FLOATS)),
    lambda r: EqRaisingStr(r.choice(TEXTS)),
    lambda r: HashRaisingStr(r.choice(TEXTS)),
    lambda r: decimal.Decimal("sNaN"),
    lambda r: decimal.Decimal("NaN"),
]

TEXTS = [
    "", " ", "  ", "DC", "dc", "Sections", "Stake_us", "stake_us", "Fibonacci", "fibonacci",
    "Scaled Progression A", "Scaled Progression B", "Scaled Progression C", "Scaled Progression D",
    "First Dozen", "Second Dozen", "Third Dozen", "First Column", "Second Column", "Third Column",
    "Section A", "Section B", "Section C", "Section D", "12", " 8 ", "0", "-3", "abc", "1e3", "12.7",
    "\x00", "a\x00b", "\ud800", "\udfff", "x\udcffy", "\U0001f3b2", "é", "\n", "\r\n", "\t",
    "x" * 1000, "Quorvex", "Quorvex_prog", "wait", "Quorvex_type", "<div", "</div>", "{", "}",
]


def boundary_int(r):
    if r.random() < 0.7:
        return r.choice(BOUNDARY_INTS)
    return r.randint(-50, 50)


def special_float(r):
    if r.random() < 0.6:
        return r.choice(SPECIAL_FLOATS)
    return r.uniform(-1e3, 1e3)


def odd_text(r):
    if r.random() < 0.75:
        return r.choice(TEXTS)
    n = r.randint(0, 12)
    pool = "abcAB 01\x00\n\r\t{}<>/\"'\\\ud800\udc00é\u2028\U0001f3b2"
    return "".join(r.choice(pool) for _ in range(n))


def scalar(r):
    k = r.randrange(14)
    if k == 0:
        return boundary_int(r)
    if k == 1:
        return special_float(r)
    if k == 2:
        return odd_text(r)
    if k == 3:
        return r.choice([None, True, False, Ellipsis, NotImplemented])
    if k == 4:
        return r.choice([b"", b"12", b"\x00\xff", bytearray(b"ab"), memoryview(b"x")])
    if k == 5:
        return r.choice([complex(1, 0), complex(float("nan"), 1), 1j])
    if k == 6:
        return r.choice([fractions.Fraction(26, 1), fractions.Fraction(1, 3), decimal.Decimal("2.675"),
                         decimal.Decimal("Infinity"), decimal.Decimal("-0")])
    if k == 7:
        return FuzzInt(boundary_int(r))
    if k == 8:
        return FuzzFloat(special_float(r))
    if k == 9:
        return FuzzStr(odd_text(r))
    if k == 10:
        return r.choice(HOSTILE_FACTORIES)(r)
    if k == 11:
        return r.choice([object(), object, int, len, print, range(3), slice(1, 2), type(None)])
    if k == 12:
        return r.randint(0, 36)
    return r.choice([math.pi, -7, 3, 1, 0])


def container(r, depth):
    k = r.randrange(12)
    n = r.choice([0, 0, 1, 2, 3, 5, 6, 6, 7, 12, 40])
    items = [value(r, depth + 1) for _ in range(n)]
    if k == 0:
        return items
    if k == 1:
        return tuple(items)
    if k == 2:
        d = {}
        for it in items:
            try:
                d[it] = value(r, depth + 1)
            except Exception:
                d[repr(type(it))] = it
        return d
    if k == 3:
        lst = items
        lst.append(lst)  # contains itself
        return lst
    if k == 4:
        d = {"self": None}
        d["self"] = d
        d[1] = [d]
        return d
    if k == 5:
        lst = items + [None]
        lst.insert(r.randint(0, len(lst)), Mutator(lst))
        return lst
    if k == 6:
        cls = r.choice([FuzzList, GetitemRaisingList, SetitemRaisingList, AppendRaisingList, IterRaisingList,
                        ContainsRaisingList, LenLyingList])
        return cls(items)
    if k == 7:
        return FuzzTuple(items)
    if k == 8:
        try:
            return set(x for x in items if _hashable(x))
        except Exception:
            return set()
    if k == 9:
        return odd_keys_dict(r)
    if k == 10:
        return [[[[[[r.randint(0, 36)]]]]]] * r.randint(1, 3)
    return [r.randint(0, 36) for _ in range(r.choice([0, 1, 3, 6, 37, 200]))]


def _hashable(x):
    try:
        hash(x)
        return True
    except Exception:
        return False


def odd_keys_dict(r):
    d = {}
    keys = [None, 1, 1.0, -0.0, float("nan"), (1, 2), "", "\ud800", b"wait", True, frozenset([1]),
            "Quorvex_prog", "wait", "Quorvex_type", FuzzStr("wait"), object()]
    for _ in range(r.randint(0, 8)):
        try:
            d[r.choice(keys)] = scalar(r)
        except Exception:
            pass
    cls = r.choice([dict, dict, FuzzDict, GetRaisingDict, ItemsLyingDict])
    return cls(d)


def value(r, depth=0):
    """Any value at all."""
    if depth >= 3 or r.random() < 0.65:
        return scalar(r)
    return container(r, depth)


# -------------------------------------------------- plausible per parameter
OPTIONS = ["Fibonacci", "Scaled Progression A", "Scaled Progression B", "Scaled Progression C"]
LABELS = ["Section A", "Section B", "Section C"]


def _results(r, n=None):
    if n is None:
        n = r.choice([0, 1, 2, 3, 5, 8, 12, 20])
    return [r.randint(0, 36) if r.random() < 0.95 else r.choice([37, -1, 0.0, 5.5]) for _ in range(n)]


def _six(r, lo, hi):
    return [r.randint(lo, hi) for _ in range(6)]


def _money(r):
    k = r.randrange(6)
    if k == 0:
        return r.randint(1, 1000)
    if k == 1:
        return round(r.uniform(0.1, 1000), r.choice([0, 1, 2, 3]))
    if k == 2:
        return r.choice([0, 0.0, 2.675, 0.125, 100, 1000, 10, 5, 1, 0.1, 0.5])
    if k == 3:
        return r.choice([-5, -0.01, 1e-9, 1e12])
    if k == 4:
        return r.randint(1, 20)
    return r.uniform(0, 200)


def _number(r):
    if r.random() < 0.5:
        return r.choice([0, 0.0, False])
    prog = r.choice(OPTIONS + ["Other"])
    scan = r.choice([1, 2, 2, 3, 3, 4, 6, 0, -1])
    kind = r.choice(["DC", "DC", "Sections", "dc"])
    entries = [prog, scan, kind]
    if r.random() < 0.1:
        return entries[:2]
    return r.choice([entries, entries, tuple(entries)])


PLAUSIBLE = {
    "casino": lambda r: r.choice(["Stake_us", "Other", "Casino", "Stake_us", "Brisklot"]),
    "table": lambda r: r.choice(["T1", 7, None, "table"]),
    "currency": lambda r: r.choice(["USD", "EUR", "$", 1]),
    "balance": _money,
    "initial_balance": _money,
    "version": lambda r: r.choice([1, 2, "v2", None]),
    "scan_times": lambda r: r.choice([1, 1, 2, 3, 3, 4, 6, 8, 0, -1]),
    "just_start": lambda r: r.choice([True, False, True, 1, 0]),
    "numbers": lambda r: _results(r),
    "steps": lambda r: r.choice([[0] * 6, _six(r, 0, 3), _six(r, 0, 11), [0, 1, 0, 0, 1, 0]]),
    "scales": lambda r: r.choice([[1] * 6, _six(r, 1, 2), _six(r, 1, 5)]),
    "first_steps": lambda r: r.choice([True, False]),
    "prog_option": lambda r: r.choice(OPTIONS + ["", "Other"]),
    "step": lambda r: r.choice([0, 1, 1, 2, 3, 5, 7, 10, 11, -1]),
    "scale": lambda r: r.choice([1, 1, 2, 3, 4, 5]),
    "section": lambda r: r.choice(LABELS + ["", "Section D"]),
    "result": lambda r: r.choice([r.randint(0, 36), r.randint(0, 36), 37, -1]),
    "results": lambda r: _results(r),
    "n": lambda r: r.choice([0, 1, 2, 3, 5, 10, -2]),
    "indexes": lambda r: sorted(r.sample(range(1, 7), r.randint(0, 6))),
    "index": lambda r: r.choice([1, 2, 3, 0, 4]),
    "base_unit": lambda r: r.choice([0.1, 0.5, 1, 2, 5, 1, 0.2, 10]),
    "goal": _money,
    "max_loss": _money,
    "number": _number,
    "to_addr": lambda r: r.choice(["user@example.com", "", "x"]),
    "liveStats": lambda r: r.choice([True, False]),
    "data": lambda r: r.choice([
        {"Quorvex_prog": r.choice(OPTIONS), "wait": r.choice(["12", 3, "", " ", False, None, "abc"]),
         "Quorvex_type": r.choice(["DC", "Sections"])},
        {}, odd_keys_dict(r), [], "text", 3]),
}


def for_param(r, name, p_plausible=0.65):
    gen = PLAUSIBLE.get(name)
    if gen is not None and r.random() < p_plausible:
        return gen(r)
    return value(r)


def random_bytes(r, n):
    return bytes(r.getrandbits(8) for _ in range(n))


def random_file_text(r, anchors=()):
    """Lines of a page or script file: anchors, markers, odd line ends,
    invalid UTF-8 and control bytes, as raw bytes."""
    pieces = []
    for _ in range(r.randint(0, 14)):
        k = r.randrange(8)
        if k == 0 and anchors:
            pieces.append(r.choice(anchors).encode("utf-8", "surrogatepass"))
        elif k == 1:
            pieces.append(r.choice([b"<div>", b"</div>", b"<div class='x'>", b"{", b"}", b"{ }", b"} else {"]))
        elif k == 2:
            pieces.append(random_bytes(r, r.randint(0, 6)))
        elif k == 3:
            pieces.append(b"\xef\xbb\xbf")
        else:
            pieces.append(r.choice([b"plain line", b"    indented", b"", b"\x00", "é".encode(), b"\xff\xfe"]))
        pieces.append(r.choice([b"\n", b"\n", b"\r\n", b"\r", b""]))
    return b"".join(pieces)


def describe(obj, limit=160):
    """A repr that never fails and never runs away."""
    try:
        import reprlib
        rl = reprlib.Repr()
        rl.maxstring = 60
        rl.maxother = 60
        rl.maxlist = 8
        rl.maxdict = 6
        text = rl.repr(obj)
    except BaseException:
        text = "<%s>" % type(obj).__name__
    if len(text) > limit:
        text = text[:limit] + "..."
    return text


def path_inside(root, path):
    """True when `path` (a str, bytes or path-like) names a place inside
    `root` once resolved; anything else (an fd number included) is False."""
    try:
        p = os.fsdecode(os.fspath(path))
    except Exception:
        return False
    if "\x00" in p:
        return True  # refused by the OS call itself, touches nothing
    full = os.path.realpath(p)  # relative to the working folder, which is inside root
    root = os.path.realpath(root)
    return full == root or full.startswith(root + os.sep)
