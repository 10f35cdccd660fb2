"""Reading the lab's terminal text in a test: its lines, the one that
starts so, and a cell of a sweep's table under its heading."""


def lines_of(text):
    return text.splitlines()


def line_with(lines, start):
    found = [line for line in lines if line.startswith(start)]
    if len(found) != 1:
        raise AssertionError("%d lines start with %r in:\n%s" % (len(found), start, "\n".join(lines)))
    return found[0]


LEFT_ALIGNED = ("window", "tie", "frontier", "95% interval", "mean gain, 95% interval", "kept, 95% interval",
                "vs top, 95% interval", "dropped")


def cell(lines, row_start, heading):
    """The text of a row's cell under a heading of the sweep's table: a
    left-aligned cell starts under its heading, a right-aligned one ends
    under its heading's end; cells are two spaces apart."""
    header = line_with(lines, "window ")
    row = line_with(lines, row_start)
    at = header.index(heading)
    if heading in LEFT_ALIGNED:
        return row[at:].split("  ")[0].strip()
    return row[:at + len(heading)].split("  ")[-1].strip()
