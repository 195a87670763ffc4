#!/bin/bash
# Starts quillora from its own folder (build/bin/), where it keeps its
# database, Database/quilloraDB.abs: the delivered file is copied there on the
# first run and kept afterwards (it holds your blogs and posts). The updater
# starts the program again in that same folder.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=$(realpath -m "${BUILD_DIR:-build}")
bin="$BUILD_DIR/bin"
mkdir -p "$bin/Database"
if [[ ! -f $bin/Database/quilloraDB.abs ]]; then
    # Earlier runs kept the database in run/Database/: it moves along.
    if [[ -f run/Database/quilloraDB.abs ]]; then
        for f in run/Database/quilloraDB.abs run/Database/quilloraDB.abs-wal run/Database/quilloraDB.abs-shm; do
            if [[ -f $f ]]; then mv -n "$f" "$bin/Database/"; fi
        done
    else
        cp -n "$BUILD_DIR/Database/quilloraDB.abs" "$bin/Database/"
    fi
fi
cd "$bin"
# Chromium (behind the HTML editor) refuses its sandbox for root.
[[ $(id -u) -eq 0 ]] && export QTWEBENGINE_DISABLE_SANDBOX=1
exec ./quillora "$@"
