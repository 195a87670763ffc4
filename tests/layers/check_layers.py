#!/usr/bin/python3
"""Fails when an #include crosses the layers of the tree.

app -> ui, content -> core -> platform: a file may include headers of its own
layer and of the layers below it, never above. core/ includes no widget
header (Qt Widgets, Qt WebEngine Widgets, Qt Charts, QScintilla). Headers are
included by their base name, so every base name must be unique in the tree.
The build lists its folders and sources: no CMake file globs, and what is GUI
is said only by the GUI mark of quillora_add_subdirs and quillora_add_test
(no marker files, no tests of which targets happen to exist).

Usage: check_layers.py SOURCE_DIR QT_INCLUDE_DIR
"""
import os
import re
import sys

# Layer of each top folder; a file may include only what sits at or below it.
LAYERS = {"platform": 0, "core": 1, "ui": 2, "content": 2, "app": 3, "updater": 3}
WIDGET_MODULES = ("QtWidgets", "QtWebEngineWidgets", "QtCharts", "QtOpenGLWidgets", "QtPrintSupport")
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# Ways around the one GUI mark; an imported target of our own may be tested.
BUILD_FAULTS = [
    (re.compile(r'file\s*\(\s*GLOB', re.I), "lists no sources by a glob"),
    (re.compile(r'if\s*\(\s*(NOT\s+)?TARGET\s+(?!Quillora::)', re.I), "tests whether a target exists"),
]
SKIPPED = {"build", ".git", "fixtures"}


def sources(root):
    for top in LAYERS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if name.endswith(SOURCE_ENDINGS):
                    yield top, os.path.join(folder, name)


def widget_header(name, qt_include):
    """True when <name> is a header of a widget module."""
    first = name.split("/")[0]
    if first in WIDGET_MODULES or first == "Qsci":
        return True
    return any(os.path.isfile(os.path.join(qt_include, module, name)) for module in WIDGET_MODULES)


def build_faults(root):
    faults = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIPPED and not d.startswith("build")]
        rel_folder = os.path.relpath(folder, root)
        for name in files:
            rel = os.path.normpath(os.path.join(rel_folder, name))
            if name == "GUI" and rel_folder.split(os.sep)[0] in LAYERS.keys() | {"tests", "bench"}:
                faults.append(f"{rel}: a GUI marker file (mark the folder GUI where its parent lists it)")
            if name != "CMakeLists.txt" and not name.endswith(".cmake"):
                continue
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    code = line.split("#", 1)[0]
                    for pattern, rule in BUILD_FAULTS:
                        if pattern.search(code):
                            faults.append(f"{rel}:{number}: the build {rule}")
    return faults


def main():
    root, qt_include = sys.argv[1], sys.argv[2]
    if not os.path.isdir(os.path.join(qt_include, "QtCore")):
        print(f"no Qt headers under {qt_include}")
        return 2
    files = list(sources(root))
    home = {}
    faults = []
    for top, path in files:
        if path.endswith((".h", ".hpp")):
            name = os.path.basename(path)
            if name in home:
                faults.append(f"{os.path.relpath(path, root)}: header name also used by {home[name][1]}")
            home[name] = (top, os.path.relpath(path, root))
    for top, path in files:
        rel = os.path.relpath(path, root)
        with open(path, encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                quote, name = match.groups()
                if top == "core" and widget_header(name, qt_include):
                    faults.append(f"{rel}:{number}: core includes the widget header {name}")
                target = home.get(os.path.basename(name)) if quote == '"' else None
                if target and LAYERS[target[0]] > LAYERS[top]:
                    faults.append(f"{rel}:{number}: {top}/ includes {target[1]} of {target[0]}/")
    faults += build_faults(root)
    for fault in faults:
        print(fault)
    print(f"{len(files)} files read, {len(faults)} crossings")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
