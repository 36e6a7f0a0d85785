#!/usr/bin/env bash
# Builds Beat Sweep for the browser and serves its page on http://localhost:8080 (another port:
# WEB_PORT=8000). Installs what it needs (Emscripten and the native packages of the stems tool,
# through scripts/install-deps.sh, and the libraries it links built from Debian's source
# packages: scripts/web-deps.sh).
#
#   scripts/web.sh             build, then serve until Ctrl+C
#   scripts/web.sh --build     build only
#   scripts/web.sh --dist DIR  build, then write the page as a static site into DIR (its files
#                              and their .gz and .br copies; docs/web.md lists the headers a
#                              host must send)
#
# The page opens on its code, art and fonts and fetches the music's stems as the game asks for
# them. Every file worth it gets gzip and brotli copies made here (web_site), and the server
# below sends the one the browser takes (serve_page).
#
# The page takes the game's flags in its address: http://localhost:8080/?trace writes the run
# trace to the browser's console, ?autoplay=perfect plays by itself, ?seed=7 and the rest as on
# the command line.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/web-deps.sh
jobs=$(($(nproc 2>/dev/null || echo 2) > 4 ? 4 : $(nproc 2>/dev/null || echo 2)))
page=build/web/page

# The page has no synthesizer: its music is the bank's stems, rendered here by the desktop's
# synthesizer (beatsweep_stems, a native Release build in build/web/tools) into build/web/stems,
# which the page serves from stems/. Rendered again only when the bank, the SoundFont or the
# tool changed (about 20 s for the bank's 1,700 s of stems).
tools=build/web/tools
stems=build/web/stems
cmake -S . -B "$tools" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBEATSWEEP_TESTS=OFF \
  -DBEATSWEEP_BENCH=OFF -DBEATSWEEP_SERVER=OFF -DBEATSWEEP_DESKTOP=OFF >/dev/null
cmake --build "$tools" -j "$jobs" --target beatsweep_stems
soundfont=/usr/share/sounds/sf2/TimGM6mb.sf2
if [ ! -f "$stems/.done" ] || [ assets/sound/bank.json -nt "$stems/.done" ] ||
  [ "$tools/src/app/beatsweep_stems" -nt "$stems/.done" ] || [ "$soundfont" -nt "$stems/.done" ]; then
  rm -rf "$stems" "$page/stems"  # the page's copy is made again by its link
  "$tools/src/app/beatsweep_stems" --out "$stems"
  touch "$stems/.done"
fi
# Emscripten's JavaScript optimiser needs Debian's acorn, which node finds only through this.
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"

