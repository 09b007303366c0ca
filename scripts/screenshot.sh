#!/usr/bin/env bash
# Takes docs/screenshot.png: the editor under a private X server, after a
# LOAD of a new name whose create question was cancelled, so the window shows
# the default configuration.
#
#   scripts/screenshot.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)

E2E_DIR=$root/tests/e2e
E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/hitvane-shot.XXXXXX")
E2E_PREFIX=$E2E_WORK/prefix
# shellcheck source=xsession.sh
source "$root/scripts/xsession.sh"
# shellcheck source=../tests/e2e/lib.sh
source "$E2E_DIR/lib.sh"
trap 'set +e; e2e_cleanup; rm -rf "$E2E_WORK"' EXIT

cmake --install "$build" --prefix "$E2E_PREFIX" >/dev/null
xsession_start
e2e_launch
e2e_prompt_enter_name "counter.ini"
e2e_answer "Create File?" Escape
e2e_activate "$E2E_APP_WINDOW"
sleep 0.5
read -r ox oy < <(e2e_client_origin)
xsession_screenshot "$E2E_WORK/screen.png"
mkdir -p "$root/docs"
# The controls take the top-left 625 x 449 pixels of the maximised window.
convert "$E2E_WORK/screen.png" -crop "640x464+$ox+$oy" +repage -strip "$root/docs/screenshot.png"
echo "wrote $root/docs/screenshot.png"
