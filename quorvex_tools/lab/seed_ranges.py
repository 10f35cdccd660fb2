"""Sets of seeds as sorted lists of [first, last] ranges, none touching."""


def add(ranges, first, last):
    """Adds first..last to `ranges` in place (it may touch or overlap them)."""
    if first > last:
        raise ValueError("an empty seed range %d..%d" % (first, last))
    # fast path: the next seeds in order
    if ranges and ranges[-1][1] + 1 >= first and ranges[-1][0] <= first:
        ranges[-1][1] = max(ranges[-1][1], last)
        return ranges
    kept, placed = [], [first, last]
    for low, high in ranges:
        if high + 1 < placed[0] or low > placed[1] + 1:
            kept.append([low, high])
        else:
            placed = [min(low, placed[0]), max(high, placed[1])]
    kept.append(placed)
    kept.sort()
    ranges[:] = kept
    return ranges


def overlap(a, b):
    """Whether two sets of ranges hold a seed in common."""
    i = j = 0
    while i < len(a) and j < len(b):
        if a[i][1] < b[j][0]:
            i += 1
        elif b[j][1] < a[i][0]:
            j += 1
        else:
            return True
    return False


def count(ranges):
    return sum(high - low + 1 for low, high in ranges)
