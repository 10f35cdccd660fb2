"""The names the two modules look up, read from their C++ sources, so that a
lookup added to the code is fuzzed without editing a list.

Three forms name a looked-up text:
  const Name kOs("os"), kPath("path");      (also static / inline, several per
                                            declaration, over several lines)
  bind(dict, "time", import_module(...))    the names a module binds at load
  import_module("tempfile")                 modules imported at the moment of use
Files under engine/ belong to Quorvex, under installer/ to
Add_strategy_Quorvex, under pylayer/ to both.
"""
import os
import re

SOURCE_FOLDERS = {"engine": ("Quorvex",), "installer": ("Add_strategy_Quorvex",),
                  "pylayer": ("Quorvex", "Add_strategy_Quorvex")}

_TEXT = r'"((?:[^"\\]|\\.)*)"'
_NAME_DECLARATION = re.compile(r"\bconst\s+Name\s+([^;]*);", re.S)
_NAME_ITEM = re.compile(r"\b\w+\s*\(\s*" + _TEXT + r"\s*\)")
_BIND = re.compile(r"\bbind\s*\(\s*\w+\s*,\s*" + _TEXT)
_IMPORT = re.compile(r"\bimport_module\s*\(\s*" + _TEXT + r"\s*\)")


def _strip_comments(code):
    code = re.sub(r"/\*.*?\*/", " ", code, flags=re.S)
    return re.sub(r"//[^\n]*", " ", code)


def texts_in(code):
    """(kind, text) pairs in one file's code: kind "name", "bind" or "import"."""
    code = _strip_comments(code)
    found = []
    for declaration in _NAME_DECLARATION.finditer(code):
        found += [("name", m.group(1)) for m in _NAME_ITEM.finditer(declaration.group(1))]
    found += [("bind", m.group(1)) for m in _BIND.finditer(code)]
    found += [("import", m.group(1)) for m in _IMPORT.finditer(code)]
    return found


def looked_up_names(source_dir):
    """{module name: {text: set of kinds}} over every .cpp/.hpp file."""
    names = {}
    for folder, modules in SOURCE_FOLDERS.items():
        for here, _, files in sorted(os.walk(os.path.join(source_dir, folder))):
            for file in sorted(files):
                if not file.endswith((".cpp", ".hpp")):
                    continue
                with open(os.path.join(here, file), encoding="utf-8") as f:
                    pairs = texts_in(f.read())
                for module in modules:
                    for kind, text in pairs:
                        names.setdefault(module, {}).setdefault(text, set()).add(kind)
    return names
