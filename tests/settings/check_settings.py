#!/usr/bin/python3
"""Fails when a setting of the code is missing from the README's settings table.

Every setting is a Settings::Key, declared with its built-in value in the
header of the code that reads it. This check reads the sources of the
program's layers for every such declaration (`Settings::Key Name{"Group/Name"
...}`, `Key Name = {...}`, a `Key{"..."}` made where it is used, or a braced
key handed straight to a Settings:: function) and the table under "##
Settings" of README.md, whose first column names one or more keys in
backticks. It reports a key the table does not list, a key the table lists
that no code declares, and a key declared twice (one home for each).

Usage: check_settings.py SOURCE_DIR [--expect FILE]
With --expect, the faults found must be exactly the lines of FILE (the
planted tree of fixtures/planted holds one of each kind the check knows).
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import planted_faults  # noqa: E402

TOPS = ("platform", "core", "ui", "content", "app", "updater")
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc", ".cxx")
SKIPPED = {".git", "fixtures"}
# A declared key: the type Key, an optional name, an optional "=", the brace and the name's literal.
DECLARED = re.compile(r'\bKey\s*(?:\w+\s*)?=?\s*\{\s*"([^"\\]*)"')
# A braced key handed to a function of Settings without its type.
HANDED = re.compile(r'\bSettings::\w+\s*\(\s*(?:[^(){};"]*,\s*)?\{\s*"([^"\\]*)"')
KEY_IN_CELL = re.compile(r'`([^`]+)`')


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def without_comments(text):
    """The text with its comments blanked (line breaks kept, so lines still count)."""
    out = []
    i = 0
    while i < len(text):
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = len(text) if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = len(text) if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif text[i] == '"':
            end = i + 1
            while end < len(text) and text[end] != '"':
                end += 2 if text[end] == "\\" else 1
            out.append(text[i:end + 1])
            i = end + 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def declared_keys(root):
    """(key, "path:line") for every key the sources declare, in file order."""
    keys = []
    for top in TOPS:
        for folder, dirs, names in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in SKIPPED)
            for name in sorted(names):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = without_comments(f.read())
                rel = os.path.relpath(path, root)
                found = [(m.start(1), m.group(1)) for m in DECLARED.finditer(text)]
                found += [(m.start(1), m.group(1)) for m in HANDED.finditer(text)]
                for offset, key in sorted(set(found)):
                    keys.append((key, f"{rel}:{line_of(text, offset)}"))
    return keys


def table_keys(root):
    """(key, "README.md:line") for every key the first column of the settings table names."""
    keys = []
    inside = False
    with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if line.startswith("## "):
                inside = line.strip() == "## Settings"
                continue
            if not inside or not line.startswith("|"):
                continue
            cells = line.split("|")
            if len(cells) < 3 or set(cells[1].strip()) <= set("-: "):
                continue
            for key in KEY_IN_CELL.findall(cells[1]):
                keys.append((key, f"README.md:{number}"))
    return keys


def faults_of(root):
    faults = []
    declared = declared_keys(root)
    listed = table_keys(root)
    listed_names = {key for key, _ in listed}
    first = {}
    for key, where in declared:
        if key in first:
            faults.append(f"{where}: the setting {key} is declared again (first at {first[key]})")
            continue
        first[key] = where
        if key not in listed_names:
            faults.append(f"{where}: the setting {key} is missing from the README's settings table")
    for key, where in listed:
        if key not in first:
            faults.append(f"{where}: the settings table lists {key}, which no code declares")
    return faults, len(first)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    faults, count = faults_of(sys.argv[1])
    expected = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--expect" else None
    return planted_faults.report(faults, expected, "faults", f"{count} settings declared, {len(faults)} faults")


if __name__ == "__main__":
    sys.exit(main())
