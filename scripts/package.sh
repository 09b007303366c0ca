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
#   package.sh --from BUILD_DIR [OUTPUT_DIR]
#
# With --from it packs a build that is there already (scripts/build.sh
# makes build/ one), bringing it up to date first, rather than making one:
# a release build with the same flags, which it checks; a build folder with
# other flags is refused with exit status 3 and left as it is.
#
# HITVANE_PACKAGE_JOBS: parallel build jobs (default: every processor).
set -euo pipefail
umask 022
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=debian-flags.sh
source "$root/scripts/debian-flags.sh"
from=
if [[ ${1:-} == --from ]]; then
  from=$(cd "${2:?package.sh: --from needs a build folder}" && pwd)
  shift 2
fi
build=${from:-${HITVANE_PACKAGE_BUILD_DIR:-$root/build-package}}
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
debian_flags "$root" "$build"

if [[ -n $from ]]; then
  cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
  if [[ ! -f $build/CMakeCache.txt || $(cached CMAKE_BUILD_TYPE) != Release ||
        $(cached CMAKE_CXX_FLAGS) != "$DEBIAN_CXXFLAGS" ||
        $(cached CMAKE_EXE_LINKER_FLAGS) != "$DEBIAN_LDFLAGS" ]]; then
    echo "package.sh: $build is no release build with Debian's flags (scripts/build.sh makes one)" >&2
    exit 3
  fi
else
  # Given on the command line, not through the environment, which only a
  # new build folder would read: a folder made before keeps no other flags.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS=$DEBIAN_CXXFLAGS" "-DCMAKE_EXE_LINKER_FLAGS=$DEBIAN_LDFLAGS" \
    "-DCMAKE_SHARED_LINKER_FLAGS=$DEBIAN_LDFLAGS" \
    -DHITVANE_BUILD_TESTS=OFF -DHITVANE_BUILD_BENCH=OFF "$@"
fi
# (A build that is there already is only brought up to date.)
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
