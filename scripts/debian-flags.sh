# Sourced by scripts/build.sh and scripts/package.sh: the compiler and linker
# flags Debian builds its packages with, all of its hardening included, as
# the CMake cache holds them. CMake reads no CPPFLAGS: they go with the
# compiler's. dpkg-buildflags maps the folder it runs in to "." in the debug
# information; it runs in the checkout, so every build of one checkout gets
# the same flags wherever it was started from. The build folder is mapped to
# "build" as well (named last, so that it wins where it lies inside the
# checkout): no folder name reaches the program (the debug information
# before it is stripped feeds the build ID, and __FILE__), and a package
# built in any folder has the same bytes.
#
#   debian_flags ROOT BUILD   sets DEBIAN_CXXFLAGS and DEBIAN_LDFLAGS for a
#                             build in the absolute folder BUILD; 1 without
#                             dpkg-buildflags
debian_flags() {
  command -v dpkg-buildflags >/dev/null || return 1
  local flags
  flags=$(cd "$1" && export DEB_BUILD_MAINT_OPTIONS=hardening=+all &&
          echo "$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" &&
          dpkg-buildflags --get LDFLAGS) || return 1
  DEBIAN_CXXFLAGS="$(sed -n 1p <<<"$flags") -ffile-prefix-map=$1=. -ffile-prefix-map=$2=build"
  DEBIAN_LDFLAGS=$(sed -n 2p <<<"$flags")
}
