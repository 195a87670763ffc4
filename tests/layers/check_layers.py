#!/usr/bin/python3
"""Fails when an #include or a link crosses the layers of the tree.

platform -> core -> ui -> content -> app (updater beside app): a file may
include headers of its own layer and of the layers below it, never above,
and a library may link only libraries of its own layer or below. content/
sits above ui/ because its windows are built on ui's controls. app/ and
updater/ stand side by side: neither includes nor links the other.

Links follow the headers: a public header (a header of a library included
by a file of another target, or by another public header of its own
library) includes headers only of libraries its library links PUBLIC, and a
library links another of ours PUBLIC only when one of its public headers
includes a header of it; what only its sources need it links PRIVATE.

What the widget-free build holds (every folder listed before GUI in
quillora_add_subdirs, and every folder below it) includes no widget header:
none of Qt's widget modules (Qt Widgets, every Qt *Widgets module, Qt Charts,
Qt Print Support, QScintilla) and none of our own headers that live in a
folder marked GUI; nor does it link a library built in such a folder.

Headers are included by their base name, with quotes or angle brackets, so
every base name must be unique in the tree. Every top folder holding sources
is one of the layers, so none escapes the check. The build lists its folders
and sources: no CMake file globs or reads a folder's sources, and what is GUI
is said only by the GUI mark of quillora_add_subdirs and quillora_add_test
(no marker files, no tests of which targets happen to exist). A library is
named after its folder: quillora_ and the folder's path below its layer with _
for /, the layer first where two layers have a folder of that name
(quillora_core_pictures, quillora_ui_pictures); app/, the composition root,
names its parts freely.

Usage: check_layers.py SOURCE_DIR QT_INCLUDE_DIR [--expect FILE]
With --expect, the crossings found must be exactly the lines of FILE (the
planted tree of fixtures/planted holds one of each kind the check knows).
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import planted_faults  # noqa: E402

# Layer of each top folder; a file may include or link only what sits at or below it.
LAYERS = {"platform": 0, "core": 1, "ui": 2, "content": 3, "app": 4, "updater": 4}
# Top folders that hold no program code of a layer.
OTHER_TOPS = {"tests", "bench", "cmake", "scripts", "Database"}
EXTRA_WIDGET_MODULES = ("QtCharts", "QtPrintSupport", "QtDataVisualization", "QtUiTools", "QtDesigner")
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc", ".cxx")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# Ways around the listed sources and the one GUI mark; an imported target of our own may be tested.
BUILD_FAULTS = [
    (re.compile(r'file\s*\(\s*GLOB', re.I), "lists no sources by a glob"),
    (re.compile(r'aux_source_directory\s*\(', re.I), "lists no sources by reading a folder"),
    (re.compile(r'if\s*\(\s*(NOT\s+)?TARGET\s+(?!Quillora::)', re.I), "tests whether a target exists"),
]
SKIPPED = {".git", "fixtures"}
COMMAND = re.compile(r'\b(quillora_add_subdirs|add_library|add_executable|target_link_libraries)\s*\(', re.I)
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE", "LINK_INTERFACE_LIBRARIES"}
# The keywords after which a link reaches the target's users too (a plain link does as well).
PUBLIC_LINKS = {"PUBLIC", "INTERFACE", "LINK_PUBLIC", "LINK_INTERFACE_LIBRARIES"}
# Top folders of the same rank that still never include or link each other.
SIDE_BY_SIDE = {"app", "updater"}
# Where files that include the layers' headers live besides the layers.
USER_TOPS = ("tests", "bench")


def code_lines(path):
    """The lines of a CMake file without their comments."""
    with open(path, encoding="utf-8", errors="replace") as text:
        return [line.split("#", 1)[0] for line in text]


def cmake_commands(path):
    """(command, arguments, line) of the commands the checker reads, arguments split on blanks."""
    text = "\n".join(line.rstrip("\n") for line in code_lines(path))
    found = []
    for match in COMMAND.finditer(text):
        depth, end = 1, match.end()
        while end < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[end], 0)
            end += 1
        line = text.count("\n", 0, match.start()) + 1
        found.append((match.group(1).lower(), text[match.end():end - 1].split(), line))
    return found


def link_arguments(args):
    """(library, True when linked PUBLIC) of target_link_libraries' arguments after the target."""
    public, found = True, []
    for arg in args:
        if arg in LINK_KEYWORDS:
            public = arg in PUBLIC_LINKS
        else:
            found.append((arg, public))
    return found


