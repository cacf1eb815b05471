#!/usr/bin/env bash
# Plays every level of the catalogue headless twice with the demo player: spending all the
# coins (a sensible placement, which should win) and spending only a third of them (a careless
# one, which should lose). Prints one line per level. Usage: tools/check-levels.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=${1:-$ROOT/build}/skirmish
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
i=0
for coins in $(grep -o '"playerCoins": *[0-9]*' "$ROOT/content/resources/Level data.json" | grep -o '[0-9]*$'); do
  results=()
  for budget in "$coins" $((coins / 3)); do
    result=$("$BIN" --headless --level "$i" --demo-budget "$budget" --prefs "$tmp/$i-$budget.db" 2>/dev/null |
             grep -o 'result: [A-Za-z]*' | tail -1 | cut -d' ' -f2 || true)
    results+=("${result:-none}")
  done
  printf 'level %d (%d coins): full budget %s, a third %s\n' "$((i + 1))" "$coins" "${results[0]}" "${results[1]}"
  i=$((i + 1))
done
