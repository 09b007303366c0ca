#!/usr/bin/env bash
# Runs the unit tests eight at a time within one processor's time, as on a CI
# runner in a container limited to one CPU: all of them together get 100 ms
# of processor time in each 100 ms period. The quota freezes every thread of
# every test for most of each period, so timers and time limits fire late
# and out of order; a test that depends on how fast the machine is fails
# here (plain load beside the tests does not show that, a quota does).
#
#   scripts/quota.sh [CTEST_ARGS...]     e.g. -R WaitingWindow --repeat until-fail:5
#
# Builds first, without the quota (scripts/build.sh, in build/ or
# $HITVANE_BUILD_DIR). Runs every test but the end-to-end scenarios and the
# install, package, fuzz and sanitizer tests. The quota is the first of
# these that works here:
#   1. systemd-run --scope -p CPUQuota=100% (a system or user systemd);
#   2. a cgroup v2 folder of its own with cpu.max "100000 100000";
#   3. a cgroup v1 cpu folder of its own with cpu.cfs_quota_us equal to
#      cpu.cfs_period_us (100000);
# 2 and 3 need root or a delegated cgroup, and the folder is removed after.
# Without any of them it stops with exit 2; QUOTA_FALLBACK=taskset then runs
# the tests on processor 0 alone instead, which shows less (a thread that
# waits is not frozen), and says so.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${HITVANE_BUILD_DIR:-$root/build}

"$root/scripts/build.sh"

tests=(ctest --test-dir "$build" --output-on-failure -j 8 --timeout 900
       -LE 'e2e|package|fuzz|sanitize' -E '^install_' "$@")
period=100000
name=hitvane-quota-$$

# Runs the tests inside the cgroup folder $1 (v1 or v2) and removes it.
run_in_cgroup() {
  local dir=$1 status=0
  trap 'rmdir "$dir" 2>/dev/null || true' EXIT
  bash -c 'echo $$ >"$1/cgroup.procs" && shift && exec "$@"' _ "$dir" "${tests[@]}" </dev/null || status=$?
  if [[ -f $dir/cpu.stat ]]; then
    echo "quota.sh: throttled $(awk '/^nr_throttled/ {t=$2} /^nr_periods/ {p=$2} END {print t " of " p}' "$dir/cpu.stat") periods"
  fi
  exit "$status"
}

# 1. systemd
if command -v systemd-run >/dev/null \
   && systemd-run --scope --quiet -p CPUQuota=100% true >/dev/null 2>&1; then
  echo "quota.sh: one processor's time through systemd-run --scope -p CPUQuota=100%"
  exec systemd-run --scope --quiet -p CPUQuota=100% "${tests[@]}" </dev/null
fi

# 2. cgroup v2: a folder beside this process's own, below the lowest
# folder that hands the cpu controller down (or can be told to).
v2=$(findmnt -n -t cgroup2 -o TARGET 2>/dev/null | head -n1 || true)
if [[ -n $v2 && -w $v2 ]] && grep -qw cpu "$v2/cgroup.controllers" 2>/dev/null; then
  if grep -qw cpu "$v2/cgroup.subtree_control" || echo +cpu >"$v2/cgroup.subtree_control" 2>/dev/null; then
    if mkdir "$v2/$name" 2>/dev/null; then
      if echo "$period $period" >"$v2/$name/cpu.max" 2>/dev/null; then
        echo "quota.sh: one processor's time through cgroup v2 $v2/$name (cpu.max $period $period)"
        run_in_cgroup "$v2/$name"
      fi
      rmdir "$v2/$name"
    fi
  fi
fi

# 3. cgroup v1: below this process's own folder of the cpu hierarchy.
v1=$(findmnt -n -t cgroup -o TARGET,OPTIONS 2>/dev/null \
       | awk '$2 ~ /(^|,)cpu(,|$)/ {print $1; exit}' || true)
if [[ -n $v1 ]]; then
  own=$(awk -F: '$2 ~ /(^|,)cpu(,|$)/ {print $3; exit}' /proc/self/cgroup)
  dir=$v1${own%/}/$name
  if mkdir "$dir" 2>/dev/null; then
    if echo "$period" >"$dir/cpu.cfs_period_us" && echo "$period" >"$dir/cpu.cfs_quota_us"; then
      echo "quota.sh: one processor's time through cgroup v1 $dir (cpu.cfs_quota_us = cpu.cfs_period_us = $period)"
      run_in_cgroup "$dir"
    fi
    rmdir "$dir"
  fi
fi

if [[ ${QUOTA_FALLBACK:-} == taskset ]]; then
  echo "quota.sh: NO CPU QUOTA could be set here; the tests run on processor 0 alone (taskset)," \
       "which does not freeze waiting threads as a quota does" >&2
  exec taskset -c 0 "${tests[@]}" </dev/null
fi
echo "quota.sh: no CPU quota can be set here (no systemd, and no cgroup folder can be made:" \
     "run as root, or set QUOTA_FALLBACK=taskset for a weaker run on one processor)" >&2
exit 2
