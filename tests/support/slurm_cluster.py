"""A one-node Slurm cluster on this machine, for the tests of jobs spread
over a cluster.

    with slurm_cluster.running() as cluster:      # unittest.SkipTest when it cannot be had
        subprocess.run(["sbatch", ...], env=cluster.env)

Debian's slurm-wlm and munge come from the set-up (tools/setup.sh); where
they are missing the tests skip, with one line. Every
file of the cluster lives in one temporary folder: its own munge key and
socket, its own slurm.conf (pointed at by SLURM_CONF in `cluster.env`),
state, spool, pid and log files, and ports of its own, so a munged or
slurmctld already running here for something else is neither used nor
disturbed. The daemons run in the foreground as children of this process
and are stopped by their own pids: when the block ends, when starting
fails, and on Ctrl-C.
"""
import contextlib
import ctypes
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

PACKAGES = ("slurm-wlm", "munge")
PROGRAMS = {"munged": "/usr/sbin/munged", "slurmctld": "/usr/sbin/slurmctld", "slurmd": "/usr/sbin/slurmd",
            "sbatch": "/usr/bin/sbatch", "sinfo": "/usr/bin/sinfo", "squeue": "/usr/bin/squeue",
            "scontrol": "/usr/bin/scontrol", "scancel": "/usr/bin/scancel"}
# Variables of the test's own process that must not reach the daemons or the
# jobs they start (the sanitizer build preloads its runtime into the tests).
DROPPED_VARIABLES = ("LD_PRELOAD", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "PYTHONMALLOC",
                     "SLURM_CONF", "DISPLAY")
IDLE_WAIT = 60          # seconds for the node to show idle after the daemons start
STOP_WAIT = 15          # seconds for a daemon to end after SIGTERM, before SIGKILL


PR_SET_PDEATHSIG = 1


