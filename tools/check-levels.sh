#!/usr/bin/env bash
# Plays every level of the catalogue headless twice with the demo player: spending all the
# coins (a sensible placement, which should win) and spending only a third of them (a careless
# one, which should lose). Prints one line per level with the two results; under it, on standard
# error, its scene, how many of the player's units are left after the sensible battle (the margin
# of the win) and how many enemies after the careless one. Exits with 1 when a level is not won
# and lost as designed.
# Usage: tools/check-levels.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=${1:-$ROOT/build}/skirmish
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
i=0
failed=0
for coins in $(grep -o '"playerCoins": *[0-9]*' "$ROOT/content/resources/Level data.json" | grep -o '[0-9]*$'); do
  results=() left=() scene=
  for budget in "$coins" $((coins / 3)); do
    out=$("$BIN" --headless --level "$i" --demo-budget "$budget" --prefs "$tmp/$i-$budget.db" 2>/dev/null || true)
    result=$(grep -o 'result: [A-Za-z]*' <<<"$out" | tail -1 | cut -d' ' -f2 || true)
    results+=("${result:-none}")
    last=$(grep '^t=' <<<"$out" | tail -1 || true)
    if [ "$budget" = "$coins" ]; then
      left+=("$(sed -n 's/.*knights *\([0-9]*\).*/\1/p' <<<"$last")")
      scene=$(sed -n 's/^demo: placing [0-9]* coins of troops on //p' <<<"$out" | head -1)
    else
      left+=("$(sed -n 's/.*enemies *\([0-9]*\).*/\1/p' <<<"$last")")
    fi
  done
  # The verdict line keeps its established form, alone on its line; the scene and the margins
  # go to standard error, indented under it.
  printf 'level %d (%d coins): full budget %s, a third %s\n' "$((i + 1))" "$coins" "${results[0]}" "${results[1]}"
  printf '  %s: %s units left after the full budget, %s enemies left after a third\n' \
    "${scene:-?}" "${left[0]:-?}" "${left[1]:-?}" >&2
  [ "${results[0]}" = Victory ] && [ "${results[1]}" = Defeat ] || failed=1
  i=$((i + 1))
done
exit "$failed"
