#!/usr/bin/env bash
# Builds Beat Sweep for the browser and serves its page on http://localhost:8080 (another port:
# WEB_PORT=8000). Installs what it needs (Emscripten from Debian, and the libraries it links
# built from Debian's source packages: scripts/web-deps.sh).
#
#   scripts/web.sh            build, then serve until Ctrl+C
#   scripts/web.sh --build    build only
#
# The page takes the game's flags in its address: http://localhost:8080/?trace writes the run
# trace to the browser's console, ?autoplay=perfect plays by itself, ?seed=7 and the rest as on
# the command line.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/web-deps.sh
jobs=$(($(nproc 2>/dev/null || echo 2) > 4 ? 4 : $(nproc 2>/dev/null || echo 2)))
# Emscripten's JavaScript optimiser needs Debian's acorn, which node finds only through this.
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"

page=build/web/page
echo "web: page in $page ($(du -ch "$page"/beatsweep.{wasm,js,data} | tail -1 | cut -f1) to download)"
for f in beatsweep.wasm beatsweep.data beatsweep.js; do
  printf '  %-16s %8d bytes, %8d gzipped\n' "$f" "$(stat -c %s "$page/$f")" \
    "$(gzip -9c "$page/$f" | wc -c)"
done
[ "${1:-}" = "--build" ] && exit 0

port=${WEB_PORT:-8080}
echo "web: serving http://localhost:$port/ (Ctrl+C stops)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$page"
