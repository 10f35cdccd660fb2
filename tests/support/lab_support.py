"""Running the lab and the play command as a person would, for the lab's tests."""
import json
import os
import re
import subprocess

from tests.support.qv_support import MODULE_DIR, SOURCE_DIR, tool_command  # noqa: F401  (SOURCE_DIR: for the tests)
from quorvex_tools.engine_contract import WON, run_record

LAB = tool_command("lab")
PLAY = tool_command("play")


def environment():
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "RULVANTA_SMTP_HOST")}
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    return env


def lab_command(*flags):
    return LAB + ["--module-dir", MODULE_DIR] + [str(f) for f in flags]


def lab(*flags, timeout=600):
    return subprocess.run(lab_command(*flags), capture_output=True, text=True, env=environment(),
                          timeout=timeout)


def lab_json(path, *flags):
    proc = lab("--json", path, *flags)
    if proc.returncode != 0:
        raise AssertionError("lab.sh exited %d: %s" % (proc.returncode, proc.stderr[-2000:]))
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def play(data_dir, *flags):
    """What `play.sh --no-live-stats` says of one run: (outcome, final balance, table spins)."""
    proc = subprocess.run(PLAY + ["--module-dir", MODULE_DIR, "--data-dir", data_dir,
                           "--no-live-stats", "--quiet-table"] + [str(f) for f in flags],
                          capture_output=True, text=True, env=environment(), timeout=300, cwd=data_dir)
    outcome = re.search(r"^outcome: (.*)$", proc.stdout, re.M)
    record = re.search(r"^record: (.*)$", proc.stdout, re.M)
    ledger = re.search(r"^table ledger: (\d+) spins played", proc.stdout, re.M)
    if not (outcome and record and ledger):
        raise AssertionError("play.py gave no summary (exit %d): %s" % (proc.returncode,
                                                                       (proc.stdout + proc.stderr)[-2000:]))
    final_balance = run_record(eval(record.group(1), {})).balance  # a printed list of plain values
    return outcome.group(1), final_balance, int(ledger.group(1))


def best_first(rows):
    """rows.Row in the order the flags list the combinations, sorted by the
    chance of "Won", the first of equal ones first (the order a sweep's
    rows take when no rank is asked of them)."""
    order = sorted(range(len(rows)), key=lambda i: (-rows[i].summary.share(WON), i))
    return [rows[i] for i in order]
