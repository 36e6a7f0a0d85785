#!/usr/bin/env bash
# Builds the libraries the browser build links, from Debian's own source packages, with
# Emscripten: SDL2, FreeType, SDL2_ttf and SDL2_image (its SVG and PNG readers are built in), and
# zlib (the replays' compression), all static, into build/web/deps/prefix. Emscripten's ports
# would download their sources at build time, which our machines cannot do; Debian's sources are the same versions the desktop links.
#
# Safe to run again: a library whose install is already there is skipped (delete
# build/web/deps to start over). What it installs, scripts/install-deps.sh installs (as root or
# through sudo, as that script says).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
deps="$root/build/web/deps"
prefix="$deps/prefix"
jobs=$(($(nproc 2>/dev/null || echo 2) > 4 ? 4 : $(nproc 2>/dev/null || echo 2)))
mkdir -p "$deps/download" "$deps/src" "$prefix"

# Emscripten, dpkg-dev for `apt-get source`, a deb-src entry for the suites the machine already
# uses, and the native packages (the header-only libraries below among them).
./scripts/install-deps.sh web
src_list="the deb-src entries in /etc/apt/sources.list.d/"

# fetch PACKAGE DIRNAME: the upstream tree of Debian's source package, unpacked once.
fetch() {
  local package=$1 dir=$2
  [ -d "$deps/src/$dir" ] && return 0
  (cd "$deps/download" && apt-get source --download-only -q "$package" >/dev/null 2>&1) || {
    echo "web-deps: cannot fetch the source package '$package'; check the deb-src entry in" \
      "$src_list and run apt-get update" >&2
    exit 1
  }
  local tarball
  tarball=$(ls "$deps/download"/"${package}"_*.orig.tar.* | grep -v -- '-ft2\|\.asc$' | head -1)
  tar -xf "$tarball" -C "$deps/src"
  [ -d "$deps/src/$dir" ] || {
    echo "web-deps: '$tarball' did not unpack into $dir" >&2
    exit 1
  }
}

# build NAME SOURCEDIR STAMP [cmake options...]
build() {
  local name=$1 src=$2 stamp=$3
  shift 3
  if [ -e "$prefix/$stamp" ]; then
    echo "web-deps: $name already built"
    return 0
  fi
  echo "web-deps: building $name"
  local dir="$deps/build-$name"
  emcmake cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$dir.log" 2>&1 ||
    { tail -30 "$dir.log" >&2; exit 1; }
  cmake --build "$dir" -j "$jobs" >>"$dir.log" 2>&1 || { tail -30 "$dir.log" >&2; exit 1; }
  cmake --install "$dir" >>"$dir.log" 2>&1 || { tail -30 "$dir.log" >&2; exit 1; }
}

fetch libsdl2 SDL2-2.26.5
fetch freetype freetype-2.12.1
fetch libsdl2-ttf SDL2_ttf-2.20.1
fetch libsdl2-image SDL2_image-2.6.3
fetch zlib zlib-1.2.13.dfsg

build sdl2 "$deps/src/SDL2-2.26.5" lib/libSDL2.a \
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
# zlib's CMake file insists on a shared library too, which Emscripten cannot link: its own
# configure script builds the static one alone.
if [ -e "$prefix/lib/libz.a" ]; then
  echo "web-deps: zlib already built"
else
  echo "web-deps: building zlib"
  (cd "$deps/src/zlib-1.2.13.dfsg" &&
    emconfigure ./configure --static --prefix="$prefix" &&
    emmake make -j "$jobs" libz.a && emmake make install) >"$deps/build-zlib.log" 2>&1 ||
    { tail -30 "$deps/build-zlib.log" >&2; exit 1; }
fi

# FreeType reads gzip through that zlib: with a copy of its own, zlib's functions would be
# defined twice in the page, which links zlib for the replays. One built with its own copy
# (before this line) is built again.
[ -e "$prefix/lib/.freetype-uses-zlib" ] || rm -rf "$prefix/lib/libfreetype.a" "$deps/build-freetype"
build freetype "$deps/src/freetype-2.12.1" lib/libfreetype.a \
  -DFT_DISABLE_ZLIB=OFF -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
touch "$prefix/lib/.freetype-uses-zlib"
build sdl2_ttf "$deps/src/SDL2_ttf-2.20.1" lib/libSDL2_ttf.a \
  -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
build sdl2_image "$deps/src/SDL2_image-2.6.3" lib/libSDL2_image.a \
  -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=ON \
  -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF \
  -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF
# Header-only libraries the game uses, from the machine's own packages: the web build's include
# path must not reach /usr/include (glibc's headers would shadow Emscripten's libc), so it gets
# links to just these two.
mkdir -p "$prefix/include"
ln -sfn /usr/include/nlohmann "$prefix/include/nlohmann"
ln -sfn /usr/include/CLI "$prefix/include/CLI"
echo "web-deps: ready in $prefix"
