"""Checks a Windows extension module file as the interpreter and Windows will
see it, from its PE headers (objdump -p): a 64-bit DLL named for CPython 3.12
(NAME.cp312-win_amd64.pyd), whose one export is PyInit_NAME, and which
imports python312.dll and otherwise only DLLs that every Windows has (no
compiler runtime such as libstdc++-6.dll or libwinpthread-1.dll).

Usage (from the source root): python -m tools.windows.check_pyd [--objdump TOOL] MODULE_NAME FILE
Prints one line per failed check, `MODULE_NAME: CHECK: what is wrong`.
Exit codes: 0 every check held; 1 a check failed; 2 usage.
"""
import os
import re
import subprocess
import sys

from quorvex_tools import cli

SUFFIX = ".cp312-win_amd64.pyd"

# python312.dll, and system DLLs: the kernel, the window manager (the screen
# size), and the C runtime (msvcrt, or the UCRT through its API sets).
ALLOWED_IMPORTS = re.compile(r"^(python312|kernel32|user32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\.dll$",
                             re.IGNORECASE)


def pe_headers(objdump, path):
    done = subprocess.run([objdump, "-p", path], capture_output=True, text=True)
    if done.returncode != 0:
        return None, done.stderr.strip().splitlines()[-1:] or ["objdump failed"]
    return done.stdout, None


def section(text, title):
    """The lines after the line `title`, up to the next empty line."""
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if line.strip() == title:
            body = []
            for row in lines[i + 1:]:
                if not row.strip():
                    break
                body.append(row.strip())
            return body
    return []


def failures(module, path, objdump):
    found = []
    if not os.path.basename(path) == module + SUFFIX:
        found.append("file name: %s is not %s%s" % (os.path.basename(path), module, SUFFIX))
    text, error = pe_headers(objdump, path)
    if text is None:
        return found + ["format: %s" % error[0]]

    if not re.search(r"^Magic\s+020b\b", text, re.MULTILINE):
        found.append("format: not a 64-bit (PE32+) image")
    characteristics = re.search(r"^Characteristics\s+0x([0-9a-fA-F]+)", text, re.MULTILINE)
    if characteristics is None or not int(characteristics.group(1), 16) & 0x2000:
        found.append("format: not a DLL")

    named = [re.sub(r"^\[\s*\d+\]\s*", "", row) for row in section(text, "[Ordinal/Name Pointer] Table")]
    addresses = [row for row in section(text, "Export Address Table -- Ordinal Base 1") if row.startswith("[")]
    wanted = "PyInit_" + module
    if named != [wanted] or len(addresses) != 1:
        exports = ", ".join(named) if named else "nothing by name"
        found.append("exports: %s (%d in all), wanted only %s" % (exports, len(addresses), wanted))

    imports = re.findall(r"^\s*DLL Name:\s*(\S+)", text, re.MULTILINE)
    if not any(name.lower() == "python312.dll" for name in imports):
        found.append("imports: python312.dll is not among %s" % (", ".join(imports) or "no imports"))
    others = [name for name in imports if not ALLOWED_IMPORTS.match(name)]
    if others:
        found.append("imports: %s (not python312.dll or a Windows system DLL)" % ", ".join(others))
    return found


def main(argv):
    parser = cli.Parser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--objdump", default="x86_64-w64-mingw32-objdump", help="the PE objdump to use")
    parser.add_argument("module", help="the module's name (PyInit_<name>)")
    parser.add_argument("file", help="the .pyd file")
    args = parser.parse_args(argv)
    if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", args.module):
        cli.refuse(parser.prog, str(cli.UsageError("MODULE_NAME", "a module name", args.module)))
    if not os.path.isfile(args.file):
        cli.refuse(parser.prog, str(cli.UsageError("FILE", "an existing .pyd file", args.file)))
    found = failures(args.module, args.file, args.objdump)
    for line in found:
        print("%s: %s" % (args.module, line))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
