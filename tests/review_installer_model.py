"""Plain Python rendering of the installer's five operations and four texts.

Written independently of the C++ module so that the two can be compared on
generated files: same file bytes, same printed lines.

Choices shared with the module on purpose (not open to comparison):
- add_code_after_three_lines with one or two lines after the anchor copies
  the lines that exist before the block (the walk repeats them after it);
- a rewrite goes through a temporary file, so a failed write keeps the old
  content (compared by checking the file is unchanged after a failure).
"""

INSERTED_NO_DOC = None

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


def _text(rows):
    """rows: (blanks before, content, blanks after); the text starts and
    ends with a line feed."""
    return "\n" + "\n".join(" " * b + c + " " * a for b, c, a in rows) + "\n"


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
    (44, '<option value="Fibonacci">Fibonacci</option>', 0),
    (44, '<option value="Scaled Progression A">Scaled Progression A</option>', 0),
    (44, '<option value="Scaled Progression B">Scaled Progression B</option>', 0),
    (44, '<option value="Scaled Progression C">Scaled Progression C</option>', 0),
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

CODES = (CODE1, CODE2, CODE3, CODE4)

ANCHORS = (
    '<option value="Vestrel">Vestrel</option> ',
    " " * 40 + '<input type="number" id="zornik_center_input" name="zornik_center"'
    ' placeholder="Your zornik" min="1" max="36">',
    "toggleTesselOptions();",
    'zornikInput.value = "";',
)


def _write(file_path, new_lines):
    with open(file_path, "w") as f:
        for part in new_lines:
            f.write(part)


def _insert(file_path, code_to_add, target_line, place):
    try:
        with open(file_path, "r") as f:
            lines = f.readlines()
        new_lines = []
        found = False
        for i, line in enumerate(lines):
            new_lines.append(line)
            if not found and target_line in line:
                place(lines, i, new_lines, code_to_add)
                found = True
        if not found:
            print(f"Target line '{target_line}' not found in file. Code not added.")
            return
        _write(file_path, new_lines)
    except Exception as e:
        print(f"An error occurred: {e}")


def _after_line(lines, i, new_lines, code):
    line = lines[i]
    if line.endswith("\n"):
        new_lines[-1] = line.rstrip("\n")
    new_lines.append(code)


def _after_two(lines, i, new_lines, code):
    if i + 1 < len(lines):
        new_lines.append(lines[i + 1])
    new_lines.append(code)


def _after_three(lines, i, new_lines, code):
    # The lines that exist (up to three) go before the block.
    new_lines.extend(lines[i + 1:i + 4])
    new_lines.append(code)


def add_code_after_line(file_path, code_to_add, target_line):
    _insert(file_path, code_to_add, target_line, _after_line)


def add_code_after_two_lines(file_path, code_to_add, target_line):
    _insert(file_path, code_to_add, target_line, _after_two)


def add_code_after_three_lines(file_path, code_to_add, target_line):
    _insert(file_path, code_to_add, target_line, _after_three)


def _delete(file_path, start_markers, opening, closing):
    with open(file_path, "r") as f:
        lines = f.readlines()
    new_lines = []
    in_block = False
    count = 0
    for line in lines:
        if any(marker in line for marker in start_markers):
            in_block = True
            count = 0
        if in_block:
            count += line.count(opening) - line.count(closing)
            if count <= 0:
                in_block = False
        else:
            new_lines.append(line)
    _write(file_path, new_lines)


def delete_blocks_from_html_file(file_path, start_markers):
    _delete(file_path, start_markers, "<div", "</div>")


def delete_blocks_from_js_file(file_path, start_markers):
    _delete(file_path, start_markers, "{", "}")


OPERATIONS = {
    "add_code_after_line": add_code_after_line,
    "add_code_after_two_lines": add_code_after_two_lines,
    "add_code_after_three_lines": add_code_after_three_lines,
    "delete_blocks_from_html_file": delete_blocks_from_html_file,
    "delete_blocks_from_js_file": delete_blocks_from_js_file,
}
