#!/usr/bin/env bash
# Builds everything and runs every test through CTest; arguments after the mode go to ctest.
#   ./test.sh              the suite, without the long fuzz, kill and soak runs
#   ./test.sh --sanitize   the whole suite built with AddressSanitizer and UBSan (build-sanitize/)
#   ./test.sh --fuzz [S]   the libFuzzer targets, built with clang (build-fuzz/), S seconds each (60)
#   ./test.sh --kill       the store kill test: many SIGKILLs of a winning headless run
#   ./test.sh --soak       200 battles in one process, with the peak memory reported
set -euo pipefail
ROOT=$(cd "$(dirname "$0")" && pwd)
mode=default
case "${1:-}" in
  --sanitize | --fuzz | --kill | --soak) mode=${1#--}; shift ;;
esac

case "$mode" in
  sanitize)
    export SKIRMISH_BUILD_DIR=${SKIRMISH_BUILD_DIR:-$ROOT/build-sanitize}
    export SKIRMISH_CMAKE_ARGS="-DSKIRMISH_SANITIZE=ON -DSKIRMISH_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo"
    # The software GL driver and Mesa's EGL are loaded from the start, so they stay mapped until
    # exit: unloaded early, the few bytes they keep for the process read as a leak of an unknown
    # module (see tests/sanitize/lsan.supp). ASan's runtime then does not come first in the list
    # of libraries, which is harmless here, hence verify_asan_link_order=0.
    libs=/usr/lib/$(gcc -print-multiarch)
    for lib in "$libs/dri/swrast_dri.so" "$libs/libEGL_mesa.so.0"; do
      if [ -f "$lib" ]; then export LD_PRELOAD="$lib${LD_PRELOAD:+ $LD_PRELOAD}"; fi
    done
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:verify_asan_link_order=0}
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/tests/sanitize/lsan.supp:print_suppressions=0}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    ;;
  fuzz)
    seconds=60
    if [[ "${1:-}" =~ ^[0-9]+$ ]]; then seconds=$1; shift; fi
    export SKIRMISH_BUILD_DIR=${SKIRMISH_BUILD_DIR:-$ROOT/build-fuzz}
    export SKIRMISH_CMAKE_ARGS="-DSKIRMISH_FUZZ=ON -DSKIRMISH_TESTS=OFF -DSKIRMISH_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo"
    export SKIRMISH_FUZZ_SECONDS=$seconds
    ;;
esac

source "$ROOT/scripts/setup.sh"
if [ "$mode" = fuzz ]; then
  cmake -S "$ROOT" -B "$BUILD" -DSKIRMISH_FUZZ_SECONDS="$SKIRMISH_FUZZ_SECONDS" >/dev/null
  cmake --build "$BUILD" -j "$JOBS" --target fuzz_targets
  ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" -L fuzz "$@"
  exit
fi
cmake --build "$BUILD" -j "$JOBS"
case "$mode" in
  kill | soak) ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" -L "$mode" "$@" ;;
  *) ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" -LE 'fuzz|kill|soak' "$@" ;;
esac
