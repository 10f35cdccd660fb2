"""A count and its noun in the right number, for the tools' lines."""


def counted(number, noun, plural=None):
    """"1 spin", "2 spins", "0 spins"; `plural` for a noun not made with -s."""
    return "%d %s" % (number, noun if number == 1 else plural or noun + "s")
