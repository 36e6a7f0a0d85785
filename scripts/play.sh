#!/usr/bin/env bash
# Installs what the project needs, builds the optimised game and starts it. Extra arguments go to
# the game (try --help). Without a display it says so: use --headless then.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target beatsweep
exec ./build/release/src/app/beatsweep "$@"
