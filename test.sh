#!/usr/bin/env bash
# Builds everything and runs every test through CTest.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
cmake --build "$BUILD" -j "$JOBS"
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" "$@"
