#!/usr/bin/env bash
# Installs what is missing, builds the editor in build/ and starts it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$@"
exec "${HITVANE_BUILD_DIR:-$root/build}/app/hitvane"
