# shellcheck shell=bash
# What the shell tests do when a tool they need is not installed.

# require_tools CI_NOTE SKIP_NOTE TOOL...
# Returns when every TOOL is on the PATH. Otherwise it ends the calling
# script: on CI (CI=true) with "FAIL: missing on CI: ... (CI_NOTE)" on stderr
# and exit 1, elsewhere with "SKIP: missing ..." (followed by " (SKIP_NOTE)"
# unless SKIP_NOTE is empty) and exit 77, which CTest counts as skipped.
require_tools() {
  local ci_note=$1 skip_note=$2
  shift 2
  local missing=() t
  for t in "$@"; do
    command -v "$t" >/dev/null || missing+=("$t")
  done
  ((${#missing[@]})) || return 0
  if [[ "${CI:-}" == true ]]; then
    echo "FAIL: missing on CI: ${missing[*]} ($ci_note)" >&2
    exit 1
  fi
  echo "SKIP: missing ${missing[*]}${skip_note:+ ($skip_note)}"
  exit 77
}
