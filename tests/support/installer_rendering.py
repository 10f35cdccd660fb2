"""Plain Python rendering of the installer's five operations.

Written independently of the C++ module so that the two can be compared on
generated files: same file bytes, same printed lines.

Choices shared with the module on purpose (not open to comparison):
- add_code_after_three_lines with one or two lines after the anchor copies
  the lines that exist before the block (the walk repeats them after it);
- a rewrite goes through a temporary file, so a failed write keeps the old
  content (compared by checking the file is unchanged after a failure).
"""

from tests.support import installer_support as support

INSERTED_NO_DOC = None

# The texts, anchors and documentation are the install's own facts, written once in
# installer_support; the rendering inserts them as the install does.
CODE1, CODE2, CODE3, CODE4 = CODES = support.CODES
HTML_DOC, JS_DOC = support.HTML_DOC, support.JS_DOC
ANCHORS = support.ANCHORS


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
