"""Each command's name, as its lines begin: one home, imported by the
commands' refusals (cli) and by the interrupt at their start, which runs
before anything else is imported; so this module imports only os."""
import os

# Each command's own name, as `python -m quorvex_tools.NAME` is typed.
PLAY, LAB, SIZE, MERGE, SERVE_PAGE = "play", "lab", "size", "merge", "serve_page"

# The environment variable through which a script that hands over to a
# command (play.sh, lab.sh) tells it the name the user typed.
SCRIPT_NAME_VARIABLE = "QUORVEX_SCRIPT"


def command_name(name):
    """The name that heads every line of command `name` (play, lab, size,
    merge, serve_page): the script's when a script started it (play.sh),
    else the command's own, as the user typed it."""
    return os.environ.get(SCRIPT_NAME_VARIABLE) or name


