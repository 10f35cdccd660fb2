"""What the libFuzzer harnesses do with one input.

settings   the input is the whole content of a settings file: read it with
           read_data_from_file, and hand what it gives to process_data.
installer  the input is split into a file's content, a text and an anchor
           (or start markers), and one of the installer's five file
           operations runs on a file that holds that content.

one_input returns normally for every outcome that the operations may have
(a value, an ordinary error, a printed report) and raises Finding for one
that they may not: a SystemError, an insertion that raised, a failed call
that changed its file anyway, a stray file left beside it.
"""
import io
import operator
import os
import sys
import tempfile

ROOT = None
FILE = None
LONG_FILE = None  # no temporary file fits beside it: rewritten in place
SEP = b"\xfe\xff"


class Finding(Exception):
    pass


def _system_error_in(e):
    seen = set()
    while e is not None and id(e) not in seen:
        seen.add(id(e))
        if isinstance(e, SystemError):
            return True
        e = e.__cause__ or e.__context__
    return False


def _call(fn, *args):
    """(result, error) of an ordinary call; a finding for anything else."""
    try:
        return operator.call(fn, *args), None
    except Exception as e:
        if _system_error_in(e):
            raise Finding("%s gave %r" % (fn.__name__, e)) from e
        e.__traceback__ = None
        return None, e


def setup(target):
    global ROOT, FILE, Quorvex, installer, one_input
    ROOT = tempfile.mkdtemp(prefix="qv-libfuzzer-")
    os.chdir(ROOT)
    FILE = os.path.join(ROOT, "subject")
    global LONG_FILE
    LONG_FILE = os.path.join(ROOT, "s" * 250)
    import Quorvex as q
    Quorvex = q
    if target == "installer":
        sys._MEIPASS = os.path.join(ROOT, "no-pages")  # the install at import finds no files
        out, sys.stdout = sys.stdout, io.StringIO()
        try:
            import Add_strategy_Quorvex
        finally:
            sys.stdout = out
        installer = Add_strategy_Quorvex
        one_input = installer_input
    else:
        one_input = settings_input


def settings_input(data):
    with open(FILE, "wb") as f:
        f.write(data)
    value, error = _call(Quorvex.read_data_from_file, FILE)
    if error is None:
        _call(Quorvex.process_data, value)


OPS = ["add_code_after_line", "add_code_after_two_lines", "add_code_after_three_lines",
       "delete_blocks_from_html_file", "delete_blocks_from_js_file"]


def _text(b):
    return b.decode("utf-8", "surrogateescape")


def installer_input(data):
    if not data:
        return
    head, rest = data[0], data[1:]
    name = OPS[head % len(OPS)]
    parts = rest.split(SEP, 2) + [b"", b""]
    content, second, third = parts[0], parts[1], parts[2]
    present = not head & 0x80
    target = LONG_FILE if head & 0x40 else FILE
    if present:
        with open(target, "wb") as f:
            f.write(content)
    elif os.path.exists(target):
        os.unlink(target)
    fn = getattr(installer, name)
    if name.startswith("add_code"):
        args = (target, _text(second), _text(third))
    else:
        markers = [_text(m) for m in second.split(b"|")] if second else []
        args = (target, markers)

    out, sys.stdout = sys.stdout, io.StringIO()
    try:
        _, error = _call(fn, *args)
        printed = sys.stdout.getvalue()
    finally:
        sys.stdout = out
    if name.startswith("add_code") and error is not None:
        raise Finding("%s raised %r" % (name, error))
    failed = error is not None or "An error occurred" in printed or "not found in file" in printed
    if failed and present:
        with open(target, "rb") as f:
            now = f.read()
        if now != content:
            raise Finding("%s failed (%r / %r) yet changed the file" % (name, error, printed))
    if not present and os.path.exists(target):
        raise Finding("%s created a file that was not there" % name)
    stray = [n for n in os.listdir(ROOT) if n not in ("subject", os.path.basename(LONG_FILE))]
    if stray:
        raise Finding("%s left %r" % (name, stray))
