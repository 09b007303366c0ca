#!/usr/bin/env bash
# The test command's own cost: times a whole CI run (.ci/run, which is
# scripts/test.sh) from a clean clone of a commit, pinned to a few
# processors, and prints its minutes, the share of its phases (the
# dependencies, the build in build/, the tests, and of these the sanitizer
# builds), and the slowest tests against their time limits. The baseline,
# measured in the same run, is the run's own build of the project in build/:
# the whole run is printed as a multiple of it, which tells the suite's cost
# apart from how fast the machine is.
#
#   bench/suite/run.sh [COMMIT]        (default HEAD; committed work only)
#
# SUITE_CPUS=<list>    the processors to pin to, as taskset takes them
#                      (default 0,1: two cores; "all" pins nothing)
# SUITE_LOAD=<n>       n busy loops on the same processors for the whole run
#                      (a machine other builds load; say 4 per processor)
# SUITE_REFERENCE=<commit>  times that commit's run the same way first, and
#                      prints this run's figures against it
# SUITE_KEEP=1         keeps the clones and their logs (in $TMPDIR)
#
# Goal: under 30 minutes on 2 idle cores; under 45 on 8 cores loaded to 4
# times their number. CI gives a run 90 minutes. Needs root where the tests
# do (the file layer's, the package's); installs the dependencies as .ci/run
# does.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
commit=$(git -C "$root" rev-parse "${1:-HEAD}^{commit}")
cpus=${SUITE_CPUS:-0,1}
load=${SUITE_LOAD:-0}
goal_min=30
ci_limit_min=90
default_limit=900 # scripts/test.sh's --timeout, for tests without their own

work=$(mktemp -d "${TMPDIR:-/tmp}/hitvane-suite.XXXXXX")
loaders=()
cleanup() {
  local pid
  for pid in "${loaders[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${loaders[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [[ -n ${SUITE_KEEP:-} ]]; then
    echo "kept: $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

pin=()
if [[ $cpus != all ]]; then
  command -v taskset >/dev/null || { echo "suite: taskset is needed (util-linux)" >&2; exit 2; }
  pin=(taskset -c "$cpus")
fi
for ((i = 0; i < load; i++)); do
  "${pin[@]}" bash -c 'while :; do :; done' &
  loaders+=($!)
done

# Runs .ci/run of commit $1 in a clean clone in $work/$2 and leaves its
# figures in $work/$2.figures: "name seconds limit status" lines for the
# tests, and "phase seconds" lines for the phases.
run_ci() {
  local rev=$1 name=$2 dir=$work/$2 status=0 started
  git clone -q --no-hardlinks "$root" "$dir"
  git -C "$dir" checkout -q --detach "$rev"
  echo "suite: $(git -C "$dir" log -1 --format='%h %s' | cut -c1-72)"
  echo "suite: .ci/run on processors $cpus ($("${pin[@]}" nproc)), $load busy loops beside it"
  started=$(date +%s.%N)
  (cd "$dir" && CI=true "${pin[@]}" .ci/run) >"$dir.log" 2>&1 || status=$?
  echo "whole $(echo "$(date +%s.%N) - $started" | bc) - $status" >"$dir.figures"
  sed -n 's/^== test\.sh: dependencies in \([0-9]*\) s$/dependencies \1/p;
          s/^== test\.sh: built in \([0-9]*\) s$/build \1/p' "$dir.log" >>"$dir.figures"
  sed -n 's/^Total Test time (real) = *\([0-9.]*\) sec$/tests \1/p' "$dir.log" >>"$dir.figures"
  # Each test's limit: its own TIMEOUT, else the run's.
  ctest --test-dir "$dir/build" --show-only=json-v1 2>/dev/null | python3 -c '
import json, sys
for t in json.load(sys.stdin)["tests"]:
    limit = next((p["value"] for p in t.get("properties", []) if p["name"] == "TIMEOUT"), 0)
    print(t["name"], limit)' >"$dir.limits" || true
  # "  12/540 Test  #34: name ......   Passed   12.34 sec"
  sed -e 's/\*\*\*Not Run/***NotRun/' -n -e 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) \.*\**\** *\([A-Za-z*]*[A-Za-z]\)\**  *\([0-9.]*\) sec.*/\1 \3 \2/p' \
      "$dir.log" | while read -r test seconds result; do
    limit=$(awk -v t="$test" '$1 == t {print $2}' "$dir.limits")
    ((${limit%.*} > 0)) 2>/dev/null || limit=$default_limit
    echo "test $test $seconds $limit $result"
  done >>"$dir.figures"
  if ((status != 0)); then
    echo "suite: .ci/run failed (status $status); the end of its log:" >&2
    tail -n 25 "$dir.log" >&2
  fi
  return "$status"
}

# Prints the figures of run $1 (against those of run $2, if given).
report() {
  local f=$work/$1.figures ref=${2:+$work/$2.figures}
  python3 - "$f" "$ref" "$goal_min" "$ci_limit_min" <<'EOF'
import sys
def figures(path):
    phases, tests = {}, []
    for line in open(path):
        w = line.split()
        if w[0] == "test":
            tests.append((w[1], float(w[2]), float(w[3]), w[4]))
        else:
            phases[w[0]] = float(w[1])
    return phases, tests
phases, tests = figures(sys.argv[1])
ref = figures(sys.argv[2]) if sys.argv[2] else None
goal, ci_limit = float(sys.argv[3]), float(sys.argv[4])
whole, build = phases["whole"], phases.get("build", 0)
san = {name: s for name, s, _, _ in tests if name.startswith("sanitize_") and name.endswith("_build")}
def minutes(s): return f"{s / 60:6.1f} min"
def against(key, s):
    if not ref or key not in ref[0]: return ""
    return f"   {s / ref[0][key]:.2f} x the reference's" if ref[0][key] else ""
print(f"whole run      {minutes(whole)}   {whole / 60 / goal:.2f} of the {goal:.0f}-minute goal,"
      f" {whole / 60 / ci_limit:.2f} of CI's {ci_limit:.0f}{against('whole', whole)}")
for key, label in (("dependencies", "dependencies"), ("build", "build in build/"), ("tests", "tests (CTest)")):
    if key in phases:
        print(f"  {label:<15}{minutes(phases[key])}   {phases[key] / whole:.2f} of the run{against(key, phases[key])}")
if san:
    total = sum(san.values())
    print(f"  of the tests, the sanitizer builds {minutes(total)} ("
          + ", ".join(f"{n[9:-6]} {s / 60:.1f}" for n, s in sorted(san.items())) + ")")
    print(f"  builds together{minutes(build + total)}   {(build + total) / whole:.2f} of the run")
if build:
    print(f"the run is {whole / build:.1f} x its own build in build/ (the baseline)")
print("slowest tests against their limits:")
for name, s, limit, result in sorted(tests, key=lambda t: -t[1])[:10]:
    print(f"  {name:<58} {s:8.1f} s of {limit:6.0f} s  {s / limit:.2f}  {result}")
bad = [t for t in tests if t[3] != "Passed"]
if bad:
    print("not passed: " + ", ".join(f"{n} ({r})" for n, _, _, r in bad))
EOF
}

status=0
if [[ -n ${SUITE_REFERENCE:-} ]]; then
  echo "== the reference"
  run_ci "$(git -C "$root" rev-parse "$SUITE_REFERENCE^{commit}")" reference || true
  report reference
  echo "== this commit"
fi
run_ci "$commit" this || status=$?
report this ${SUITE_REFERENCE:+reference}
exit "$status"