# web_site DIR: what the page needs beside the build's own files, made in DIR: its icons (the
# game's logo on the page's colour: an SVG, PNGs at 192 and 512 px and a maskable one with the
# logo inside the circle a launcher may cut), sizes.json (the unpacked size of each file the
# page fetches: its loading bar and its stems' order), the service worker (sw.js from sw.js.in,
# with the versions of the page's files and of the stems), and a .gz and a .br copy of every
# file worth compressing (the stems are compressed audio already). A copy newer than its file is
# kept.
web_site() {
  local dir=$1
  (
    cd "$dir"
    icon() {  # icon FILE SIDE-OF-THE-LOGO CORNER-RADIUS
      local width=$2 height=$(($2 * 380 / 600))
      {
        echo '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">'
        echo "<rect width=\"512\" height=\"512\" rx=\"$3\" fill=\"#1b1530\"/>"
        echo "<svg x=\"$(((512 - width) / 2))\" y=\"$(((512 - height) / 2))\" width=\"$width\"" \
          "height=\"$height\" viewBox=\"0 0 600 380\">"
        sed '1d;$d' logo.svg  # the logo's shapes, without its own <svg> and </svg>
        echo '</svg></svg>'
      } >"$1.new"
      if cmp -s "$1.new" "$1"; then rm "$1.new"; else mv "$1.new" "$1"; fi
    }
    icon icon.svg 440 96
    icon icon-maskable.svg 340 0
    [ icon-192.png -nt icon.svg ] || rsvg-convert -w 192 -h 192 -o icon-192.png icon.svg
    [ icon-512.png -nt icon.svg ] || rsvg-convert -w 512 -h 512 -o icon-512.png icon.svg
    [ icon-maskable-512.png -nt icon-maskable.svg ] ||
      rsvg-convert -w 512 -h 512 -o icon-maskable-512.png icon-maskable.svg
    rm -f icon-maskable.svg
    local first=1 f
    {
      printf '{'
      for f in beatsweep.wasm beatsweep.data stems/*.opus; do
        [ -f "$f" ] || continue
        [ $first = 1 ] || printf ','
        first=0
        printf '\n "%s": %d' "$f" "$(stat -c %s "$f")"
      done
      printf '\n}\n'
    } >sizes.json.new
    if cmp -s sizes.json.new sizes.json; then rm sizes.json.new; else mv sizes.json.new sizes.json; fi
    local pageVersion musicVersion
    pageVersion=$(cat index.html manifest.webmanifest beatsweep.js beatsweep.wasm beatsweep.data \
      sizes.json logo.svg icon.svg | sha256sum | cut -c1-16)
    musicVersion=$(cat stems/*.opus 2>/dev/null | sha256sum | cut -c1-16)
    sed -e "s/@PAGE_VERSION@/$pageVersion/" -e "s/@MUSIC_VERSION@/$musicVersion/" sw.js.in >sw.js.new
    if cmp -s sw.js.new sw.js; then rm sw.js.new; else mv sw.js.new sw.js; fi
    for f in *.html *.js *.wasm *.data *.json *.svg *.webmanifest; do
      [ -f "$f" ] || continue
      [ "$f.gz" -nt "$f" ] || gzip -9 -n -c "$f" >"$f.gz"
      [ "$f.br" -nt "$f" ] || brotli -q 11 -f -o "$f.br" "$f"
    done
  )
}
web_site "$page"

# What a first visit downloads before the menu (browsers take the .br copies over https and
# the .gz ones over plain http), and the music, streamed in behind it.
mb() { awk -v b="$1" 'BEGIN { printf "%.2f", b / 1e6 }'; }
raw=0 gz=0 br=0
for f in index.html sizes.json logo.svg beatsweep.js beatsweep.wasm beatsweep.data; do
  raw=$((raw + $(stat -c %s "$page/$f"))) gz=$((gz + $(stat -c %s "$page/$f.gz")))
  br=$((br + $(stat -c %s "$page/$f.br")))
done
music=$(du -cb "$page"/stems/*.opus 2>/dev/null | tail -1 | cut -f1)
echo "web: page in $page: $(mb $raw) MB before the menu ($(mb $gz) MB gzipped, $(mb $br) MB" \
  "brotli); the music's stems $(mb "${music:-0}") MB more, fetched as they play"

case "${1:-}" in
  --build) exit 0 ;;
  --dist)
    dest=${2:?"--dist needs a folder: scripts/web.sh --dist DIR"}
    mkdir -p "$dest"
    # The files a static host serves, no more (the worker's template stays behind).
    find "$dest" -mindepth 1 -delete
    (cd "$page" && tar -cf - --exclude='*.in' .) | (cd "$dest" && tar -xf -)
    echo "web: the page as a static site in $dest (docs/web.md lists the headers it needs)"
    exit 0
    ;;
  "") ;;
  *)
    echo "web.sh: unknown option '$1' (use --build, --dist DIR or nothing)" >&2
    exit 2
    ;;
esac

# serve_page DIR PORT: DIR on http://localhost:PORT/, each file as its brotli or gzip copy when
# the browser takes it (Content-Encoding), always revalidated (the service worker keeps the
# offline copy; an update shows at the next start).
serve_page() {
  exec python3 - "$1" "$2" <<'PY'
import functools, http.server, os, sys
root, port = os.path.abspath(sys.argv[1]), int(sys.argv[2])
types = {".html": "text/html; charset=utf-8", ".js": "text/javascript",
         ".wasm": "application/wasm", ".json": "application/json",
         ".webmanifest": "application/manifest+json", ".svg": "image/svg+xml",
         ".png": "image/png", ".opus": "audio/ogg", ".data": "application/octet-stream"}
class Page(http.server.SimpleHTTPRequestHandler):
    def send_head(self):
        path = os.path.realpath(self.translate_path(self.path))
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        if not path.startswith(root + os.sep) or not os.path.isfile(path):
            self.send_error(404)
            return None
        accept = self.headers.get("Accept-Encoding", "")
        send, encoding = path, None
        for ext, name in ((".br", "br"), (".gz", "gzip")):
            if name in accept and os.path.isfile(path + ext):
                send, encoding = path + ext, name
                break
        f = open(send, "rb")
        self.send_response(200)
        self.send_header("Content-Type",
                         types.get(os.path.splitext(path)[1], "application/octet-stream"))
        self.send_header("Content-Length", str(os.fstat(f.fileno()).st_size))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        return f
http.server.ThreadingHTTPServer.allow_reuse_address = True
with http.server.ThreadingHTTPServer(("127.0.0.1", port),
                                     functools.partial(Page, directory=root)) as server:
    server.serve_forever()
PY
}

port=${WEB_PORT:-8080}
echo "web: serving http://localhost:$port/ (Ctrl+C stops)"
serve_page "$page" "$port"
