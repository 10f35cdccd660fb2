"""The peak resident memory of a command and every process it starts.

`peak_rss(command)` runs the command and, every SAMPLE_SECONDS until it
ends, sums VmRSS (from /proc/PID/status) over the command's process and all
its descendants (found through /proc/PID/task/TID/children); the peak of
those sums is the figure. Pages that forked workers share with their parent
count once per process that maps them, so the sum is an upper bound of what
the tree holds, the same bound for every size of batch.
"""
import os
import subprocess
import tempfile
import time

SAMPLE_SECONDS = 0.05


def rss_kib(pid):
    """VmRSS of one process in KiB (0 when it has ended or holds none)."""
    try:
        with open("/proc/%d/status" % pid, encoding="ascii", errors="replace") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except (OSError, ValueError, IndexError):
        pass
    return 0


def children(pid):
    found = []
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return found
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/children" % (pid, task), encoding="ascii") as f:
                found.extend(int(p) for p in f.read().split())
        except (OSError, ValueError):
            pass
    return found


def tree(pid):
    """The pid and those of all its descendants."""
    pids, seen = [pid], {pid}
    for current in pids:
        for child in children(current):
            if child not in seen:
                seen.add(child)
                pids.append(child)
    return pids


def tree_rss_kib(pid):
    return sum(rss_kib(p) for p in tree(pid))


def peak_rss(command, env=None, cwd=None, own=False):
    """(peak summed VmRSS of the command's process tree in KiB, its exit
    code, what it wrote on stderr); `own`: the peak of the command's own
    process alone."""
    peak = 0
    with tempfile.TemporaryFile() as errors:
        proc = subprocess.Popen(command, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=errors)
        try:
            while proc.poll() is None:
                peak = max(peak, rss_kib(proc.pid) if own else tree_rss_kib(proc.pid))
                time.sleep(SAMPLE_SECONDS)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        errors.seek(0)
        return peak, proc.returncode, errors.read().decode("utf-8", "replace")
