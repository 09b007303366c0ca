#!/usr/bin/env bash
# Runs one end-to-end scenario against the installed program.
#
#   run.sh CMAKE BUILD_DIR SCENARIO
#
# Installs BUILD_DIR with "CMAKE --install" into a fresh prefix, starts a
# private desktop session and runs scenarios/SCENARIO.sh. The session is an
# X session with an XEmbed tray (Xvfb, openbox, trayer) unless the scenario
# names another kind of scripts/xsession.sh in a line of its own:
#   # session: dbus      (or dense, bare, wayland)
# Exit 0 on success, 1 on failure, 77 (skipped) when the tools are missing
# outside CI; on CI (CI=true) missing tools are a failure.
set -euo pipefail

cmake_cmd=$1 build=$2 scenario=$3
E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scripts=$(cd "$E2E_DIR/../../scripts" && pwd)
# shellcheck source=../support/tools.sh
source "$E2E_DIR/../support/tools.sh"

session=$(sed -n 's/^# session: *\([a-z]*\).*/\1/p' "$E2E_DIR/scenarios/$scenario.sh" | head -n1)
session=${session:-xembed}
case $session in
  xembed | dense) tools=(Xvfb openbox trayer xdotool xprop xwininfo xclip import convert cc) ;;
  dbus) tools=(Xvfb openbox xfce4-panel dbus-daemon dbus-send dbus-monitor busctl jq
               xdotool xprop xwininfo xclip import convert cc) ;;
  bare) tools=(Xvfb xdotool xprop xwininfo cc) ;;
  wayland) tools=(weston) ;;
  *) echo "FAIL: $scenario asks for an unknown session \"$session\"" >&2; exit 1 ;;
esac
require_tools "scripts/deps.sh installs them" "run scripts/deps.sh" "${tools[@]}"

E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/hitvane-e2e-$scenario.XXXXXX")
E2E_PREFIX=$E2E_WORK/prefix
E2E_ARTIFACTS=$build/tests/e2e/artifacts/$scenario
rm -rf "$E2E_ARTIFACTS"

# shellcheck source=../../scripts/xsession.sh
source "$scripts/xsession.sh"
# shellcheck source=lib.sh
source "$E2E_DIR/lib.sh"
# The clean-up runs to its end whatever fails in it, and never turns a passed
# scenario into a failed one (under set -e a failing command in the trap
# would set the exit status).
trap 'set +e; e2e_cleanup; rm -rf "$E2E_WORK"' EXIT

"$cmake_cmd" --install "$build" --prefix "$E2E_PREFIX" >"$E2E_WORK/install.log" 2>&1 || {
  cat "$E2E_WORK/install.log" >&2
  echo "FAIL: could not install the build tree" >&2
  exit 1
}
[[ -x "$E2E_PREFIX/bin/hitvane" ]] || { echo "FAIL: no bin/hitvane installed" >&2; exit 1; }

xsession_start "$session" || { echo "FAIL: could not start the $session session" >&2; exit 1; }
e2e_log "$session session on ${DISPLAY:-wayland $WAYLAND_DISPLAY}, program in $E2E_PREFIX/bin"

# shellcheck source=/dev/null
source "$E2E_DIR/scenarios/$scenario.sh"
echo "PASS: $scenario"
