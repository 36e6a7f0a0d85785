#!/usr/bin/env bash
# The test command: builds the sanitizer build with warnings as errors and runs the tests.
#
#   scripts/test.sh           everything, as CI runs it (.ci/run): the installs, the build, every
#                             ctest test (the window ones too), the checks, hostile input, kills,
#                             a long run and the browser build with its test
#   scripts/test.sh --quick   before a commit: the build, the unit and headless tests (every
#                             ctest test but the window ones) and the checks; about a minute on
#                             4 cores once built
#   scripts/test.sh --quick -R Score    what follows the mode goes to ctest as it is
#
# Each ctest test counts one, and so does each other stage (a check, the fuzzing, ...); the run
# ends on one line for all of it, "N passed, N failed", and exit status 0 when nothing failed.
# Every test's files go under a temporary folder of this run's own (TMPDIR), so two checkouts
# test at once on one machine; it is removed at the end, or kept and named when something
# failed (the window tests leave their pictures, trace and log there).
set -uo pipefail
cd "$(dirname "$0")/.."

quick=false
if [ "${1:-}" = --quick ]; then
  quick=true
  shift
fi
jobs=$(nproc 2>/dev/null || echo 2)
passed=0
failed=0
failures=()

scratch=$(mktemp -d "${TMPDIR:-/tmp}/beatsweep-test-XXXXXX")
mkdir -p "$scratch/tmp" "$scratch/logs"
# Like /tmp: the tests that run a child as another user (a folder the game may not read) need
# to reach their folders in it.
chmod 0711 "$scratch" && chmod 1777 "$scratch/tmp"
# So must every folder above it (mktemp -d makes them 0700): one line says which does not.
above=$(dirname "$scratch")
while [ "$above" != / ]; do
  case $(stat -c %A "$above") in
    *x | *t) ;;
    *)
      echo "test: $above does not let other users through (chmod o+x it, or set another" \
        "TMPDIR): the tests that run the game as another user will fail"
      break
      ;;
  esac
  above=$(dirname "$above")
done
prebuild_pid=
finish() {
  # A run that stops early (a failed build, Ctrl+C) ends the builds it started beside itself.
  [ -z "$prebuild_pid" ] || kill -TERM -- "-$prebuild_pid" 2>/dev/null
  if [ "$failed" -eq 0 ]; then
    rm -rf "$scratch"
  else
    echo "test: failed: ${failures[*]}"
    echo "test: the run's files and logs are kept in $scratch"
  fi
  echo "$passed passed, $failed failed"
}
trap finish EXIT
# The tests never read or write the player's own preferences or progress, nor another run's files.
export TMPDIR="$scratch/tmp"
export BEATSWEEP_CONFIG_DIR="$scratch/config" XDG_CONFIG_HOME="$scratch/xdg-config"
export XDG_DATA_HOME="$scratch/xdg-data"

# cpu_now: the processor seconds (user and system) of every finished child of this shell, in
# $cpu: where a stage's time goes, beside its wall time.
cpu_now() {
  times >"$scratch/times"
  cpu=$(awk 'NR == 2 { s = 0; for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); s += t[1] * 60 + t[2] }
    printf "%d", s }' "$scratch/times")
}

# stage NAME COMMAND...: runs one stage, counted as one passed or one failed.
stage() {
  local name=$1
  shift
  local start=$SECONDS cpu cpu_start
  cpu_now
  cpu_start=$cpu
  echo "test: -- $name"
  if "$@"; then
    passed=$((passed + 1))
    cpu_now
    echo "test: -- $name passed ($((SECONDS - start)) s, $((cpu - cpu_start)) s of processor)"
  else
    failed=$((failed + 1))
    failures+=("$name")
    cpu_now
    echo "test: -- $name FAILED ($((SECONDS - start)) s, $((cpu - cpu_start)) s of processor)"
  fi
}

# count_ctest NAME LOG: adds a ctest run's tests to the counts, from its closing lines.
count_ctest() {
  local name=$1 log=$2 line total bad
  line=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  if [ -z "$line" ]; then
    if grep -q 'No tests were found' "$log"; then return 0; fi
    failed=$((failed + 1))
    failures+=("$name (ctest said nothing)")
    return 0
  fi
  bad=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
  [ "$bad" -eq 0 ] || failures+=("$name: $(grep -E '^\s+[0-9]+ - ' "$log" | sed -E 's/^\s+[0-9]+ - //; s/ \(.*//' | tr '\n' ' ')")
}

