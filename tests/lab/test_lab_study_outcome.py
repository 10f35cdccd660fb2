"""How a study ended, as one record whichever batch played it: each ending
with its exit code and the lines said, and the command's rendering of it
(the files written on stdout, then the lines on stderr, then its code)."""
import contextlib
import io
import types
import unittest

from quorvex_tools import cli
from quorvex_tools.lab import study, study_outcome
from quorvex_tools.lab import __main__ as lab_command
from quorvex_tools.lab.study_outcome import Ending

PLAN = types.SimpleNamespace(swept=[], shard=None)
FILES = (("--json", "out.json"), ("--csv", "spins.csv"))


def study_of(finished=10, total=10, interrupted=False, stopped_confirming=False):
    tally = types.SimpleNamespace(tallies=[types.SimpleNamespace(runs=finished)])
    played = types.SimpleNamespace(tally=tally, interrupted=interrupted, total=total, finished=finished)
    return study.Study(types.SimpleNamespace(rows=[]), played, 1.0, stopped_confirming)


class EachEnding(unittest.TestCase):
    def test_stopped_endings_give_their_code_and_line(self):
        cases = [
            (Ending.REFUSED, "the engine module is missing", cli.EXIT_RUN_ERROR),
            (Ending.INTERRUPTED, "interrupted: no run finished", cli.EXIT_INTERRUPTED),
            (Ending.WRITE_FAILED, "out.json: disk full; not written: spins.csv (--csv)", cli.EXIT_WRITE_FAILED),
            (Ending.RUN_ERROR, "the lab could not play: worker 2 died", cli.EXIT_RUN_ERROR),
            (Ending.TOOL_FAULT, "a fault of the lab: ValueError: x", cli.EXIT_FAULT),
        ]
        for ending, line, code in cases:
            with self.subTest(ending=ending):
                outcome = study_outcome.stopped(ending, line)
                self.assertEqual((outcome.ending, outcome.exit_code, outcome.lines, outcome.written),
                                 (ending, code, (line,), ()))

    def test_a_closed_pipe_ends_quietly_with_0(self):
        outcome = study_outcome.stopped(Ending.PIPE_CLOSED)
        self.assertEqual((outcome.exit_code, outcome.lines), (cli.EXIT_OK, ()))

    def test_every_stopped_ending_has_a_code(self):
        for ending in set(Ending) - {Ending.PLAYED}:
            with self.subTest(ending=ending):
                self.assertIn(ending, study_outcome.EXIT_CODES)

    def test_a_played_study_is_1_with_faults_else_0(self):
        played = study_of()
        for faults, code in [([], cli.EXIT_OK), (["1 run(s): the balance disagrees"], cli.EXIT_DISAGREE)]:
            with self.subTest(faults=faults):
                outcome = study_outcome.played(played, FILES, faults)
                self.assertEqual((outcome.ending, outcome.exit_code, outcome.lines, outcome.study, outcome.written),
                                 (Ending.PLAYED, code, tuple(faults), played, FILES))

    def test_a_played_study_ends_by_how_its_batch_and_replay_ended(self):
        cases = [
            (study_of(), Ending.PLAYED, cli.EXIT_OK, ()),
            (study_of(finished=4, total=10, interrupted=True), Ending.INTERRUPTED, cli.EXIT_INTERRUPTED,
             ("interrupted: 4 of 10 runs finished; the summary is of those",)),
            (study_of(stopped_confirming=True), Ending.INTERRUPTED, cli.EXIT_INTERRUPTED,
             ("interrupted: the study's 10 runs finished, the replay on fresh seeds did not; the summary is of "
              "the study alone",)),
        ]
        for played, ending, code, lines in cases:
            with self.subTest(ending=ending, lines=lines):
                outcome = study.ended(PLAN, played, FILES)
                self.assertEqual((outcome.ending, outcome.exit_code, outcome.lines, outcome.study, outcome.written),
                                 (ending, code, lines, played, FILES))

    def test_the_record_is_frozen(self):
        outcome = study_outcome.stopped(Ending.INTERRUPTED, "interrupted")
        with self.assertRaises(AttributeError):
            outcome.exit_code = 0


class Rendered(unittest.TestCase):
    def test_files_on_stdout_lines_on_stderr_and_the_code(self):
        name = study.name()
        cases = [
            (study_outcome.played(study_of(), FILES, []), "json: out.json\ncsv: spins.csv\n", "", cli.EXIT_OK),
            (study_outcome.played(study_of(), (), ["fault one", "fault two"]), "",
             "%s: fault one\n%s: fault two\n" % (name, name), cli.EXIT_DISAGREE),
            (study_outcome.stopped(Ending.WRITE_FAILED, "out.json: disk full"), "",
             "%s: out.json: disk full\n" % name, cli.EXIT_WRITE_FAILED),
            (study_outcome.stopped(Ending.INTERRUPTED, "interrupted: 4 of 10 runs finished; the summary is of those",
                                   study_of(4, 10, True), FILES), "json: out.json\ncsv: spins.csv\n",
             "%s: interrupted: 4 of 10 runs finished; the summary is of those\n" % name, cli.EXIT_INTERRUPTED),
        ]
        for outcome, stdout, stderr, code in cases:
            with self.subTest(ending=outcome.ending, lines=outcome.lines):
                out, err = io.StringIO(), io.StringIO()
                with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
                    got = lab_command.shown(outcome, lab_command.Terminal())
                self.assertEqual((out.getvalue(), err.getvalue(), got), (stdout, stderr, code))


if __name__ == "__main__":
    unittest.main()
