#!/usr/bin/env bash
# Builds the editor of an earlier commit, for run.sh's STARTUP_REFERENCE:
#
#   bench/startup/reference.sh COMMIT [DIR]
#
# Takes the commit's files into DIR/src (default: startup-reference/<commit>
# in the build folder, $BENCH_BUILD_DIR or build/), builds its program alone
# in DIR/build with the build type of this tree's build, and prints the path
# of its executable. Built once per commit.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build}"
commit=$(git -C "$root" rev-parse --short "${1:?usage: reference.sh COMMIT [DIR]}^{commit}")
dir=${2:-$build/startup-reference/$commit}
if [[ ! -f "$dir/build/CMakeCache.txt" ]]; then
  rm -rf "$dir"
  mkdir -p "$dir/src"
  git -C "$root" archive "$commit" | tar -x -C "$dir/src"
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
  cmake -S "$dir/src" -B "$dir/build" -G Ninja -DHITVANE_BUILD_TESTS=OFF -DHITVANE_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE="${type:-RelWithDebInfo}" >/dev/null
fi
cmake --build "$dir/build" --target hitvane >&2
echo "$dir/build/app/hitvane"