build() {
  cmake --preset ci >/dev/null && cmake --build --preset ci -j "$jobs"
}

stage install ./scripts/install-deps.sh

# What the later stages build that needs nothing of the sanitizer build (the browser's
# libraries, the page, its native stems tool and the stems: scripts/web.sh --build; the levels
# tool of the browser's sound test; the clang-14 fuzz targets; as root, the packages'
# Release build) is built beside the build and ctest, niced below both: much of it is one
# configure check after another on one core, which the build's links and the window tests'
# real-time waits leave free too. The fuzzing starts once it is done (what is left then runs
# at normal priority), so the fuzzers have the processor to themselves as before. It runs in a
# process group of its own (setsid), ended with the run.
if ! $quick; then
  prebuild_log="$scratch/logs/prebuild.log"
  setsid nice -n 15 bash -c './scripts/web.sh --build &&
    cmake --build build/web/tools -j "$1" --target beatsweep_levels &&
    cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$1" &&
    { [ "$(id -u)" -ne 0 ] || ./scripts/package.sh --no-web; }
    rc=$?
    times >"$2"
    echo "test: the page, the fuzz targets and the packages built in $SECONDS s, beside the" \
      "build and ctest ($(awk "NR == 2 { split(\$1, u, /[ms]/); split(\$2, s, /[ms]/);
        printf \"%d\", u[1] * 60 + u[2] + s[1] * 60 + s[2] }" "$2") s of processor)"
    exit $rc' prebuild "$jobs" "$scratch/prebuild-times" >"$prebuild_log" 2>&1 &
  prebuild_pid=$!
fi
# wait_prebuild: its outcome, and its log.
wait_prebuild() {
  local rc=0
  renice -n 0 -g "$prebuild_pid" >/dev/null 2>&1  # as root; otherwise it stays niced
  wait "$prebuild_pid" || rc=$?
  prebuild_pid=
  cat "$prebuild_log"
  return $rc
}

stage build build
if [ "$failed" -gt 0 ]; then exit 1; fi

# The window tests play in real time, each on an X server of its own (tests/e2e/with-xvfb.sh), all at once
# and at normal priority; every other test runs beside them on the virtual clock, niced, so a
# loaded machine gives the window runs the time their frames need first.
window_log="$scratch/logs/ctest-window.log"
if ! $quick; then
  ctest --preset ci -L window -j 8 "$@" >"$window_log" 2>&1 &
  window_pid=$!
fi
echo "test: -- ctest (unit and headless tests)"
nice -n 10 ctest --preset ci -LE window -j "$jobs" "$@" 2>&1 | tee "$scratch/logs/ctest.log"
count_ctest ctest "$scratch/logs/ctest.log"
if ! $quick; then
  echo "test: -- ctest (window tests, under Xvfb)"
  wait "$window_pid"
  cat "$window_log"
  count_ctest "ctest window" "$window_log"
fi

if $quick; then exit $((failed > 0)); fi
stage prebuild wait_prebuild

# Hostile input, kills and a long run, on the same sanitizer build: each fuzz target for 30 s
# (2.5 minutes on 2 cores; built beside ctest), 20 kills of a run that saves progress (about
# 1.5 minutes), and an hour of game time for each autoplay skill (about half a minute).
stage fuzz env FUZZ_JOBS="$jobs" ./scripts/fuzz.sh 30
stage crash-trials env BEATSWEEP_EXE=build/ci/src/app/beatsweep ./scripts/crash-trials.sh 20
stage soak env BEATSWEEP_EXE=build/ci/src/app/beatsweep ./scripts/soak.sh 1

# The Debian packages: built (a Release build of their own: the sanitizer build is not what
# ships), checked with lintian and the desktop and AppStream validators, installed into a scratch
# root, run from there and removed (the build made beside ctest, the rest about 20 s; 77:
# skipped, not root).
package_test() {
  local rc=0
  ./scripts/package-test.sh || rc=$?
  [ "$rc" -eq 0 ] || [ "$rc" -eq 77 ]
}
stage package-test package_test

# The browser test: the page (built beside ctest with Emscripten from the same sources) played
# in Debian's chromium on a phone-sized touch screen, and its sound against the desktop's.
stage web-test ./scripts/web-test.sh

exit $((failed > 0))
