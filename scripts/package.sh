#!/usr/bin/env bash
# Makes the Debian package hitvane_<version>_<architecture>.deb: a release
# build in build-package/ (or $HITVANE_PACKAGE_BUILD_DIR) without tests and
# benchmarks, with Debian's hardening flags, packed by CPack's DEB generator
# from the install rules. The package lands in OUTPUT_DIR (default: the
# build folder) and its path is printed last.
#
# The package is reproducible: two builds of the same sources give the same
# bytes, whatever the folders, the time and the umask. Every date in it (the
# ar members, the tar entries, the gzip headers) is SOURCE_DATE_EPOCH: the
# one in the environment, else the time of the checkout's last commit, else
# (sources outside git) the date of the newest changelog entry. Folders are
# 0755 and files 0644 or 0755 whatever the umask, and the compiler is told to
# write the source and build folders as "." and "build".
#
#   package.sh [OUTPUT_DIR] [CMAKE_ARGS...]
#
# HITVANE_PACKAGE_JOBS: parallel build jobs (default: every processor).
set -euo pipefail
umask 022
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${HITVANE_PACKAGE_BUILD_DIR:-$root/build-package}
out=${1:-$build}
shift $(($# ? 1 : 0))
jobs=${HITVANE_PACKAGE_JOBS:-$(nproc 2>/dev/null || echo 2)}

for tool in dpkg-shlibdeps dpkg-buildflags dpkg-parsechangelog; do
  command -v "$tool" >/dev/null || { echo "package.sh: no $tool (install dpkg-dev, or run scripts/deps.sh)" >&2; exit 1; }
done

if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  # Only the commit of this source tree: sources unpacked inside another
  # checkout are not dated by that one's commits.
  if [[ $(git -C "$root" rev-parse --show-toplevel 2>/dev/null) == "$root" ]]; then
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)
  fi
  if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$root/packaging/changelog" -S Timestamp)
  fi
fi
export SOURCE_DATE_EPOCH
mkdir -p "$build"
build=$(cd "$build" && pwd)

# The compiler and linker flags Debian builds its packages with, with all of
# its hardening (CMake reads no CPPFLAGS: they go with the compiler's).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# The folders' names stay out of the program (debug information before it is
# stripped feeds the build ID, and __FILE__); the build folder is named last,
# so it wins where it lies inside the source folder.
prefix_maps="-ffile-prefix-map=$root=. -ffile-prefix-map=$build=build"
# dpkg-buildflags maps the folder it is asked from to ".": the sources'.
flags() { (cd "$root" && dpkg-buildflags --get "$1"); }
# Given on the command line, not through the environment, which only a new
# build folder would read: a folder made before keeps no other flags.
ldflags=$(flags LDFLAGS)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_CXX_FLAGS=$(flags CXXFLAGS) $(flags CPPFLAGS) $prefix_maps" \
  "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags" \
  -DHITVANE_BUILD_TESTS=OFF -DHITVANE_BUILD_BENCH=OFF "$@"
cmake --build "$build" -j "$jobs"
mkdir -p "$out"
(cd "$build" && cpack -G DEB -B "$out/_cpack" >"$out/_cpack.log") || {
  cat "$out/_cpack.log" >&2
  exit 1
}
deb=$(find "$out/_cpack" -maxdepth 1 -name 'hitvane_*.deb' -print -quit)
mv -f "$deb" "$out/"
rm -rf "$out/_cpack" "$out/_cpack.log"
echo "$out/$(basename "$deb")"
