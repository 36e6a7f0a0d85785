#!/usr/bin/env bash
# The browser test: builds the page (scripts/web.sh --build), installs Debian's chromium and
# playwright-core (npm, into build/web/node; it never downloads a browser of its own), and
# plays the page on a phone-sized touch screen: tests/web/play.test.js. Pictures land in
# build/web/shots. Then the page's music against the desktop's: tests/web/sound.test.js, a
# seeded run through the page's mixer under node and through the desktop's synthesizer
# (beatsweep_levels, built here in the page's native tools folder).
# tests/web/app.test.js: the page as a phone's app (one tab plays and saves at a time, saving
# survives the site's data being cleared). tests/web/replay.test.js: a run played in the page
# verifies in the desktop build (build/ci's game and leaderboard service, built here).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# scripts/web-test.sh --measure [MINUTES]: instead of the tests, a long autoplay run of the page
# measured (tests/web/measure.js: main-thread time per frame, long tasks, WebAssembly memory).
measure=
if [ "${1:-}" = "--measure" ]; then
  measure=${2:-10}
elif [ -n "${1:-}" ]; then
  echo "web-test.sh: unknown option '$1' (use --measure [MINUTES] or nothing)" >&2
  exit 2
fi

[ "${WEB_TEST_NO_BUILD:-}" = 1 ] || ./scripts/web.sh --build
jobs=$(($(nproc 2>/dev/null || echo 2) > 4 ? 4 : $(nproc 2>/dev/null || echo 2)))
# The desktop side of sound.test.js, in the page's native tools folder (scripts/web.sh makes it).
[ -f build/web/tools/build.ninja ] ||
  cmake -S . -B build/web/tools -G Ninja -DCMAKE_BUILD_TYPE=Release -DBEATSWEEP_TESTS=OFF \
    -DBEATSWEEP_BENCH=OFF -DBEATSWEEP_SERVER=OFF -DBEATSWEEP_DESKTOP=OFF >/dev/null
cmake --build build/web/tools -j "$jobs" --target beatsweep_levels beatsweep_stems
# Debian's chromium, and node and npm where the machine has none of its own.
./scripts/install-deps.sh web-test

node_dir="$root/build/web/node"
mkdir -p "$node_dir"
cp tests/web/package.json tests/web/package-lock.json "$node_dir/"
# npm ci installs exactly what the lock file names and checks each package's sha512 against it.
if [ ! -d "$node_dir/node_modules/playwright-core" ] ||
  ! cmp -s tests/web/package-lock.json "$node_dir/.installed-package-lock.json"; then
  echo "web-test: installing playwright-core"
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --prefix "$node_dir" --no-audit --no-fund \
    --loglevel=error >/dev/null
  cp tests/web/package-lock.json "$node_dir/.installed-package-lock.json"
fi

export NODE_PATH="$node_dir/node_modules"
export BEATSWEEP_CHROMIUM=${BEATSWEEP_CHROMIUM:-/usr/bin/chromium}
[ -z "$measure" ] || exec node tests/web/measure.js "$measure"
# The native side of replay.test.js.
if [ -z "${BEATSWEEP_NATIVE_BUILD:-}" ]; then
  cmake --preset ci >/dev/null
  cmake --build --preset ci -j "$jobs" --target beatsweep beatsweep-leaderboard
fi
exec node --test tests/web/play.test.js tests/web/app.test.js tests/web/sound.test.js \
  tests/web/replay.test.js
