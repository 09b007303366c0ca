#!/usr/bin/env bash
# Configures and builds the project in build/ (or in $HITVANE_BUILD_DIR).
#
#   build.sh [--program] [CMAKE_ARGS...]
#
# Everything by default: the program, its icons, the tests and the
# benchmarks. With --program only the editor itself, and a build folder
# configured here for the first time leaves the tests and benchmarks out
# (a later full build turns them on). Extra arguments go to the configure
# step, e.g. -DHITVANE_SERVER_NAME=web1.
#
# A build folder configured here for the first time is a release build with
# the flags Debian builds its packages with (scripts/debian-flags.sh), where
# dpkg-buildflags is there: the program the tests run is the one the
# package ships, and the package test packs this build rather than making
# one of its own.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${HITVANE_BUILD_DIR:-$root/build}
jobs=$(nproc 2>/dev/null || echo 2)
# shellcheck source=debian-flags.sh
source "$root/scripts/debian-flags.sh"

program_only=
if [[ ${1:-} == --program ]]; then
  program_only=1
  shift
fi

configure=("$@")
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  if [[ -n $program_only ]]; then
    configure=(-DHITVANE_BUILD_TESTS=OFF -DHITVANE_BUILD_BENCH=OFF "${configure[@]}")
  fi
  mkdir -p "$build"
  if debian_flags "$root" "$(cd "$build" && pwd)"; then
    configure=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS=$DEBIAN_CXXFLAGS"
               "-DCMAKE_EXE_LINKER_FLAGS=$DEBIAN_LDFLAGS"
               "-DCMAKE_SHARED_LINKER_FLAGS=$DEBIAN_LDFLAGS" "${configure[@]}")
  fi
  cmake -S "$root" -B "$build" -G Ninja "${configure[@]}"
else
  if [[ -z $program_only ]] && grep -q '^HITVANE_BUILD_\(TESTS\|BENCH\):BOOL=OFF' "$build/CMakeCache.txt"; then
    configure=(-DHITVANE_BUILD_TESTS=ON -DHITVANE_BUILD_BENCH=ON "${configure[@]}")
  fi
  if ((${#configure[@]})); then
    cmake "$build" "${configure[@]}"
  fi
fi
if [[ -n $program_only ]]; then
  cmake --build "$build" -j "$jobs" --target hitvane
else
  cmake --build "$build" -j "$jobs"
fi
