"""The README and docs/ hold: their quick commands run as written, their links
and layout tables name files that exist, and every module has its row.

The marker convention is in tests/docs/documented.py (and docs/README.md)."""
import glob
import os
import subprocess
import textwrap
import unittest

from tests.docs import documented
from tests.support import folders, qv_support

ROOT = qv_support.SOURCE_DIR
README = os.path.join(ROOT, "README.md")
ARCHITECTURE = os.path.join(ROOT, "docs", "architecture.md")

# Folders whose every module must have its place in the architecture page's
# table of modules (`__init__.py` aside: it only makes the folder a package).
PYTHON_FOLDERS = ("quorvex_tools/", "quorvex_tools/lab/", "quorvex_tools/lab/slurm/",
                  "quorvex_tools/page_server/", "bench/", "tools/", "tools/windows/", "host/")
MODULE_EXTENSIONS = (".py", ".js", ".sh", ".sbatch", ".c", ".h")


def documents():
    return [README] + sorted(glob.glob(os.path.join(ROOT, "docs", "*.md")))


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def tracked_files(folder):
    listed = subprocess.run(["git", "-C", ROOT, "ls-files", "--", folder],
                            stdout=subprocess.PIPE, text=True, check=True).stdout.split()
    return [path for path in listed if os.path.dirname(path) + "/" == folder]


class ParsingTest(unittest.TestCase):
    """The convention read off a small page, each way a line can be."""

    PAGE = textwrap.dedent("""\
        ```sh quick
        # a comment, not a command
        tools/python -m quorvex_tools.size 100 10 \\
            30 1
        # expect: Best chip
        # expect: exact
        ./lab.sh --window 0
        # exit: 2
        ```

        ```sh
        ./test.sh
        ```

        ```
        quick words in a plain block
        ```
        """)

    def test_commands_with_their_claims(self):
        commands = documented.quick_commands(self.PAGE, "page")
        self.assertEqual(
            [(c.line, c.text, c.exit_code, c.expected) for c in commands],
            [(3, "tools/python -m quorvex_tools.size 100 10 30 1", 0, ["Best chip", "exact"]),
             (7, "./lab.sh --window 0", 2, [])])

    def test_layout_rows_and_their_missing_names(self):
        folder = folders.temporary_folder(self)
        os.makedirs(os.path.join(folder, "pkg", "sub"))
        for name in ("pkg/a.py", "pkg/sub/b.py"):
            open(os.path.join(folder, name), "w").close()
        table = ("| Folder | What |\n|---|---|\n"
                 "| `pkg/` | `a.py` (one), `sub/b.py`, `gone.py`, `pkg/sub/b.py`, `--flag` |\n"
                 "| `nowhere/` | `x.py` |\n| `text` | `c.py` |\n")
        rows = documented.layout_rows(table, "t")
        self.assertEqual([(r.folder, r.names) for r in rows],
                         [("pkg/", ["a.py", "sub/b.py", "gone.py", "pkg/sub/b.py", "--flag"]),
                          ("nowhere/", ["x.py"])])
        self.assertEqual([documented.missing_paths(r, folder) for r in rows],
                         [["pkg/gone.py"], ["nowhere/", "nowhere/x.py"]])

    def test_links(self):
        text = "see [the lab](docs/lab.md#files), `docs/play.md` and [x](https://a.b/c) [y](cluster.md)"
        self.assertEqual(documented.docs_links(text), ["docs/lab.md", "docs/play.md"])
        self.assertEqual(documented.relative_links(text), ["cluster.md", "docs/lab.md"])


class RunnerTest(unittest.TestCase):
    """A command that ends otherwise, or says otherwise, than its page says is a fault."""

    def test_claims_held_and_broken(self):
        folder = folders.temporary_folder(self)
        cases = [
            ("echo one; echo two", 0, ["two"], []),
            ("echo one", 0, ["three"], ["no line holds 'three'"]),
            ("exit 2", 0, [], ["exit 2, not 0"]),
            ("echo refused >&2; exit 2", 2, ["refused"], []),
        ]
        for text, code, expected, faults in cases:
            with self.subTest(text):
                command = documented.Command("t", 1, text, code, expected)
                self.assertEqual(documented.run(command, folder, dict(os.environ)).faults, faults)


