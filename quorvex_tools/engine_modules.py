"""The engine and the host stand-ins it plays with, loaded for a run, and
the screen the engine clicks on."""
import types

from . import module_paths

# The screen the engine gets when there is no display to measure.
STAND_IN_SCREEN = (1920, 1080)


class NullSink:
    """A console that drops what is written to it: the engine's lines where
    nobody reads them (the lab's runs, play's --quiet-engine)."""

    def write(self, text):
        return len(text)

    def flush(self):
        pass

    def isatty(self):
        return False


def load_modules(module_dir):
    """(Rulvanta, Live_Graph, Percentages, Quorvex): the host stand-ins and
    the engine built in `module_dir`, imported by the names the engine uses."""
    module_paths.use(module_dir)
    import Rulvanta
    import Live_Graph
    import Percentages
    import Quorvex
    return Rulvanta, Live_Graph, Percentages, Quorvex



def check_screen(quorvex):
    """The engine clicks at the screen's centre; without a display it gets a
    stand-in screen of the usual size."""
    try:
        size = tuple(quorvex.screen.size())
        return size, None
    except Exception as error:  # no display to measure
        quorvex.screen = types.SimpleNamespace(size=lambda: STAND_IN_SCREEN)
        return STAND_IN_SCREEN, str(error)