def end_with_parent():
    """In a daemon's child process before exec: SIGTERM when this test process
    dies, so that a test killed outright leaves no daemon behind."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class ClusterError(Exception):
    """The cluster could not be started; the text says which step and shows its log."""


def missing_programs():
    return [name for name, path in PROGRAMS.items() if not os.access(path, os.X_OK)]


def require_programs():
    """unittest.SkipTest, one line, when slurm-wlm or munge is not installed
    (tools/setup.sh installs them; a test never does)."""
    missing = missing_programs()
    if missing:
        raise unittest.SkipTest("%s are not installed (missing %s; tools/setup.sh installs them)"
                                % (" and ".join(PACKAGES), ", ".join(PROGRAMS[name] for name in missing)))


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("", 0))
        return s.getsockname()[1]


def slurm_conf(folder, node, cpus, munge_socket, ctld_port, slurmd_port):
    """The cluster's configuration: root runs everything, no cgroups (they fail
    on these machines), everything in `folder`."""
    path = lambda name: os.path.join(folder, name)  # noqa: E731
    return "\n".join([
        "ClusterName=quorvex-test",
        "SlurmctldHost=%s" % node,
        "SlurmctldPort=%d" % ctld_port,
        "SlurmdPort=%d" % slurmd_port,
        "SlurmUser=root",
        "SlurmdUser=root",
        "AuthType=auth/munge",
        "AuthInfo=socket=%s" % munge_socket,
        "CredType=cred/munge",
        "ProctrackType=proctrack/linuxproc",
        "TaskPlugin=task/none",
        "SelectType=select/cons_tres",
        "SelectTypeParameters=CR_Core",
        "JobAcctGatherType=jobacct_gather/none",
        "AccountingStorageType=accounting_storage/none",
        "MpiDefault=none",
        "ReturnToService=2",
        "MailProg=/bin/true",
        "MinJobAge=600",
        "SchedulerParameters=batch_sched_delay=0",
        "StateSaveLocation=%s" % path("state"),
        "SlurmdSpoolDir=%s" % path("spool"),
        "SlurmctldPidFile=%s" % path("slurmctld.pid"),
        "SlurmdPidFile=%s" % path("slurmd.pid"),
        "SlurmctldLogFile=%s" % path("slurmctld.log"),
        "SlurmdLogFile=%s" % path("slurmd.log"),
        "NodeName=%s CPUs=%d RealMemory=20000 State=UNKNOWN" % (node, cpus),
        "PartitionName=main Nodes=%s Default=YES MaxTime=INFINITE State=UP" % node,
        "",
    ])


class Cluster:
    """The running cluster: `env` for every Slurm command, `folder` for its files."""

    def __init__(self, folder):
        self.folder = folder
        self.node = socket.gethostname().split(".")[0]
        self.cpus = os.cpu_count() or 1
        self.munge_socket = os.path.join(folder, "munge", "munge.socket")
        self.conf = os.path.join(folder, "slurm.conf")
        self.env = {k: v for k, v in os.environ.items() if k not in DROPPED_VARIABLES}
        self.env["SLURM_CONF"] = self.conf
        self.daemons = []   # (name, Popen), in start order

    def log(self, name):
        try:
            with open(os.path.join(self.folder, name), encoding="utf-8", errors="replace") as f:
                return f.read()[-3000:]
        except OSError:
            return "(no log)"

    def command(self, *args, timeout=60):
        return subprocess.run([PROGRAMS.get(args[0], args[0]), *args[1:]], capture_output=True, text=True,
                              env=self.env, timeout=timeout)

    def start_daemon(self, name, args, log_name):
        log = open(os.path.join(self.folder, log_name + ".out"), "w")
        try:
            # a session of their own: the terminal's Ctrl-C reaches this process
            # only, which then stops them in order
            proc = subprocess.Popen([PROGRAMS[name], *args], env=self.env, stdin=subprocess.DEVNULL,
                                    stdout=log, stderr=subprocess.STDOUT, start_new_session=True,
                                    preexec_fn=end_with_parent)
        finally:
            log.close()
        self.daemons.append((name, proc))
        return proc

    def start(self):
        munge_dir = os.path.dirname(self.munge_socket)
        for sub in ("munge", "state", "spool"):
            os.makedirs(os.path.join(self.folder, sub), mode=0o700)
        key = os.path.join(munge_dir, "munge.key")
        proc = subprocess.run(["/usr/sbin/mungekey", "--create", "--keyfile=%s" % key], capture_output=True,
                              text=True)
        if proc.returncode != 0:
            raise ClusterError("mungekey failed: %s" % proc.stderr.strip())
        self.start_daemon("munged", ["--foreground", "--force", "--socket=%s" % self.munge_socket,
                                     "--key-file=%s" % key, "--pid-file=%s" % os.path.join(munge_dir, "munged.pid"),
                                     "--log-file=%s" % os.path.join(munge_dir, "munged.log"),
                                     "--seed-file=%s" % os.path.join(munge_dir, "munged.seed")], "munged")
        self.wait_for("munged", lambda: os.path.exists(self.munge_socket), "its socket", "munge/munged.log")
        with open(self.conf, "w", encoding="utf-8") as f:
            f.write(slurm_conf(self.folder, self.node, self.cpus, self.munge_socket, free_port(), free_port()))
        self.start_daemon("slurmctld", ["-D", "-f", self.conf], "slurmctld")
        self.start_daemon("slurmd", ["-D", "-f", self.conf], "slurmd")
        self.wait_for("slurmd", self.node_idle, "the node idle in sinfo", "slurmd.log", IDLE_WAIT)

    def node_idle(self):
        proc = self.command("sinfo", "-h", "-n", self.node, "-o", "%t", timeout=20)
        return proc.returncode == 0 and proc.stdout.strip() == "idle"

    def wait_for(self, name, ready, what, log_name, seconds=20):
        deadline = time.monotonic() + seconds
        while not ready():
            for daemon, proc in self.daemons:
                if proc.poll() is not None:
                    raise ClusterError("%s exited %d before %s showed:\n%s%s" % (
                        daemon, proc.returncode, what, self.log(daemon + ".out"), self.log(log_name)))
            if time.monotonic() > deadline:
                raise ClusterError("%s: no sign of %s after %d s:\n%s" % (name, what, seconds, self.log(log_name)))
            time.sleep(0.3)

    def job_state(self, job_id):
        """The job's state as the controller tells it (COMPLETED, FAILED, ...);
        for an array the states of its tasks, joined by commas."""
        proc = self.command("squeue", "-h", "-j", str(job_id), "-t", "all", "-r", "-o", "%T")
        states = sorted(set(proc.stdout.split()))
        return ",".join(states) if proc.returncode == 0 and states else "UNKNOWN"

    def wait_job(self, job_id, seconds):
        """The job's state once it has ended (or 'TIMEOUT' here after `seconds`)."""
        deadline = time.monotonic() + seconds
        live = {"PENDING", "CONFIGURING", "RUNNING", "COMPLETING", "SUSPENDED", "REQUEUED", "RESIZING"}
        while time.monotonic() < deadline:
            state = self.job_state(job_id)
            if state != "UNKNOWN" and not live & set(state.split(",")):
                return state
            time.sleep(0.25)
        return "TIMEOUT (still %s)" % self.job_state(job_id)

    def cancel_all(self):
        """Cancels every job still known to this cluster (only this test's
        jobs can be there) and waits briefly for them to go."""
        proc = self.command("squeue", "-h", "-o", "%A")
        jobs = proc.stdout.split() if proc.returncode == 0 else []
        if jobs:
            self.command("scancel", *jobs)
            deadline = time.monotonic() + STOP_WAIT
            while time.monotonic() < deadline and self.command("squeue", "-h", "-o", "%A").stdout.split():
                time.sleep(0.5)

    def stop(self):
        """Stops every daemon started here, by its pid, the last started first."""
        if any(name == "slurmctld" and proc.poll() is None for name, proc in self.daemons):
            try:
                self.cancel_all()
            except (OSError, subprocess.SubprocessError):
                pass
        while self.daemons:
            name, proc = self.daemons.pop()
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(STOP_WAIT)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()


@contextlib.contextmanager
def running():
    """A started cluster for the block; SkipTest when the packages are not
    installed, ClusterError when the daemons do not come up."""
    require_programs()
    folder = tempfile.mkdtemp(prefix="quorvex-slurm-")
    os.chmod(folder, 0o700)   # munged refuses a key or socket under a folder others may write
    cluster = Cluster(folder)
    # SIGTERM (a test runner giving up) unwinds like Ctrl-C, through the stop below
    previous = signal.signal(signal.SIGTERM, interrupted)
    try:
        cluster.start()
        yield cluster
    finally:
        try:
            cluster.stop()
        finally:
            signal.signal(signal.SIGTERM, previous)
            shutil.rmtree(folder, ignore_errors=True)


def interrupted(signum, frame):
    raise KeyboardInterrupt("signal %d" % signum)
