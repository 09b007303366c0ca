# shellcheck shell=bash
# The package builds the same twice: a second build of the program alone, in
# another build folder, from another working directory, under umask 002 and
# at a later time, gives a .deb equal byte for byte to the first. Every date
# in the first is SOURCE_DATE_EPOCH when the environment gives one, else the
# time of the sources' last commit (when they are a git checkout), and every
# folder in it is 0755. On a difference it shows which
# member of the .deb differs, and within it which entries or files.
# Sourced by check.sh; uses its fail().
#
#   reproducible_checks DEB WORK_DIR

# One line per entry of a member tar of a .deb: mode, owner, size, date, name.
reproducible_listing() {
  tar -tv --full-time -f "$1" | awk '{ print $1, $2, $3, $4, $5, $6 }' | sort -k6
}

# Shows where two .deb files differ: the ar members, then for each differing
# tar member its entries and the files whose bytes differ.
reproducible_explain() {
  local first=$1 second=$2 work=$3 member
  for side in a b; do
    rm -rf "$work/$side" && mkdir -p "$work/$side"
  done
  (cd "$work/a" && ar x "$first") && (cd "$work/b" && ar x "$second") || return 0
  echo "ar members (first, second):"
  ar tv "$first"
  ar tv "$second"
  for member in $(ar t "$first"); do
    cmp -s "$work/a/$member" "$work/b/$member" && continue
    echo "differs: $member"
    [[ $member == *.tar.* ]] || continue
    for side in a b; do
      mkdir -p "$work/$side/${member%%.*}"
      tar -xf "$work/$side/$member" -C "$work/$side/${member%%.*}"
      reproducible_listing "$work/$side/$member" >"$work/$side/$member.list"
    done
    diff "$work/a/$member.list" "$work/b/$member.list" | sed 's/^/  entries: /'
    diff -r --brief "$work/a/${member%%.*}" "$work/b/${member%%.*}" | sed 's/^/  /'
  done
}

reproducible_checks() {
  local deb=$1 work=$2 epoch entries
  # The date package.sh gives it: the environment's, else the last commit's.
  epoch=${SOURCE_DATE_EPOCH:-}
  if [[ -z $epoch && $(git -C "$root" rev-parse --show-toplevel 2>/dev/null) == "$root" ]]; then
    epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)
  fi
  dpkg-deb --fsys-tarfile "$deb" >"$work/data.tar"
  entries=$(reproducible_listing "$work/data.tar")
  if [[ -n $epoch ]]; then
    local stamp
    stamp=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
    local other
    other=$(TZ=UTC tar -tv --full-time -f "$work/data.tar" | awk -v s="$stamp" '$4 " " $5 != s')
    [[ -z $other ]] || fail "entries not dated at SOURCE_DATE_EPOCH or the last commit ($stamp):
$other"
  fi
  local dirs
  dirs=$(awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' <<<"$entries")
  [[ -z $dirs ]] || fail "folders in the package that are not 0755:
$dirs"

  e2e_log "building the package again: another folder, umask 002, a later time"
  local again
  again=$(cd / && umask 002 && HITVANE_PACKAGE_BUILD_DIR=$work/build-again \
            "$root/scripts/package.sh" "$work/again" 2>"$work/again.log" | tail -n 1) || {
    tail -n 30 "$work/again.log" >&2
    fail "the second build of the package failed"
    return
  }
  if cmp -s "$deb" "$again"; then
    e2e_log "ok: the two builds give the same $(stat -c %s "$deb") bytes"
  else
    reproducible_explain "$deb" "$again" "$work/explain" >&2
    fail "the two builds of the package differ"
  fi
}
