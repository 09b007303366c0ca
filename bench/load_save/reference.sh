#!/usr/bin/env bash
# Builds this tree's LOAD/SAVE benchmarks against the program of an earlier
# commit, for run.sh's LOAD_SAVE_REFERENCE:
#
#   bench/load_save/reference.sh COMMIT [DIR]
#
# Takes the commit's files into DIR/src (default: bench-reference/<commit>
# in the build folder, $BENCH_BUILD_DIR or build/), puts this tree's
# benchmark sources over the commit's (bench/load_save/: LoadSaveBench.cpp,
# DefaultFileBench.cpp and CMakeLists.txt), builds both benchmarks in
# DIR/build with the build type of this tree's build, and prints the folder
# that holds them. Built once per commit; only a changed benchmark source is
# built again. The sources build against the program as it was before the
# entry fields kept long lines themselves, before the file calls moved to a
# thread of their own and before the file layers had folders of their own,
# and use each where the tree has it (TreeFiles.h, the CMakeLists).
#
# Supported: every commit from 76c4c24 on, where the window came to be made
# by Program (checked with 4745a3b, 569b881 and c4cf926). Before it the
# window and the tray had other interfaces; an older commit is refused with
# a line that says so.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build}"
commit=$(git -C "$root" rev-parse --short "${1:?usage: reference.sh COMMIT [DIR]}^{commit}")
dir=${2:-$build/bench-reference/$commit}
sources=(LoadSaveBench.cpp DefaultFileBench.cpp TreeFiles.h CMakeLists.txt)
first_supported=76c4c24
if ! git -C "$root" merge-base --is-ancestor "$first_supported" "$commit"; then
  echo "reference.sh: $commit is older than $first_supported, the first commit the LOAD/SAVE benchmarks build against" >&2
  exit 1
fi
if [[ ! -f "$dir/build/CMakeCache.txt" ]]; then
  rm -rf "$dir"
  mkdir -p "$dir/src"
  git -C "$root" archive "$commit" | tar -x -C "$dir/src"
  cp "${sources[@]/#/$root/bench/load_save/}" "$dir/src/bench/load_save/"
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
  cmake -S "$dir/src" -B "$dir/build" -G Ninja -DHITVANE_BUILD_TESTS=OFF \
    -DCMAKE_BUILD_TYPE="${type:-RelWithDebInfo}" >/dev/null
fi
# This tree's benchmark sources, whenever they changed.
for f in "${sources[@]}"; do
  cmp -s "$root/bench/load_save/$f" "$dir/src/bench/load_save/$f" || cp "$root/bench/load_save/$f" "$dir/src/bench/load_save/"
done
cmake --build "$dir/build" --target hitvane_load_save_bench hitvane_default_file_bench >&2
echo "$dir/build/bench/load_save"
