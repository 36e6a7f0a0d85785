#!/usr/bin/env bash
# Installs what the project needs, builds the sanitizer build with warnings as errors, and runs
# every test. Exit status 0 means everything passed.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset ci
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs" "$@"
