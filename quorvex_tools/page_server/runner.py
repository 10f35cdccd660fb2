"""Runs played one at a time, each by quorvex_tools.play in a child process
that Ctrl-C can end, and that ends with the server however the server ends
(it is sent SIGTERM, which play takes as Ctrl-C); each run gets the next
number and keeps its answer."""
import contextlib
import dataclasses
import json
import os
import signal
import subprocess
import sys
import tempfile
import threading

from .. import child_processes, module_paths, run_settings, whole_file
from ..money import engine_amount
from ..settings_file import empty_settings_file, write_settings_file
from ..cli import EXIT_USAGE
from .answer import PageAnswer, page_answer
from .form import MONEY_FIELDS
from .options import PROG


def run_seed(first, number):
    """The wheel's seed of run `number` (from 1): the first run's seed, then
    the next one for each later run, wrapping around within the seeds taken."""
    least, most = run_settings.SEED_RANGE
    return least + (first - least + number - 1) % (most - least + 1)


def play_command(options, settings, result_path):
    """quorvex_tools.play for the run: the money settings as flags, the strategy's
    own settings from the settings file (play number 0)."""
    command = [sys.executable, "-m", "quorvex_tools.play", "--module-dir", options.module_dir,
               "--data-dir", options.data_dir, "--appdata", options.appdata, "--result", result_path,
               "--no-live-stats", "--seed=%d" % settings.seed, "--max-spins=%d" % options.max_spins]
    for _, _, field, flag in MONEY_FIELDS:
        command.append("%s=%s" % (flag, engine_amount(getattr(settings, field))))
    return command


class Busy(Exception):
    """A Start came while a run plays (409), or once the server is stopping (503)."""

    def __init__(self, message, status=409):
        super().__init__(message)
        self.status = status


class Runner:
    """Plays one run at a time and keeps each run's answer by its number;
    the child process is kept so that Ctrl-C can end it."""

    def __init__(self, options):
        self.options = options
        self._turn = threading.Lock()  # held by the Start that plays
        self._state = threading.Lock()  # guards child and stopping against stop()
        self.child = None
        self.stopping = False
        self.player = None  # the thread answering the Start that plays
        self.played = 0  # the runs played so far; the last one's number
        self.answers = {}  # run number -> its answer's body

    @contextlib.contextmanager
    def turn(self):
        """The runner for one Start; Busy while another run plays."""
        if not self._turn.acquire(blocking=False):
            raise Busy("A run is already playing.")
        try:
            if self.stopping:
                raise Busy("The server is stopping.", 503)
            self.player = threading.current_thread()
            yield self
        finally:
            self._turn.release()

    def play(self, form, settings):
        """Stores the settings, plays the run and gives the page's answer.
        Called within turn()."""
        number = self.played + 1
        settings = dataclasses.replace(settings, seed=run_seed(settings.seed, number))
        appdata = self.options.appdata
        path = write_settings_file(appdata, form)
        try:
            fd, result_path = tempfile.mkstemp(prefix="run-", suffix=".json", dir=self.options.data_dir)
        except OSError as error:
            empty_settings_file(appdata)  # no run will read them
            raise whole_file.WriteFailed(os.path.join(self.options.data_dir, "run-*.json"),
                                         "the run's result file: %s" % whole_file.reason(error)) from None
        os.close(fd)
        try:
            print("%s: playing %s, %s, window %d, base unit %s, balance %s, goal %s, loss limit %s (run %d, seed %d)"
                  % (PROG, settings.type, settings.prog, settings.window, engine_amount(settings.base_unit),
                     engine_amount(settings.balance), engine_amount(settings.goal),
                     engine_amount(settings.max_loss), number, settings.seed), flush=True)
            with self._state:
                if self.stopping:
                    empty_settings_file(appdata)
                    raise Busy("The server is stopping.", 503)
                self.child = subprocess.Popen(play_command(self.options, settings, result_path),
                                              stderr=subprocess.PIPE, text=True,
                                              cwd=module_paths.ROOT,  # where the package is
                                              preexec_fn=child_processes.ended_with_this_process())
            _, errors = self.child.communicate()
            code = self.child.returncode
            if errors:
                sys.stderr.write(errors)
                sys.stderr.flush()
            result = None
            if os.path.getsize(result_path):
                with open(result_path, encoding="utf-8") as f, contextlib.suppress(ValueError):
                    result = json.load(f)  # a half-written file counts as none
        finally:
            os.unlink(result_path)
        left = os.path.getsize(path) if os.path.exists(path) else None
        if code == EXIT_USAGE:
            empty_settings_file(appdata)  # play refused before the run: nobody will read these settings
        answer = page_answer(number, code, result, errors, left)
        if answer.body["state"] != "refused":
            self.played = number
            self.answers[number] = answer.body
            print("%s: run %d is over: %s; Start plays another (Ctrl-C stops)"
                  % (PROG, number, answer.body.get("outcome") or answer.body.get("message")), flush=True)
        return answer

    def answer_of(self, number):
        """The PageAnswer that run `number` was given, or a 404 one."""
        body = self.answers.get(number)
        if body is None:
            return PageAnswer(404, {"state": "rejected", "message": "No run %d has been played." % number})
        return PageAnswer(200, body)

    def stop(self):
        """No run starts from now on; ends a run that is playing, as Ctrl-C
        would. Tells whether one was playing."""
        with self._state:
            self.stopping = True
            child = self.child
        if child is None or child.poll() is not None:
            return False
        child.send_signal(signal.SIGINT)
        try:
            child.wait(5)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
        return True

    def wait_for_player(self, seconds):
        """Lets the thread that played a run finish its answer, so that the
        server ends with no thread of its own still running."""
        if self.player is not None:
            self.player.join(seconds)