class LeftBehindTest(unittest.TestCase):
    """What commands run in a mirror leave, and which of it git would show in the checkout."""

    def test_files_left_and_those_git_shows(self):
        root = folders.temporary_folder(self)
        build = os.path.join(root, "build")
        os.makedirs(os.path.join(build, "python"))
        subprocess.run(["git", "init", "-q", root], check=True)
        with open(os.path.join(root, ".gitignore"), "w") as f:
            f.write("/build*/\n")
        folder = folders.temporary_folder(self)
        documented.mirror(root, build, folder)
        made = [  # a path a command writes, whether git would show it as untracked
            ("part-1.json", True),
            ("play-data/run.sqlite3", True),
            ("build/part-1.json", False),
            ("build/play-data/run.sqlite3", False),
        ]
        for name, shown in made:
            os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
            open(os.path.join(folder, name), "w").close()
        left = documented.left_behind(folder)
        self.assertEqual(left, sorted(["part-1.json", "play-data", "play-data/run.sqlite3", "build/part-1.json",
                                       "build/play-data", "build/play-data/run.sqlite3"]))
        self.assertEqual(documented.not_ignored(root, left),
                         sorted(["play-data"] + [name for name, shown in made if shown]))


class DocumentsTest(unittest.TestCase):
    """The README and the pages of docs/ against the tree."""

    def test_readme_links_name_pages_that_exist(self):
        links = documented.docs_links(read(README))
        self.assertTrue(links, "the README names no page of docs/")
        for link in links:
            with self.subTest(link):
                self.assertTrue(os.path.exists(os.path.join(ROOT, link)), link)

    def test_every_page_of_docs_is_reached_from_the_readme_or_the_index(self):
        named = set(documented.docs_links(read(README)))
        named |= {"docs/" + link for link in documented.relative_links(read(os.path.join(ROOT, "docs", "README.md")))}
        for page in glob.glob(os.path.join(ROOT, "docs", "*.md")):
            with self.subTest(page):
                self.assertIn(os.path.relpath(page, ROOT), named | {"docs/README.md"})

    def test_links_between_pages_name_files_that_exist(self):
        for path in documents():
            for link in documented.relative_links(read(path)):
                with self.subTest(document=os.path.basename(path), link=link):
                    self.assertTrue(os.path.exists(os.path.join(os.path.dirname(path), link)), link)

    def test_layout_tables_name_files_that_exist(self):
        for path in (README, ARCHITECTURE):
            rows = documented.layout_rows(read(path), path)
            self.assertTrue(rows, f"{path} has no layout table")
            for row in rows:
                with self.subTest(document=os.path.basename(path), folder=row.folder):
                    self.assertEqual(documented.missing_paths(row, ROOT), [])

    def test_every_module_has_its_place_in_the_architecture_page(self):
        rows = {row.folder: row for row in documented.layout_rows(read(ARCHITECTURE), ARCHITECTURE)}
        for folder in PYTHON_FOLDERS:
            with self.subTest(folder):
                self.assertIn(folder, rows)
                named = {os.path.basename(n) for n in rows[folder].names}
                modules = [os.path.basename(p) for p in tracked_files(folder)
                           if p.endswith(MODULE_EXTENSIONS) and not p.endswith("__init__.py")]
                self.assertTrue(modules, folder)
                self.assertEqual(sorted(m for m in modules if m not in named), [])


@unittest.skipIf(os.environ.get("QV_SANITIZED"), "the documented commands run as a person runs them: the normal build")
@unittest.skipUnless(qv_support.module_built("Quorvex"), "the modules are not built")
class QuickCommandsTest(unittest.TestCase):
    """Every command of a quick block, in a copy of the checkout made of links."""

    def test_quick_commands_run_as_written(self):
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("QV_", "PYTHON", "LD_PRELOAD"))}
        env["PYTHONDONTWRITEBYTECODE"] = "1"
        env.pop("DISPLAY", None)
        ran = 0
        for path in documents():
            commands = documented.quick_commands(read(path), path)
            if not commands:
                continue
            folder = folders.temporary_folder(self, "qv-docs-")
            documented.mirror(ROOT, os.path.dirname(qv_support.MODULE_DIR), folder)
            for command in commands:
                with self.subTest(document=os.path.relpath(path, ROOT), line=command.line,
                                  command=command.text):
                    outcome = documented.run(command, folder, env)
                    self.assertEqual(outcome.faults, [], outcome.output[-3000:])
                ran += 1
            with self.subTest(document=os.path.relpath(path, ROOT), left="untracked files"):
                # run in the checkout itself, the commands would leave these for git status to show
                self.assertEqual(documented.not_ignored(ROOT, documented.left_behind(folder)), [])
        self.assertGreater(ran, 0, "no quick command found")
        readme = documented.quick_commands(read(README), README)
        self.assertIn("./play.sh --help", [c.text for c in readme])


if __name__ == "__main__":
    unittest.main()
