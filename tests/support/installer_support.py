"""Shared pieces of the installer tests: the four texts as the install must
write them (their one copy in the tests) and the anchors they go after,
the sample page, and ways to load the installer without letting
its install touch a real page."""

import contextlib
import glob
import importlib
import io
import locale
import os
import shutil
import subprocess
import sys
import tempfile

from quorvex_tools import module_paths
from tests.support import strategy_tables as st
from tests.support.folders import temporary_folder

SOURCE_DIR = os.environ.get("QV_SOURCE_DIR", os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
MODULE_DIR = module_paths.default_module_dir()
PYTHON = os.environ.get("QV_PYTHON", sys.executable)
SAMPLE_DIR = os.path.join(SOURCE_DIR, "host", "page")


def _text(rows):
    # (blanks before, content, blanks after) per line; a line feed before
    # the first line and after every line.
    return "\n" + "".join(" " * before + content + " " * after + "\n" for before, content, after in rows)


CODE1 = _text([(44, '<option value="Quorvex">Quorvex</option>', 0)])

CODE2 = _text([
    (36, '<div id="Quorvex_type_container" class="hidden">', 0),
    (40, '<select id="Quorvex_type" name="Quorvex_type">', 0),
    (44, '<option value="" disabled selected>Select a type:</option>', 0),
    (44, '<option value="DC">Dozens & Columns</option>', 0),
    (44, '<option value="Sections">Wheel Sections</option>', 0),
    (40, '</select>', 0),
    (36, '</div>', 4),
    (36, '<div id="Quorvex_prog_container" class="hidden">', 0),
    (40, '<select id="Quorvex_prog" name="Quorvex_prog">', 0),
    (44, '<option value="" disabled selected>Select a progression:</option>', 0),
    *[(44, '<option value="%s">%s</option>' % (name, name), 0) for name in st.PROGRESSIONS],
    (40, '</select>', 8),
])

CODE3 = _text([(0, 'toggleQuorvexOptions();', 0)])

CODE4 = _text([
    (0, 'function toggleQuorvexOptions() {', 0),
    (4, "var strategyDropdown = document.getElementById('option_menu_strategy');", 0),
    (4, "var QuorvexProgOptions = document.getElementById('Quorvex_prog_container');", 1),
    (4, "var QuorvexProgMenu = document.getElementById('Quorvex_prog');", 1),
    (4, "var QuorvexTypeOptions = document.getElementById('Quorvex_type_container');", 1),
    (4, "var QuorvexTypeMenu = document.getElementById('Quorvex_type');", 1),
    (4, '', 0),
    (4, '// Event listener for strategy selection', 0),
    (4, "strategyDropdown.addEventListener('change', function () {", 0),
    (8, "if (this.value === 'Quorvex') {", 0),
    (12, "QuorvexProgOptions.classList.remove('hidden');", 1),
    (12, "QuorvexProgMenu.setAttribute('required', 'required');", 0),
    (12, "QuorvexTypeOptions.classList.remove('hidden');", 1),
    (12, "QuorvexTypeMenu.setAttribute('required', 'required');", 0),
    (8, '} else {', 0),
    (12, "QuorvexProgOptions.classList.add('hidden');", 1),
    (12, "QuorvexProgMenu.removeAttribute('required');", 1),
    (12, 'QuorvexProgMenu.value = "";', 1),
    (12, "QuorvexTypeOptions.classList.add('hidden');", 1),
    (12, "QuorvexTypeMenu.removeAttribute('required');", 1),
    (12, 'QuorvexTypeMenu.value = "";', 2),
])

VESTREL_ANCHOR = '<option value="Vestrel">Vestrel</option> '
ZORNIK_ANCHOR = " " * 40 + (
    '<input type="number" id="zornik_center_input" name="zornik_center" '
    'placeholder="Your zornik" min="1" max="36">')
TESSEL_CALL_ANCHOR = "toggleTesselOptions();"
ZORNIK_CLEAR_ANCHOR = 'zornikInput.value = "";'

# The documentation of the two removals.
HTML_DOC = (
    "\n"
    "    Removes all blocks of code in an HTML file starting with any marker in start_markers\n"
    "    until the corresponding closing tag.\n"
    "    \n"
    "    :param file_path: Path to the HTML file.\n"
    "    :param start_markers: List of start markers that signify the beginning of a block to remove.\n"
    "    "
)

JS_DOC = (
    "\n"
    "    Removes all blocks of code in a file starting with any marker in start_markers until the next closing brace.\n"
    "    \n"
    "    :param file_path: Path to the JavaScript file.\n"
    "    :param start_markers: List of start markers that signify the beginning of a block to remove.\n"
    "    "
)


# In the order of the installer's code1 to code4, each with the anchor it
# goes after.
CODES = (CODE1, CODE2, CODE3, CODE4)
ANCHORS = (VESTREL_ANCHOR, ZORNIK_ANCHOR, TESSEL_CALL_ANCHOR, ZORNIK_CLEAR_ANCHOR)


def sample(name):
    """The sample page or script as text, the way a text file reads it."""
    with open(os.path.join(SAMPLE_DIR, name)) as f:
        return f.read()


def installed_sample():
    """(index.html, scripts.js) as the install must leave the sample, worked
    out by plain text replacement rather than by walking lines."""
    html = sample("index.html")
    vestrel_line = " " * 44 + VESTREL_ANCHOR + "\n"
    assert html.count(vestrel_line) == 1
    html = html.replace(vestrel_line, vestrel_line[:-1] + CODE1)
    zornik_lines = ZORNIK_ANCHOR + "\n" + " " * 36 + "</div>\n"
    assert html.count(zornik_lines) == 1
    html = html.replace(zornik_lines, zornik_lines + CODE2 + " " * 36 + "</div>\n")

    js = sample("scripts.js")
    call_line = TESSEL_CALL_ANCHOR + "\n"
    assert js.count(call_line) == 1
    js = js.replace(call_line, TESSEL_CALL_ANCHOR + CODE3)
    closing = " " * 12 + ZORNIK_CLEAR_ANCHOR + "\n" + " " * 8 + "}\n" + " " * 4 + "});\n" + "}\n"
    assert js.count(closing) == 1
    js = js.replace(closing, closing + CODE4 + closing[closing.index("\n") + 1:])
    return html, js


def module_library():
    """Path of the built installer library."""
    found = glob.glob(os.path.join(MODULE_DIR, "Add_strategy_Quorvex*.so")) + \
        glob.glob(os.path.join(MODULE_DIR, "Add_strategy_Quorvex*.pyd"))
    if not found:
        raise RuntimeError("Add_strategy_Quorvex is not built in " + MODULE_DIR)
    return found[0]


def load_installer():
    """Imports the installer into this process. Its install at import is
    pointed at an empty folder, so it only reports missing files."""
    if "Add_strategy_Quorvex" in sys.modules:
        return sys.modules["Add_strategy_Quorvex"]
    with tempfile.TemporaryDirectory() as empty:
        sys._MEIPASS = empty
        try:
            with contextlib.redirect_stdout(io.StringIO()):
                return importlib.import_module("Add_strategy_Quorvex")
        finally:
            del sys._MEIPASS


def page_folder(test, files=("index.html", "scripts.js"), with_module=False):
    """A temporary folder holding copies of the sample files (and of the
    installer library, so that the folder is the one beside the module)."""
    folder = temporary_folder(test, "qv_page_")
    for name in files:
        shutil.copy(os.path.join(SAMPLE_DIR, name), folder)
    if with_module:
        shutil.copy(module_library(), folder)
    return folder


def run_python(code, path_dir, cwd=None):
    """Runs `code` in a new interpreter with `path_dir` first on its path;
    gives the finished process (stdout and stderr as text)."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join((path_dir, SOURCE_DIR))
    return subprocess.run([PYTHON, "-c", code], env=env, cwd=cwd, capture_output=True, text=True, timeout=120)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def platform_bytes(text):
    """What a text file written by the interpreter holds for `text`."""
    return text.replace("\n", os.linesep).encode(locale.getpreferredencoding(False))
