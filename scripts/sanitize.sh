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
#   scripts/sanitize.sh [address|thread]...     (default: both, in that order)
#
# Environment: SANITIZE_BUILD_DIR (default sanitize/ in build/ or in
# $HITVANE_BUILD_DIR; the folders are
# $SANITIZE_BUILD_DIR/address and .../thread), SANITIZE_JOBS (build and test
# jobs, default the processors), CXX (the compiler, default the system's).
# The end-to-end, install, package and fuzz tests do not run here.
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
# The file layer's probe runs as nobody and reads the suppressions too: a
# copy in a folder anyone may read, wherever the checkout lies.
supp=$(mktemp -d "${TMPDIR:-/tmp}/hitvane-sanitizers.XXXXXX")
trap 'rm -rf "$supp"' EXIT
cp "$root"/scripts/sanitizers/*.supp "$supp"/
chmod 755 "$supp"
chmod 644 "$supp"/*.supp

kinds=("$@")
((${#kinds[@]})) || kinds=(address thread)

flags_of() {
  case $1 in
    address) echo "-fsanitize=address,undefined -fno-sanitize-recover=undefined" ;;
    thread) echo "-fsanitize=thread" ;;
    *) echo "sanitize.sh: unknown sanitizer '$1' (address or thread)" >&2; return 2 ;;
  esac
}

status=0
for kind in "${kinds[@]}"; do
  flags="$(flags_of "$kind") -fno-omit-frame-pointer -g -O1"
  build=$base/$kind
  started=$SECONDS
  echo "== $kind: building in $build"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DHITVANE_BUILD_TESTS=ON -DHITVANE_BUILD_BENCH=OFF \
        "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" \
        "-DCMAKE_EXE_LINKER_FLAGS=$flags" >/dev/null
  if ! cmake --build "$build" -j "$jobs" --target unit_tests; then
    echo "== $kind: the build failed" >&2
    status=1
    continue
  fi
  built=$SECONDS

  # Every finding is fatal to the test: exit codes of their own, so that a
  # report is never mistaken for an ordinary failure in the log.
  export ASAN_OPTIONS="halt_on_error=1:exitcode=86:detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
  export UBSAN_OPTIONS="halt_on_error=1:exitcode=87:print_stacktrace=1:suppressions=$supp/ubsan.supp"
  export LSAN_OPTIONS="exitcode=88:suppressions=$supp/lsan.supp:print_suppressions=0"
  export TSAN_OPTIONS="halt_on_error=1:exitcode=89:second_deadlock_stack=1:suppressions=$supp/tsan.supp:print_suppressions=0"
  # Left out under the sanitizers: the SAVE fault rows whose window closes
  # while the share holds a lookup. Slowed down by a sanitizer, their closes
  # now and then outlast the row's wait for them (not understood yet); they
  # run in the plain build and under the one-processor quota.
  skip='^install_|SaveFaults\..*WindowClose$'
  echo "== $kind: running the unit tests"
  if ! ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900 \
             -LE 'e2e|package|fuzz|sanitize' -E "$skip" </dev/null; then
    status=1
  fi
  echo "== $kind: built in $((built - started)) s, tests ran in $((SECONDS - built)) s"
done
exit "$status"
