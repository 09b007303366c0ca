#!/usr/bin/env bash
# Makes the Debian package with scripts/package.sh from the build the tests
# ran (BUILD_DIR; a release build of its own in a scratch folder when that
# one has other flags than the package's) and checks it: its name and
# version, its dependencies, its files, that a second build gives the same
# bytes (reproducible.sh), lintian (no
# errors; every tag it gives is printed), that apt could install it here, and
# that the program unpacked from it (dpkg -x into a scratch root) starts
# under a private X server and shows its start-up prompt; then that program
# started as /usr/bin/hitvane, as root and as an ordinary user, keeps names
# without a folder in the user's own folder (installed.sh).
#
#   check.sh VERSION BUILD_DIR
#
# Exit 0 on success, 1 on failure, 77 (skipped) when a tool is missing
# outside CI; on CI (CI=true) a missing tool is a failure.
set -euo pipefail

version=$1
tested=$2
# The longest the package's build may take, in seconds: it says so when it
# runs out, before the test's own time does.
build_limit=${PACKAGE_BUILD_LIMIT:-600}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=../support/tools.sh
source "$root/tests/support/tools.sh"
require_tools "scripts/deps.sh installs them" "run scripts/deps.sh" \
  dpkg-deb dpkg-shlibdeps dpkg-buildflags lintian cmake ninja \
  Xvfb openbox trayer xdotool xprop xwininfo xauth cc

E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/hitvane-package.XXXXXX")
E2E_PREFIX=$E2E_WORK/root/usr
E2E_DIR=$root/tests/e2e
# shellcheck source=../../scripts/xsession.sh
source "$root/scripts/xsession.sh"
# shellcheck source=../e2e/lib.sh
source "$E2E_DIR/lib.sh"
trap 'set +e; e2e_cleanup; rm -rf "$E2E_WORK"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs scripts/package.sh within the build's time limit; prints the package.
package() {
  local status=0 deb
  deb=$(HITVANE_PACKAGE_BUILD_DIR=$E2E_WORK/build timeout -k 10 "$build_limit" \
          "$root/scripts/package.sh" "$@" 2>>"$E2E_WORK/package.log" | tail -n 1) || status=$?
  echo "$deb"
  return "$status"
}
e2e_log "packing the build the tests ran, $tested"
status=0
deb=$(package --from "$tested" "$E2E_WORK/out") || status=$?
if ((status == 3)); then
  e2e_log "$(tail -n 1 "$E2E_WORK/package.log"): building the package's own"
  status=0
  deb=$(package "$E2E_WORK/out") || status=$?
fi
if ((status == 124 || status == 137)); then
  tail -n 5 "$E2E_WORK/package.log" >&2
  e2e_fail "the package's build ran out of its $build_limit s"
elif ((status != 0)); then
  tail -n 30 "$E2E_WORK/package.log" >&2
  e2e_fail "scripts/package.sh failed"
fi
arch=$(dpkg --print-architecture)
[[ $(basename "$deb") == "hitvane_${version}_$arch.deb" ]] ||
  fail "the package is $(basename "$deb"), not hitvane_${version}_$arch.deb"
e2e_log "made $(basename "$deb"), $(stat -c %s "$deb") bytes"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version), not $version"
echo "Depends: $(field Depends)"
for dependency in libqt6widgets6 libqt6gui6 libqt6core6 libc6 qt6-qpa-plugins; do
  [[ ", $(field Depends)," == *", $dependency"[\ ,]* ]] || fail "Depends lacks $dependency"
done
# The platform theme through which Qt follows a GTK desktop's dark theme.
[[ $(field Suggests) == *qt6-gtk-platformtheme* ]] || fail "Suggests lacks qt6-gtk-platformtheme"

# Its files: the program, the desktop entry, the metainfo, the icons, the
# manual page and the documents.
dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's:^\./::' >"$E2E_WORK/files"
expected=(usr/bin/hitvane usr/share/applications/org.hitvane.Hitvane.desktop
          usr/share/metainfo/org.hitvane.Hitvane.metainfo.xml usr/share/man/man1/hitvane.1.gz
          usr/share/doc/hitvane/copyright usr/share/doc/hitvane/changelog.gz)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x$size/apps/org.hitvane.Hitvane.png")
done
for file in "${expected[@]}"; do
  grep -qxF "$file" "$E2E_WORK/files" || fail "the package has no $file"
done

# Reproducible: dated at the last commit, 0755 folders, the same bytes again.
# shellcheck source=reproducible.sh
source "$root/tests/package/reproducible.sh"
reproducible_checks "$deb" "$E2E_WORK"

# lintian: every tag, errors fail.
e2e_log "lintian:"
lintian_rc=0
lintian --fail-on error --display-info --pedantic "$deb" 2>&1 | grep -v 'running with root privileges' ||
  lintian_rc=${PIPESTATUS[0]}
((lintian_rc == 0)) || fail "lintian finds errors (status $lintian_rc)"

# apt would take it: its dependencies can be met here.
if command -v apt-get >/dev/null; then
  apt-get -s -q install "$deb" >"$E2E_WORK/apt.log" 2>&1 ||
    { cat "$E2E_WORK/apt.log" >&2; fail "apt-get could not install the package"; }
fi

# The program from the unpacked package, in a private X session.
dpkg -x "$deb" "$E2E_WORK/root"
xsession_start xembed || e2e_fail "could not start the X session"
e2e_launch
e2e_wait_window "$E2E_PROMPT_TITLE" >/dev/null || e2e_fail "the unpacked program shows no start-up prompt"
e2e_log "ok: the program from the package shows its start-up prompt"
e2e_answer "$E2E_PROMPT_TITLE" Escape
e2e_activate "$E2E_APP_WINDOW"
e2e_keys alt+F4
e2e_expect_exit

# The same program started from its system folder, as root and as an
# ordinary user: where names without a folder land, which homes get folders.
# shellcheck source=installed.sh
source "$root/tests/package/installed.sh"
installed_checks "$E2E_WORK/root"

((failures == 0)) || exit 1
echo "PASS: package"
