#!/usr/bin/env bash
# Configures and builds the project in build/ (or in $HITVANE_BUILD_DIR).
# Extra arguments go to the configure step, e.g. -DHITVANE_SERVER_NAME=web1.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${HITVANE_BUILD_DIR:-$root/build}
jobs=$(nproc 2>/dev/null || echo 2)

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja "$@"
elif (($#)); then
  cmake "$build" "$@"
fi
cmake --build "$build" -j "$jobs"
