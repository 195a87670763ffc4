#!/usr/bin/python3
"""Fails when a C++ source or header of the tree is not laid out as the
tree's .clang-format says (clang-format --dry-run --Werror).

The files are those git knows of or would add (tracked, and untracked ones
not ignored); outside a git checkout every .cpp and .h below SOURCE_DIR but
in build folders. Before the tree, the check proves itself on two planted
files laid out by the tree's .clang-format: one as it wants, which must
pass (the tree's style is the one read), and one indented otherwise, which
must fail.

Exits 77 (the test shows as skipped) when no clang-format is found.

Usage: check_format.py SOURCE_DIR [CLANG_FORMAT]
"""
import os
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77

# Laid out as the tree's style wants; the default style would join it into
# one line.
PLANTED_GOOD = "int planted(int x)\n{\n    return x;\n}\n"
# The same with two-space indents.
PLANTED_BAD = "int planted(int x)\n{\n  return x;\n}\n"


def sources(root):
    try:
        out = subprocess.run(
            ["git", "-C", root, "ls-files", "-z", "--cached", "--others", "--exclude-standard", "--", "*.cpp", "*.h"],
            check=True, capture_output=True).stdout
        names = [n for n in out.decode().split("\0") if n]
    except (OSError, subprocess.CalledProcessError):
        names = []
        for top, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if not d.startswith(".")
                       and not os.path.exists(os.path.join(top, d, "CMakeCache.txt"))]
            names += [os.path.relpath(os.path.join(top, f), root) for f in files if f.endswith((".cpp", ".h"))]
    # A file deleted but still in the index is not there to check.
    return sorted({n for n in names if os.path.isfile(os.path.join(root, n))})


def misformatted(clang_format, root, names):
    """The files among names (relative to root) that clang-format would change."""
    bad = set()
    for i in range(0, len(names), 100):
        batch = names[i:i + 100]
        run = subprocess.run([clang_format, "--dry-run", "--Werror", "--style=file"] + batch,
                             cwd=root, capture_output=True, text=True)
        if run.returncode == 0:
            continue
        flagged = {n for n in batch if (n + ":") in run.stderr}
        if not flagged:  # clang-format failed for another reason
            sys.exit("clang-format failed:\n" + run.stderr)
        bad |= flagged
    return sorted(bad)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    root = os.path.abspath(sys.argv[1])
    given = sys.argv[2] if len(sys.argv) == 3 else ""
    clang_format = given if given and os.path.exists(given) else shutil.which("clang-format")
    if not clang_format:
        print("clang-format not found: the layout is not checked")
        return SKIPPED

    with tempfile.TemporaryDirectory() as planted:
        shutil.copy(os.path.join(root, ".clang-format"), planted)
        for name, text in (("good.cpp", PLANTED_GOOD), ("bad.cpp", PLANTED_BAD)):
            with open(os.path.join(planted, name), "w") as f:
                f.write(text)
        found = misformatted(clang_format, planted, ["good.cpp", "bad.cpp"])
        if found != ["bad.cpp"]:
            sys.exit("the check itself is broken: of the planted files it flagged %s, expected only bad.cpp" % found)

    names = sources(root)
    if not names:
        sys.exit("no sources found below " + root)
    bad = misformatted(clang_format, root, names)
    if bad:
        print("%d of %d files are not laid out as .clang-format says; to fix:" % (len(bad), len(names)))
        print("  clang-format -i " + " ".join(bad))
        return 1
    print("%d files laid out as .clang-format says" % len(names))
    return 0


if __name__ == "__main__":
    sys.exit(main())
