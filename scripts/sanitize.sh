#!/usr/bin/env bash
# Builds the unit tests (the CMake target unit_tests: every test binary and
# what they run, nothing else) twice more, each in a build folder of its own,
# and runs them there:
#   address  -fsanitize=address,undefined (LeakSanitizer included); every
#            finding ends the test that made it (halt_on_error, and
#            -fno-sanitize-recover for UndefinedBehaviorSanitizer)
#   thread   -fsanitize=thread; the first race reported ends its test
# Exits non-zero when a build fails or any test fails or reports.
#
#   scripts/sanitize.sh [--build-only|--test-only] [address|thread]...
#                                               (default: both, in that order)
#
# --build-only builds and runs nothing; --test-only runs the tests of a
# build made before (CTest runs each half as a test of its own, so that a
# failure or a timeout says which it was).
#
# Environment: SANITIZE_BUILD_DIR (default sanitize/ in build/ or in
# $HITVANE_BUILD_DIR; the folders are
# $SANITIZE_BUILD_DIR/address and .../thread), SANITIZE_JOBS (build and test
# jobs, default the processors), SANITIZE_BUILD_LIMIT (seconds a build may
# take before it is stopped and said to have run out, default 2400), CXX
# (the compiler, default the system's). The end-to-end, install, package
# and fuzz tests do not run here.
#
# The builds are made to cost little: line tables only for debug
# information (-g1: a report names the file and line of every frame, and
# the compiler writes a third of the bytes), the Qt, standard and GoogleTest
# headers precompiled (cmake/PrecompiledHeaders.cmake), and only the unit
# tests and what they run.
#
# Qt and the other system libraries are not built with the sanitizers: what
# the tools cannot see inside them, and leaks of their own, are suppressed in
# scripts/sanitizers/, each frame with its reason. No frame of the program
# or its tests is suppressed there.
#
# Each test runs in a process of its own, as CTest runs them, and must: a
# test that starts a program (QProcess, the probe of the file layer's tests)
# spoils ThreadSanitizer for the rest of its process. Qt starts the child
# with clone(CLONE_VM | CLONE_VFORK), not fork(), so the child runs, until
# its exec, in the parent's memory and on the parent's thread state without
# the tool knowing: the calls the child makes there (close, dup2, the child
# modifier's own code) leave the tool's record of the parent's locks
# inconsistent, and from then on it reports hundreds of races on accesses
# that hold their lock (a whole test binary run at once shows them after the
# first Probe test). The reports are the tool's, not the program's.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
base=${SANITIZE_BUILD_DIR:-${HITVANE_BUILD_DIR:-$root/build}/sanitize}
jobs=${SANITIZE_JOBS:-$(nproc 2>/dev/null || echo 2)}
build_limit=${SANITIZE_BUILD_LIMIT:-2400}

do_build=1 do_test=1
case ${1:-} in
  --build-only) do_test= ; shift ;;
  --test-only) do_build= ; shift ;;
esac
kinds=("$@")
((${#kinds[@]})) || kinds=(address thread)

flags_of() {
  case $1 in
    address) echo "-fsanitize=address,undefined -fno-sanitize-recover=undefined" ;;
    thread) echo "-fsanitize=thread" ;;
    *) echo "sanitize.sh: unknown sanitizer '$1' (address or thread)" >&2; return 2 ;;
  esac
}

# Configures and builds the unit tests for one sanitizer in $build, within
# the build's time limit.
build_for() {
  local kind=$1 build=$2 flags status=0
  flags="$(flags_of "$kind") -fno-omit-frame-pointer -O1"
  echo "== $kind: building in $build"
  # Debug keeps the assertions; its -g is made line tables only.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
        -DHITVANE_BUILD_TESTS=ON -DHITVANE_BUILD_BENCH=OFF \
        "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" \
        "-DCMAKE_EXE_LINKER_FLAGS=$flags" >/dev/null || return 1
  timeout -k 10 "$build_limit" cmake --build "$build" -j "$jobs" --target unit_tests 2>&1 |
    tee "$build/build.log" || status=${PIPESTATUS[0]}
  if ((status == 124 || status == 137)); then
    echo "== $kind: the build ran out of its $build_limit s (SANITIZE_BUILD_LIMIT) at step" \
         "$(grep -o '^\[[0-9]*/[0-9]*\]' "$build/build.log" | tail -n 1)" >&2
  fi
  return "$status"
}

# Runs the unit tests of the build in $build; every finding fails its test.
test_in() {
  local kind=$1 build=$2 supp
  if [[ ! -f $build/CTestTestfile.cmake ]]; then
    echo "== $kind: no build in $build (scripts/sanitize.sh --build-only $kind makes it)" >&2
    return 1
  fi
  # The file layer's probe runs as nobody and reads the suppressions too: a
  # copy in a folder anyone may read, wherever the checkout lies.
  supp=$(mktemp -d "${TMPDIR:-/tmp}/hitvane-sanitizers.XXXXXX")
  cp "$root"/scripts/sanitizers/*.supp "$supp"/
  chmod 755 "$supp"
  chmod 644 "$supp"/*.supp

  # Every finding is fatal to the test: exit codes of their own, so that a
  # report is never mistaken for an ordinary failure in the log.
  export ASAN_OPTIONS="halt_on_error=1:exitcode=86:detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
  export UBSAN_OPTIONS="halt_on_error=1:exitcode=87:print_stacktrace=1:suppressions=$supp/ubsan.supp"
  export LSAN_OPTIONS="exitcode=88:suppressions=$supp/lsan.supp:print_suppressions=0"
  export TSAN_OPTIONS="halt_on_error=1:exitcode=89:second_deadlock_stack=1:suppressions=$supp/tsan.supp:print_suppressions=0"
  echo "== $kind: running the unit tests"
  local status=0
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900 \
        -LE 'e2e|package|fuzz|sanitize' -E '^install_' </dev/null || status=$?
  rm -rf "$supp"
  return "$status"
}

status=0
for kind in "${kinds[@]}"; do
  flags_of "$kind" >/dev/null || exit 2
  build=$base/$kind
  started=$SECONDS
  if [[ -n $do_build ]]; then
    if ! build_for "$kind" "$build"; then
      echo "== $kind: the build failed" >&2
      status=1
      continue
    fi
    echo "== $kind: built in $((SECONDS - started)) s"
  fi
  if [[ -n $do_test ]]; then
    tested=$SECONDS
    test_in "$kind" "$build" || status=1
    echo "== $kind: tests ran in $((SECONDS - tested)) s"
  fi
done
exit "$status"