def build_folders(root):
    """Each folder the build adds, with True when it holds widgets; the targets by folder, their links,
    the libraries and the sources each target lists."""
    folders, targets, links, libraries, sources = {}, {}, [], {}, {}
    pending = [("", False)]
    while pending:
        folder, gui = pending.pop()
        folders[folder] = gui
        listing = os.path.join(root, folder, "CMakeLists.txt")
        if not os.path.isfile(listing):
            continue
        for command, args, line in cmake_commands(listing):
            if command == "quillora_add_subdirs":
                marked = False
                for arg in args:
                    if arg == "GUI":
                        marked = True
                    else:
                        pending.append((os.path.normpath(os.path.join(folder, arg)), gui or marked))
            elif command in ("add_library", "add_executable") and args:
                targets[args[0]] = folder
                sources[args[0]] = {os.path.normpath(os.path.join(folder, a)) for a in args[1:]
                                    if a.endswith(SOURCE_ENDINGS)}
                if command == "add_library" and "IMPORTED" not in args:
                    libraries[args[0]] = (folder, f"{os.path.relpath(listing, root)}:{line}")
            elif command == "target_link_libraries" and args:
                links.append((folder, args[0], link_arguments(args[1:]), f"{os.path.relpath(listing, root)}:{line}"))
    return folders, targets, links, libraries, sources


def top_of(rel):
    return rel.split(os.sep)[0]


def gui_of(rel, folders):
    """Whether the nearest folder the build adds above rel holds widgets."""
    folder = os.path.dirname(rel)
    while folder not in folders and folder:
        folder = os.path.dirname(folder)
    return folders.get(folder, False)


def qt_modules(qt_include):
    """The widget modules of Qt and QScintilla, and the modules on this machine free of widgets."""
    widgets = {m for m in os.listdir(qt_include) if m.endswith("Widgets")} | set(EXTRA_WIDGET_MODULES) | {"Qsci"}
    return widgets, [m for m in sorted(os.listdir(qt_include)) if m not in widgets]


QT_HEADER = re.compile(r'^(Q[A-Z]\w*|Qt\w+/.+|Qsci/.+)$')


def qt_widget_header(name, qt_include, widgets, free):
    """True when <name> is a Qt or QScintilla header that is not one of a widget-free Qt module.

    A Qt class header of a module this machine lacks counts as a widget header: widget-free code
    includes only what it can be seen to be free of widgets."""
    if not QT_HEADER.match(name):
        return False
    first = name.split("/")[0]
    if first in widgets:
        return True
    if "/" in name:
        return False
    return not any(os.path.isfile(os.path.join(qt_include, module, name)) for module in free)


def source_files(root, faults):
    for top in sorted(os.listdir(root)):
        if top in SKIPPED or top.startswith(("build", ".")) or not os.path.isdir(os.path.join(root, top)):
            continue
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in SKIPPED)
            code = sorted(name for name in files if name.endswith(SOURCE_ENDINGS))
            if top in OTHER_TOPS or not code:
                continue
            if top not in LAYERS:
                faults.append(f"{top}/: a top folder of sources that is no layer ({', '.join(LAYERS)})")
                break
            for name in code:
                yield os.path.relpath(os.path.join(folder, name), root)


def build_faults(root):
    faults = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIPPED and not d.startswith("build")]
        rel_folder = os.path.relpath(folder, root)
        for name in files:
            rel = os.path.normpath(os.path.join(rel_folder, name))
            if name == "GUI" and top_of(rel_folder) in LAYERS.keys() | {"tests", "bench"}:
                faults.append(f"{rel}: a GUI marker file (mark the folder GUI where its parent lists it)")
            if name != "CMakeLists.txt" and not name.endswith(".cmake"):
                continue
            for number, code in enumerate(code_lines(os.path.join(folder, name)), 1):
                for pattern, rule in BUILD_FAULTS:
                    if pattern.search(code):
                        faults.append(f"{rel}:{number}: the build {rule}")
    return faults


def library_names(root, libraries):
    """Faults of libraries not named after their folders."""
    below = {}
    for folder, _ in libraries.values():
        if top_of(folder) in LAYERS and folder != top_of(folder):
            below.setdefault(folder.split(os.sep, 1)[1], set()).add(top_of(folder))
    faults = []
    for library, (folder, where) in sorted(libraries.items(), key=lambda item: item[1][1]):
        top = top_of(folder)
        if top not in LAYERS or top == "app":
            continue
        path = folder.split(os.sep, 1)[1] if os.sep in folder else ""
        name = "quillora_" + (path or top).replace(os.sep, "_")
        if len(below.get(path, ())) > 1:
            name = f"quillora_{top}_" + path.replace(os.sep, "_")
        if library != name:
            faults.append(f"{where}: the library of {folder}/ is {library}, not {name}")
    return faults


