#!/usr/bin/env bash
# Builds Beat Sweep for the browser and serves its page on http://localhost:8080 (another port:
# WEB_PORT=8000). Installs what it needs (Emscripten and the native packages of the stems tool,
# through scripts/install-deps.sh, and the libraries it links built from Debian's source
# packages: scripts/web-deps.sh).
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

# The page has no synthesizer: its music is the bank's stems, rendered here by the desktop's
# synthesizer (beatsweep_stems, a native Release build in build/web/tools) into build/web/stems,
# which the page packs at /stems. Rendered again only when the bank, the SoundFont or the tool
# changed (about 20 s for the bank's 1,700 s of stems).
tools=build/web/tools
stems=build/web/stems
cmake -S . -B "$tools" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBEATSWEEP_TESTS=OFF \
  -DBEATSWEEP_BENCH=OFF -DBEATSWEEP_SERVER=OFF -DBEATSWEEP_DESKTOP=OFF >/dev/null
cmake --build "$tools" -j "$jobs" --target beatsweep_stems
soundfont=/usr/share/sounds/sf2/TimGM6mb.sf2
if [ ! -f "$stems/.done" ] || [ assets/sound/bank.json -nt "$stems/.done" ] ||
  [ "$tools/src/app/beatsweep_stems" -nt "$stems/.done" ] || [ "$soundfont" -nt "$stems/.done" ]; then
  rm -rf "$stems"
  "$tools/src/app/beatsweep_stems" --out "$stems"
  touch "$stems/.done"
fi
# Emscripten's JavaScript optimiser needs Debian's acorn, which node finds only through this.
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"

page=build/web/page
echo "web: page in $page ($(du -ch "$page"/beatsweep.{wasm,js,data} | tail -1 | cut -f1) to download, of which $(du -sh --exclude=.done "$stems" | cut -f1) the music's stems)"
for f in beatsweep.wasm beatsweep.data beatsweep.js; do
  printf '  %-16s %8d bytes, %8d gzipped\n' "$f" "$(stat -c %s "$page/$f")" \
    "$(gzip -9c "$page/$f" | wc -c)"
done
[ "${1:-}" = "--build" ] && exit 0

port=${WEB_PORT:-8080}
echo "web: serving http://localhost:$port/ (Ctrl+C stops)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$page"
