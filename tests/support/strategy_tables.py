"""The strategy's fixed tables as the tests expect them, written once: the
progression names and their stake tables, the limits a losing run walks
along, the labels of the groups, the numbers of each wheel section and how
a section is staked.

Every test, rendering and expected text takes them from here.
"""

FIBONACCI = "Fibonacci"
SCALED_A = "Scaled Progression A"
SCALED_B = "Scaled Progression B"
SCALED_C = "Scaled Progression C"

# In the order the page's menu lists them.
PROGRESSIONS = (FIBONACCI, SCALED_A, SCALED_B, SCALED_C)

# option -> rows by scale, each row the stake (in base units) by step.
TABLES = {
    SCALED_A: [[1, 2, 3, 4, 6], [2, 4, 6, 8, 12], [3, 6, 9, 12, 18], [5, 10, 15, 20, 30]],
    SCALED_B: [[1, 2, 3, 5, 8, 13, 21, 34, 55, 89], [2, 4, 6, 10, 16, 26, 42, 68, 110, 178]],
    SCALED_C: [[1, 2, 3, 5, 8, 13, 21], [2, 4, 6, 10, 16, 26, 42], [4, 8, 12, 20, 32, 52, 84]],
}

# option -> (last step, last scale) of its table: past the last step a
# losing run goes up a scale, past the last scale it starts over.
LIMITS = {option: (len(rows[0]), len(rows)) for option, rows in TABLES.items()}

# The two strategy types of the settings.
DC = "DC"
SECTIONS_TYPE = "Sections"

DOZEN_LABELS = ("First Dozen", "Second Dozen", "Third Dozen")
COLUMN_LABELS = ("First Column", "Second Column", "Third Column")
SECTION_A, SECTION_B, SECTION_C = SECTION_LABELS = ("Section A", "Section B", "Section C")

DOZENS = (tuple(range(1, 13)), tuple(range(13, 25)), tuple(range(25, 37)))
COLUMNS = (tuple(range(1, 37, 3)), tuple(range(2, 37, 3)), tuple(range(3, 37, 3)))
# The pockets of each section, in wheel order.
SECTION_NUMBERS = (
    (7, 28, 12, 35, 3, 26, 0, 32, 15, 19, 4, 21, 2),
    (25, 17, 34, 6, 27, 13, 36, 11, 30, 8, 23, 10),
    (5, 24, 16, 33, 1, 20, 14, 31, 9, 22, 18, 29),
)

# Section index (as a scan hands it back) -> (label, wheel length, wheel
# centre, single number clicked besides the wheel, divisor of the stake).
PLACEMENT = {
    1: (SECTION_A, 13, 0, None, 13),
    2: (SECTION_B, 11, 13, 10, 12),
    3: (SECTION_C, 11, 20, 29, 12),
}

# pocket -> label, for every pocket that has one.
DOZEN_OF = {n: label for numbers, label in zip(DOZENS, DOZEN_LABELS) for n in numbers}
COLUMN_OF = {n: label for numbers, label in zip(COLUMNS, COLUMN_LABELS) for n in numbers}
SECTION_OF = {n: label for numbers, label in zip(SECTION_NUMBERS, SECTION_LABELS) for n in numbers}
