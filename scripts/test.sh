#!/usr/bin/env bash
# Installs what the project needs, builds the sanitizer build with warnings as errors, and runs
# every test. Exit status 0 means everything passed.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset ci
cmake --build --preset ci -j "$jobs"
# The tests never read or write the player's own preferences or progress.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export BEATSWEEP_CONFIG_DIR="$scratch/config" XDG_CONFIG_HOME="$scratch/xdg-config"
export XDG_DATA_HOME="$scratch/xdg-data"
ctest --preset ci -j "$jobs" "$@"

# Hostile input, kills and a long run, on the same sanitizer build: each fuzz target for 30 s
# (about 3 minutes on 2 cores, with its build), 20 kills of a run that saves progress (about
# 1.5 minutes), and an hour of game time for each autoplay skill (about half a minute).
FUZZ_JOBS=$jobs ./scripts/fuzz.sh 30
BEATSWEEP_EXE=build/ci/src/app/beatsweep ./scripts/crash-trials.sh 20
BEATSWEEP_EXE=build/ci/src/app/beatsweep ./scripts/soak.sh 1

# The Debian packages: built (a Release build of their own: the sanitizer build is not what
# ships), checked with lintian and the desktop and AppStream validators, installed into a scratch
# root, run from there and removed (about 2 minutes on 2 cores when cold; 77: skipped, not root).
./scripts/package-test.sh || [ $? -eq 77 ]

# The browser build and its test: the page built with Emscripten from the same sources (about
# 9 minutes on 2 cores from a clean checkout, most of it building SDL and friends once) and
# played in Debian's chromium on a phone-sized touch screen.
./scripts/web-test.sh
