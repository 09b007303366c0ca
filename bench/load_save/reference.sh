#!/usr/bin/env bash
# Builds this LOAD/SAVE benchmark against an earlier commit of the program,
# for run.sh's LOAD_SAVE_REFERENCE:
#
#   bench/load_save/reference.sh COMMIT [DIR]
#
# Takes the commit's files into DIR/src (default: a folder under $TMPDIR
# named for the commit), puts this benchmark's source over the commit's,
# builds it in DIR/build and prints the benchmark's path. The source builds
# against the program as it was before the entry fields kept long lines
# themselves.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
commit=${1:?usage: reference.sh COMMIT [DIR]}
dir=${2:-${TMPDIR:-/tmp}/hitvane-load-save-$commit}
rm -rf "$dir/src"
mkdir -p "$dir/src"
git -C "$root" archive "$commit" | tar -x -C "$dir/src"
cp "$root/bench/load_save/LoadSaveBench.cpp" "$root/bench/load_save/CMakeLists.txt" \
  "$dir/src/bench/load_save/"
cmake -S "$dir/src" -B "$dir/build" -G Ninja -DHITVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir/build" --target hitvane_load_save_bench >&2
echo "$dir/build/bench/load_save/hitvane_load_save_bench"
