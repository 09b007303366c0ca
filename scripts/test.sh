#!/usr/bin/env bash
# Installs what is missing, builds everything in build/ and runs every test,
# the end-to-end scenarios under a private X server included. Exits non-zero
# when anything fails.
#
# One build serves every test: the package test packs this build (a release
# build with Debian's flags, see scripts/build.sh), and only the sanitizer
# tests build again, the unit tests alone, each in a folder of its own. Each
# phase says how long it took ("== test.sh: ..."; bench/suite reads it).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${HITVANE_BUILD_DIR:-$root/build}
jobs=$(nproc 2>/dev/null || echo 2)

started=$SECONDS
"$root/scripts/deps.sh"
echo "== test.sh: dependencies in $((SECONDS - started)) s"
started=$SECONDS
"$root/scripts/build.sh" "$@"
echo "== test.sh: built in $((SECONDS - started)) s"
exec ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900 </dev/null
