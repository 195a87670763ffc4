#!/bin/bash
# Builds everything and runs every test; then builds the widget-free core
# with AddressSanitizer and UndefinedBehaviorSanitizer and runs its tests.
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
BUILD_DIR=build scripts/build.sh
ctest --test-dir build --no-tests=error --output-on-failure -j "$(nproc)" --timeout 600
BUILD_DIR=build-asan BUILD_TYPE=Debug scripts/build.sh -DQUILLORA_CORE_ONLY=ON -DQUILLORA_SANITIZE=ON -DQUILLORA_BUILD_BENCH=OFF
ctest --test-dir build-asan --no-tests=error --output-on-failure -j "$(nproc)" --timeout 600
