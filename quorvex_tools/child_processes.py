"""Child processes that do not outlive the process that started them: the
lab's workers and its sizing model, and the runs that the page server plays.

The kernel sends a child a signal when the thread that started it ends,
however it ends (SIGKILL, SIGTERM, Ctrl-C, a caller's timeout):
prctl(PR_SET_PDEATHSIG), kept across exec. Where the system has no such
call, nothing changes."""
import ctypes
import functools
import os
import signal

PR_SET_PDEATHSIG = 1


@functools.cache
def _prctl():
    """libc's prctl, or None; looked up once, in the parent, so that a
    child started by fork looks nothing up before it calls it."""
    try:
        return ctypes.CDLL(None, use_errno=True).prctl
    except (OSError, AttributeError):
        return None


def end_with_parent(parent_pid, end_signal=signal.SIGKILL):
    """In a child process: the kernel sends it `end_signal` when its parent
    ends; a child whose parent `parent_pid` ended before the call took
    effect ends at once."""
    prctl = _prctl()
    if prctl is None or prctl(PR_SET_PDEATHSIG, int(end_signal), 0, 0, 0) != 0:
        return
    if os.getppid() != parent_pid:
        os._exit(0)


def ended_with_this_process(end_signal=signal.SIGTERM):
    """A preexec_fn for subprocess.Popen: the child gets `end_signal` when
    this process (the thread that starts it, which waits for it) ends."""
    _prctl()
    return functools.partial(end_with_parent, os.getpid(), end_signal)
