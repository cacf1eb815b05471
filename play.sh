#!/usr/bin/env bash
# Builds the game and starts it: in a window when there is a display; without one, the demo
# plays the current level offscreen and writes a screenshot of the battle. Extra arguments go
# to the game (try --help).
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
cmake --build "$BUILD" --target skirmish -j "$JOBS"
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: playing the demo offscreen."
  exec "$BUILD/skirmish" --offscreen --demo --screenshot "$PWD/skirmish-battle.png"
fi
exec "$BUILD/skirmish" "$@"
