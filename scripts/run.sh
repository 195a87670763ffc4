#!/bin/bash
# Starts quillora in the run/ folder with its own copy of the delivered
# database (kept across runs: it holds your blogs and posts).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
mkdir -p run/Database
[[ -f run/Database/quilloraDB.abs ]] || cp "$BUILD_DIR/Database/quilloraDB.abs" run/Database/
cd run
# Chromium (behind the HTML editor) refuses its sandbox for root.
[[ $(id -u) -eq 0 ]] && export QTWEBENGINE_DISABLE_SANDBOX=1
exec "../$BUILD_DIR/bin/quillora" "$@"
