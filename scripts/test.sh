#!/usr/bin/env bash
# Installs what is missing, builds everything in build/ and runs every test,
# the end-to-end scenarios under a private X server included. Exits non-zero
# when anything fails.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${HITVANE_BUILD_DIR:-$root/build}
jobs=$(nproc 2>/dev/null || echo 2)

"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$@"
exec ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900 </dev/null
