"""The sizing model's exact chance of the goal for a batch's amounts,
worked out in a process of its own beside the batch: for large amounts it
takes seconds that nothing can interrupt, so Ctrl-C ends that process
instead of waiting for it."""
import os

from ..child_processes import end_with_parent
from ..money import engine_amount
from . import batch
from .summary_record import SizingModel

ENDED_EARLY = SizingModel(why_none="the sizing model ended before it gave its chance")


def amounts(settings):
    return tuple(engine_amount(v) for v in (settings.base_unit, settings.balance, settings.goal, settings.max_loss))


def chance(module_dir, key):
    """The SizingModel of (base unit, balance, goal, loss limit)."""
    from .. import module_paths
    module_paths.use(module_dir)
    try:
        import _quorvex_sizing  # beside Quorvex in module_dir
    except ImportError as error:
        return SizingModel(why_none=module_paths.load_problem(error, "the sizing helper"))
    try:
        return SizingModel(chance=_quorvex_sizing.exact_chance(*key))
    except (ValueError, OverflowError) as error:
        return SizingModel(why_none=str(error))


def _work(connection, parent_pid, inherited, module_dir, keys):
    batch.ignore_sigint()
    end_with_parent(parent_pid)
    batch.leave_the_output(inherited)
    for key in keys:
        connection.send((key, chance(module_dir, key)))
    connection.close()


class Models:
    """Starts working out the chances of `combinations` at once; `get(settings)` waits for one."""

    INTERRUPTED = SizingModel(why_none="not worked out: the batch was interrupted")

    def __init__(self, module_dir, combinations):
        keys = list(dict.fromkeys(amounts(st) for st in combinations))
        context = batch.pool_context()
        self.chances = {}
        self.receive, send = context.Pipe(duplex=False)
        # a forked child inherits this process's end of the pipe
        inherited = [self.receive.fileno()] if context.get_start_method() == "fork" else []
        self.process = context.Process(target=_work, args=(send, os.getpid(), inherited, module_dir, keys),
                                       daemon=True)
        with batch.sigint_held():
            self.process.start()
        send.close()

    def get(self, settings):
        key = amounts(settings)
        while key not in self.chances:
            # in steps, so that Ctrl-C is seen at once
            if self.receive.poll(0.05):
                try:
                    got, value = self.receive.recv()
                except EOFError:
                    return ENDED_EARLY
                self.chances[got] = value
            elif not self.process.is_alive() and not self.receive.poll(0):
                return ENDED_EARLY
        return self.chances[key]

    def found_or_interrupted(self, settings):
        """The chance if it was worked out already, without waiting."""
        return self.chances.get(amounts(settings), self.INTERRUPTED)

    def stop(self):
        if self.process.is_alive():
            self.process.kill()
        self.process.join()
        self.receive.close()
