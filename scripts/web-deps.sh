#!/usr/bin/env bash
# Builds the libraries the browser build links, from Debian's own source packages, with
# Emscripten: SDL2, FreeType, SDL2_ttf and SDL2_image (its SVG and PNG readers are built in), and
# zlib (the replays' compression), all static. Emscripten's ports would download their sources
# at build time, which our machines cannot do; Debian's sources are the same versions the
# desktop links.
#
# They are built once per machine into a cache outside the checkout, so a second clone (or a
# clean build/) takes them from there in a second:
#   ${BEATSWEEP_CACHE_DIR:-${XDG_CACHE_HOME:-~/.cache}/beatsweep}/web-deps-KEY
# KEY is a hash of this script (which names every source version and option) and of
# Emscripten's version, so a change to either builds a fresh set beside the old one. A set is
# used only once complete (a stamp written last); two checkouts building at once take turns
# on a lock, the second then using the first's set. build/web/deps/prefix links to the set.
# Where the cache cannot be written, the set is built into build/web/deps/prefix itself.
# Deleting the cache folder is always safe. What this installs, scripts/install-deps.sh
# installs (as root or through sudo, as that script says).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
deps="$root/build/web/deps"
jobs=$(($(nproc 2>/dev/null || echo 2) > 4 ? 4 : $(nproc 2>/dev/null || echo 2)))
mkdir -p "$deps"

# Emscripten, dpkg-dev for `apt-get source`, a deb-src entry for the suites the machine already
# uses, and the native packages (the header-only libraries below among them).
./scripts/install-deps.sh web
src_list="the deb-src entries in /etc/apt/sources.list.d/"

key=$( (cat scripts/web-deps.sh && emcc --version 2>/dev/null | sed -n 1p) | sha256sum | cut -c1-16)
cache=${BEATSWEEP_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/beatsweep}
link="$deps/prefix"
if mkdir -p "$cache" 2>/dev/null && [ -w "$cache" ]; then
  prefix="$cache/web-deps-$key"
else
  echo "web-deps: cannot write the cache folder $cache; building into $link"
  prefix=$link
fi
# use_set: points build/web/deps/prefix at the finished set.
use_set() {
  [ "$prefix" = "$link" ] && return 0
  [ -L "$link" ] || rm -rf "$link"  # a set built into the checkout by an older version of this
  ln -sfn "$prefix" "$link"
}
if [ -e "$prefix/.complete" ]; then
  use_set
  echo "web-deps: ready in $prefix (built before)"
  exit 0
fi

# One checkout builds a set at a time; another waiting here then finds it complete. An hour is
# far more than a cold build on 2 cores takes: past it, something is stuck, and we say so.
exec 9>"$prefix.lock"
if ! flock -w 3600 9; then
  echo "web-deps: another build of $prefix has held $prefix.lock for an hour; if none is" \
    "running, delete the lock file" >&2
  exit 1
fi
if [ -e "$prefix/.complete" ]; then
  use_set
  echo "web-deps: ready in $prefix (built by another checkout meanwhile)"
  exit 0
fi
# What an interrupted build left is started over: a library's install is all or nothing only
# with the stamp.
rm -rf "$prefix" "$deps/build-"*
mkdir -p "$deps/download" "$deps/src" "$prefix/include"

# The upstream trees of Debian's source packages (PACKAGE=DIRNAME), fetched in one go, each
# unpacked once.
sources=(libsdl2=SDL2-2.26.5 freetype=freetype-2.12.1 libsdl2-ttf=SDL2_ttf-2.20.1
  libsdl2-image=SDL2_image-2.6.3 zlib=zlib-1.2.13.dfsg)
wanted=()
for s in "${sources[@]}"; do
  [ -d "$deps/src/${s#*=}" ] || wanted+=("${s%%=*}")
done
if [ ${#wanted[@]} -gt 0 ]; then
  (cd "$deps/download" && apt-get source --download-only -q "${wanted[@]}" >"$deps/fetch.log" 2>&1) || {
    tail -5 "$deps/fetch.log" >&2
    echo "web-deps: cannot fetch the source packages ${wanted[*]}; check the deb-src entry in" \
      "$src_list and run apt-get update" >&2
    exit 1
  }
fi
for s in "${sources[@]}"; do
  package=${s%%=*} dir=${s#*=}
  [ -d "$deps/src/$dir" ] && continue
  tarball=$(ls "$deps/download"/"${package}"_*.orig.tar.* | grep -v -- '-ft2\|\.asc$' | head -1)
  tar -xf "$tarball" -C "$deps/src"
  [ -d "$deps/src/$dir" ] || {
    echo "web-deps: '$tarball' did not unpack into $dir" >&2
    exit 1
  }
done

# build NAME SOURCEDIR [cmake options...]: configures, builds and installs one library, its
# output in build/web/deps/build-NAME.log (the last lines shown when it fails).
build() {
  local name=$1 src=$2
  shift 2
  local dir="$deps/build-$name"
  local log="$dir.log"
  {
    emcmake cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" &&
      cmake --build "$dir" -j "$jobs" && cmake --install "$dir"
  } >"$log" 2>&1 || {
    tail -30 "$log" >&2
    echo "web-deps: building $name failed; its log: $log" >&2
    return 1
  }
  echo "web-deps: built $name"
}
# zlib's CMake file insists on a shared library too, which Emscripten cannot link: its own
# configure script builds the static one alone.
build_zlib() {
  local log="$deps/build-zlib.log"
  (cd "$deps/src/zlib-1.2.13.dfsg" &&
    emconfigure ./configure --static --prefix="$prefix" &&
    emmake make -j "$jobs" libz.a && emmake make install) >"$log" 2>&1 || {
    tail -30 "$log" >&2
    echo "web-deps: building zlib failed; its log: $log" >&2
    return 1
  }
  echo "web-deps: built zlib"
}
# together COMMAND...: runs the library builds given (each one word, its options below) at
# once: much of each is its configure step's checks, one compiler run at a time, which leave
# the other cores free. Fails when any fails, after all ended.
together() {
  local pids=() status=0 p
  for b in "$@"; do
    "build_$b" &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || status=1; done
  return $status
}
build_sdl2() {
  build sdl2 "$deps/src/SDL2-2.26.5" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
}
build_freetype() {
  build freetype "$deps/src/freetype-2.12.1" \
    -DFT_DISABLE_ZLIB=OFF -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}
build_sdl2_ttf() {
  build sdl2_ttf "$deps/src/SDL2_ttf-2.20.1" \
    -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
}
build_sdl2_image() {
  build sdl2_image "$deps/src/SDL2_image-2.6.3" \
    -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=ON \
    -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF \
    -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF
}
echo "web-deps: building SDL2 and zlib, then FreeType and SDL2_image, then SDL2_ttf, into $prefix"
together sdl2 zlib
# FreeType reads gzip through that zlib (with a copy of its own, zlib's functions would be defined
# twice in the page, which links zlib for the replays); SDL2_image needs SDL2 installed.
together freetype sdl2_image
# SDL2_ttf needs both SDL2 and FreeType.
together sdl2_ttf

# Header-only libraries the game uses, from the machine's own packages: the web build's include
# path must not reach /usr/include (glibc's headers would shadow Emscripten's libc), so it gets
# links to just these two.
ln -sfn /usr/include/nlohmann "$prefix/include/nlohmann"
ln -sfn /usr/include/CLI "$prefix/include/CLI"
touch "$prefix/.complete"
use_set
echo "web-deps: ready in $prefix"
