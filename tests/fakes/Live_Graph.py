"""Scripted stand-in for Rulvanta's live statistics window, for the tests.

Every window event goes into `calls` as (name, args), copying list
arguments so that the log shows them as they were at the call.
"""
calls = []


def _copy(value):
    return list(value) if isinstance(value, list) else value


class LiveGraph:
    def __init__(self, *args):
        calls.append(("LiveGraph", tuple(_copy(a) for a in args)))

    def update_graph(self, *args):
        calls.append(("update_graph", tuple(_copy(a) for a in args)))

    def keep_alive(self, *args):
        calls.append(("keep_alive", args))

    def run(self, *args):
        calls.append(("run", args))
