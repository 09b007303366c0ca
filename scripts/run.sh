#!/usr/bin/env bash
# Installs what the editor needs, builds the editor alone in build/ and
# starts it. Extra arguments go to CMake's configure step.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh" program
"$root/scripts/build.sh" --program "$@"
exec "${HITVANE_BUILD_DIR:-$root/build}/app/hitvane"
