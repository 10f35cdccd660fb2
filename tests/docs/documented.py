"""What the README and the pages of docs/ state that a test can hold them to.

A fenced block whose info string holds the word `quick` (```` ```sh quick ````)
is a list of commands that finish in seconds: each line is one command (a
line ending in a backslash goes on on the next), run with bash from the root
of a copy of the checkout. After a command, `# exit: N` is the exit code it
must end with (0 when not given) and `# expect: TEXT` a text that one line of
its output (stdout or stderr) must contain; any other `#` line is a comment.
Every other block is run by hand (long runs, a cluster, a browser, a server
that waits for Ctrl-C).
"""
import dataclasses
import os
import re
import subprocess

FENCE = re.compile(r"^```(.*)$")
FILE_NAME = re.compile(r"^[\w.-]+\.(py|js|sh|sbatch|hpp|cpp|c|h|cmake|supp)$")
BACKTICKED = re.compile(r"`([^`]+)`")


@dataclasses.dataclass
class Command:
    """One command of a quick block and what it must do."""
    document: str
    line: int
    text: str
    exit_code: int = 0
    expected: list = dataclasses.field(default_factory=list)


@dataclasses.dataclass
class LayoutRow:
    """A row of a layout table: its folder and the file names it gives."""
    document: str
    folder: str
    names: list


def quick_commands(text, document):
    """The commands of the quick blocks of a Markdown text, in order."""
    commands = []
    in_block = quick = False
    pending = None
    for number, line in enumerate(text.splitlines(), 1):
        fence = FENCE.match(line.strip())
        if fence:
            in_block = not in_block
            quick = in_block and "quick" in fence.group(1).split()
            pending = None
            continue
        if not (in_block and quick):
            continue
        stripped = line.strip()
        if pending is not None:
            pending.text = pending.text[:-1].rstrip() + " " + stripped
            if not pending.text.endswith("\\"):
                pending = None
            continue
        if stripped.startswith("# exit:"):
            commands[-1].exit_code = int(stripped.split(":", 1)[1])
        elif stripped.startswith("# expect:"):
            commands[-1].expected.append(stripped.split(":", 1)[1].strip())
        elif stripped and not stripped.startswith("#"):
            commands.append(Command(document, number, stripped))
            if stripped.endswith("\\"):
                pending = commands[-1]
    return commands


def layout_rows(text, document):
    """The rows of the text's tables whose first cell is a folder (`name/`)."""
    rows = []
    for line in text.splitlines():
        if not line.startswith("| `"):
            continue
        cells = line.split("|")
        folder = BACKTICKED.search(cells[1])
        if not folder or not folder.group(1).endswith("/"):
            continue
        names = BACKTICKED.findall("|".join(cells[2:]))
        rows.append(LayoutRow(document, folder.group(1), names))
    return rows


def missing_paths(row, root):
    """The file names and paths of a layout row that name nothing in `root`."""
    missing = []
    if not os.path.isdir(os.path.join(root, row.folder)):
        missing.append(row.folder)
    for name in row.names:
        if "/" in name and " " not in name:
            if not (os.path.exists(os.path.join(root, name))
                    or os.path.exists(os.path.join(root, row.folder, name))):
                missing.append(name)
        elif FILE_NAME.match(name) and not os.path.exists(os.path.join(root, row.folder, name)):
            missing.append(row.folder + name)
    return missing


def docs_links(text):
    """Every docs/ page the text names, as a path from the root."""
    found = re.findall(r"(?<![\w/])(docs/[\w./-]*[\w/])", text)
    return sorted({link.split("#")[0] for link in found})


def relative_links(text):
    """The targets of the text's Markdown links that are files of the tree."""
    links = re.findall(r"\]\(([^)#\s]+)(?:#[^)]*)?\)", text)
    return sorted({link for link in links if "://" not in link})


@dataclasses.dataclass
class Outcome:
    """What running one command gave, and what was wrong with it."""
    exit_code: int
    output: str
    faults: list


def run(command, folder, env, timeout=300):
    """Runs `command` with bash in `folder`; the faults against its claims."""
    try:
        done = subprocess.run(["bash", "-c", command.text], cwd=folder, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=timeout)
    except subprocess.TimeoutExpired as error:
        return Outcome(-1, error.output or "", [f"did not end within {timeout} s"])
    faults = []
    if done.returncode != command.exit_code:
        faults.append(f"exit {done.returncode}, not {command.exit_code}")
    lines = done.stdout.splitlines()
    for text in command.expected:
        if not any(text in line for line in lines):
            faults.append(f"no line holds {text!r}")
    return Outcome(done.returncode, done.stdout, faults)


def mirror(root, build, folder):
    """Fills `folder` with links to the checkout's top entries and a
    `build` folder of links to the entries of `build`.

    Commands run there write their files into `folder` and its `build`
    (where the documented commands put theirs), never into the checkout;
    the tools find their root, the built modules and the package through
    the links."""
    for name in sorted(os.listdir(root)):
        if name in (".git", "build") or name.startswith("build-"):
            continue
        os.symlink(os.path.join(root, name), os.path.join(folder, name))
    os.mkdir(os.path.join(folder, "build"))
    for name in sorted(os.listdir(build)):
        os.symlink(os.path.join(build, name), os.path.join(folder, "build", name))


def left_behind(folder):
    """What commands run in a mirror made there (paths from `folder`),
    besides the mirror's own links."""
    found = []
    for top, folders, files in os.walk(folder):
        folders[:] = [name for name in folders if not os.path.islink(os.path.join(top, name))]
        for name in files + folders:
            path = os.path.join(top, name)
            if not os.path.islink(path) and os.path.relpath(path, folder) != "build":
                found.append(os.path.relpath(path, folder))
    return sorted(found)


def not_ignored(root, paths):
    """The paths (from the checkout's root) that git would show as untracked there."""
    if not paths:
        return []
    listed = subprocess.run(["git", "-C", root, "check-ignore", "--no-index", "--stdin"], input="\n".join(paths),
                            stdout=subprocess.PIPE, text=True).stdout.splitlines()
    return sorted(set(paths) - set(listed))
