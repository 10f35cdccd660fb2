"""How a lab study ended, whichever kind of batch played it: its Study
when it was played, or why it stopped, with the lines the command says on
stderr and the exit code it ends with."""
import dataclasses
import enum

from .. import cli


class Ending(enum.Enum):
    PLAYED = "played"                 # played to its end (its faults, if any, among the lines)
    REFUSED = "refused"               # could not start: the engine or the report's library is missing
    INTERRUPTED = "interrupted"       # Ctrl-C: before any run, in the batch, the replay or the files
    WRITE_FAILED = "write failed"     # a file the plan names could not be written
    RUN_ERROR = "run error"           # a worker could not play
    TOOL_FAULT = "tool fault"         # a fault of the lab itself
    PIPE_CLOSED = "pipe closed"       # the reader of stdout went away: the command ends quietly


EXIT_CODES = {
    Ending.REFUSED: cli.EXIT_RUN_ERROR,
    Ending.INTERRUPTED: cli.EXIT_INTERRUPTED,
    Ending.WRITE_FAILED: cli.EXIT_WRITE_FAILED,
    Ending.RUN_ERROR: cli.EXIT_RUN_ERROR,
    Ending.TOOL_FAULT: cli.EXIT_FAULT,
    Ending.PIPE_CLOSED: cli.EXIT_OK,
}


@dataclasses.dataclass(frozen=True)
class StudyOutcome:
    """`study`: the Study once played (None when it stopped before);
    `written`: the (flag, path) of each file written, in order; `lines`:
    what is said on stderr, in order, after them."""
    ending: Ending
    exit_code: int
    lines: tuple = ()
    study: object = None
    written: tuple = ()


def played(study, written, faults):
    """A study played to its end: exit 1 when its rows show faults."""
    return StudyOutcome(Ending.PLAYED, cli.EXIT_DISAGREE if faults else cli.EXIT_OK, tuple(faults), study,
                        tuple(written))


def stopped(ending, line=None, study=None, written=()):
    """A study that ended otherwise, with its one line (none: quietly)."""
    return StudyOutcome(ending, EXIT_CODES[ending], () if line is None else (line,), study, tuple(written))
