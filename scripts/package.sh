#!/usr/bin/env bash
# Makes the Debian package hitvane_<version>_<architecture>.deb: a release
# build in build-package/ (or $HITVANE_PACKAGE_BUILD_DIR) without tests and
# benchmarks, with Debian's hardening flags, packed by CPack's DEB generator
# from the install rules. The package lands in OUTPUT_DIR (default: the
# build folder) and its path is printed last.
#
#   package.sh [OUTPUT_DIR] [CMAKE_ARGS...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${HITVANE_PACKAGE_BUILD_DIR:-$root/build-package}
out=${1:-$build}
shift $(($# ? 1 : 0))
jobs=$(nproc 2>/dev/null || echo 2)

for tool in dpkg-shlibdeps dpkg-buildflags; do
  command -v "$tool" >/dev/null || { echo "package.sh: no $tool (install dpkg-dev, or run scripts/deps.sh)" >&2; exit 1; }
done

# The compiler and linker flags Debian builds its packages with, with all of
# its hardening (CMake reads no CPPFLAGS: they go with the compiler's).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
LDFLAGS=$(dpkg-buildflags --get LDFLAGS) \
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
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