def link_faults(folders, targets, links):
    faults = []
    for folder, target, libraries, where in links:
        top = top_of(folder)
        if top not in LAYERS:
            continue
        for library, _ in libraries:
            home = targets.get(library)
            if home is None or top_of(home) not in LAYERS:
                continue
            if LAYERS[top_of(home)] > LAYERS[top] or crosses_sides(top, top_of(home)):
                faults.append(f"{where}: {target} of {top}/ links {library} of {top_of(home)}/")
            elif not folders.get(folder, False) and folders.get(home, False):
                faults.append(f"{where}: the widget-free {target} links {library}, which holds widgets")
    return faults


def crosses_sides(top, other):
    return top != other and top in SIDE_BY_SIDE and other in SIDE_BY_SIDE


def owners(files, targets, sources):
    """The target each file belongs to: the one that lists it, else the only target of its folder."""
    by_folder = {}
    for target, folder in targets.items():
        by_folder.setdefault(folder, []).append(target)
    found = {}
    for rel in files:
        listed = [t for t in by_folder.get(os.path.dirname(rel), []) if rel in sources.get(t, ())]
        if not listed:
            listed = by_folder.get(os.path.dirname(rel), [])
        if len(listed) == 1:
            found[rel] = listed[0]
    return found


def header_link_faults(includes, owner, libraries, links):
    """Public headers that include a library their own does not link PUBLIC, and PUBLIC links
    that no public header needs.

    includes holds (file, line, included header of the tree) for every include of one, the
    tests' and benchmarks' included: a header they include is public too."""
    public = set()
    for rel, _, target in includes:
        if target.endswith((".h", ".hpp")) and owner.get(target) in libraries and owner.get(rel) != owner[target]:
            public.add(target)
    grown = True
    while grown:
        grown = False
        for rel, _, target in includes:
            if rel in public and target not in public and owner.get(target) == owner.get(rel):
                public.add(target)
                grown = True
    linked = {}
    for _, target, libs, where in links:
        for library, is_public in libs:
            if is_public and library in libraries:
                linked.setdefault(target, {}).setdefault(library, where)
    faults, needed = [], {}
    for rel, number, target in includes:
        library, other = owner.get(rel), owner.get(target)
        if rel not in public or other is None or other == library or other not in libraries:
            continue
        needed.setdefault(library, set()).add(other)
        if other not in linked.get(library, {}):
            faults.append(f"{rel}:{number}: the public header of {library} includes {target} of {other}, "
                          f"which {library} does not link PUBLIC")
    for library, links_of in sorted(linked.items()):
        if library not in libraries:
            continue
        for other, where in sorted(links_of.items()):
            if other not in needed.get(library, set()):
                faults.append(f"{where}: {library} links {other} PUBLIC, which none of its public headers includes")
    return faults


def user_files(root):
    """The sources of the tests and benchmarks, which include the layers' headers."""
    for top in USER_TOPS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in SKIPPED and not d.startswith("build"))
            for name in sorted(files):
                if name.endswith(SOURCE_ENDINGS):
                    yield os.path.relpath(os.path.join(folder, name), root)


def main():
    root, qt_include = sys.argv[1], sys.argv[2]
    if not os.path.isdir(os.path.join(qt_include, "QtCore")):
        print(f"no Qt headers under {qt_include}")
        return 2
    widgets, free = qt_modules(qt_include)
    faults = []
    folders, targets, links, libraries, sources = build_folders(root)
    files = list(source_files(root, faults))
    home = {}
    for rel in files:
        if rel.endswith((".h", ".hpp")):
            name = os.path.basename(rel)
            if name in home:
                faults.append(f"{rel}: header name also used by {home[name]}")
            home[name] = rel
    includes = []
    for rel in files + list(user_files(root)):
        top = top_of(rel)
        layered = top in LAYERS
        widget_free = layered and not gui_of(rel, folders)
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                name = match.group(2)
                target = home.get(os.path.basename(name))
                if widget_free and qt_widget_header(name, qt_include, widgets, free):
                    faults.append(f"{rel}:{number}: widget-free code includes the widget header {name}")
                if target is None:
                    continue
                includes.append((rel, number, target))
                if not layered:
                    continue
                if LAYERS[top_of(target)] > LAYERS[top] or crosses_sides(top, top_of(target)):
                    faults.append(f"{rel}:{number}: {top}/ includes {target} of {top_of(target)}/")
                elif widget_free and gui_of(target, folders):
                    faults.append(f"{rel}:{number}: widget-free code includes {target}, which holds widgets")
    faults += link_faults(folders, targets, links)
    owner = owners(files + [rel for rel, _, _ in includes], targets, sources)
    faults += header_link_faults(includes, owner, libraries, links)
    faults += library_names(root, libraries)
    faults += build_faults(root)
    expected = sys.argv[4] if len(sys.argv) > 4 and sys.argv[3] == "--expect" else None
    return planted_faults.report(faults, expected, "crossings", f"{len(files)} files read, {len(faults)} crossings")


if __name__ == "__main__":
    sys.exit(main())
