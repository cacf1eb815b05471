#!/usr/bin/env bash
# Shared by play.sh and test.sh: makes sure the Debian packages the build needs are installed,
# then configures the build folder. Run as root, it installs what is missing with apt-get;
# run as another user, it prints the apt-get line to run and stops.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config
  libsdl2-dev libepoxy-dev libglm-dev libbullet-dev librecast-dev
  nlohmann-json3-dev libstb-dev libsqlite3-dev
  libgtest-dev libbenchmark-dev
  libtbb-dev libmimalloc-dev
  libegl1 libegl-mesa0 libgl1-mesa-dri
  clang libfuzzer-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing Debian packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "These Debian packages are missing. Install them as root:" >&2
    echo "  su -c 'apt-get install -y ${missing[*]}'" >&2
    echo "(or, where sudo is set up: sudo apt-get install -y ${missing[*]})" >&2
    exit 1
  fi
fi

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${SKIRMISH_BUILD_DIR:-$ROOT/build}
JOBS=${SKIRMISH_JOBS:-$(nproc)}
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  # SKIRMISH_CMAKE_ARGS: extra settings for a build folder of its own (sanitizers, fuzzing).
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release ${SKIRMISH_CMAKE_ARGS:-} >/dev/null
fi
