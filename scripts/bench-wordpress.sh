#!/bin/bash
# Builds and runs the WordPress benchmark: the Poster Engine sending queued
# posts to a real WordPress on loopback against curl posting the same
# requests. The benchmark starts and stops the WordPress peer itself
# (tests/fixtures/wordpress_peer.py; packages: scripts/install-deps.sh --with-tests).
#   scripts/bench-wordpress.sh [build folder] [posts per round] [rounds]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
ninja -C "$build" bench_wordpress
QUILLORA_FIXTURES="$root/tests/fixtures" QUILLORA_DB_TEMPLATE="$build/Database/quilloraDB.abs" \
    "$build/bench/wordpress/bench_wordpress" "${2:-100}" "${3:-4}"
