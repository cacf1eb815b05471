#!/usr/bin/env bash
# Builds the game and starts it. Extra arguments go to the game (try --help).
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
cmake --build "$BUILD" --target skirmish -j "$JOBS"
exec "$BUILD/skirmish" "$@"
