#!/usr/bin/env bash
# Every install step of the project, in one place: the Debian packages Beat Sweep builds, runs
# and tests with. The other scripts call this one; none runs apt-get of its own.
#
#   scripts/install-deps.sh            the desktop game, its tests, the fuzzing and the trials
#   scripts/install-deps.sh web        and the browser build (Emscripten, and a deb-src entry
#                                      for the Debian source packages of the libraries it builds)
#   scripts/install-deps.sh web-test   and the browser test (Debian's chromium, node and npm)
#
# Safe to run again: packages already present are left as they are, and nothing is asked of apt
# when none is missing. As root it runs apt-get itself; otherwise through sudo (without a
# password prompt when sudo allows it). apt-get waits up to 10 minutes for another apt or dpkg
# (an unattended upgrade, another checkout's install) to let go of its lock instead of failing.
set -euo pipefail

# The desktop game and its tests (the native build the stems tool of the web scripts is too).
PACKAGES=(
  build-essential cmake ninja-build pkg-config python3
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nlohmann-json3-dev libcli11-dev
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev fonts-dejavu-core
  libfluidsynth-dev timgm6mb-soundfont libsndfile1-dev libebur128-dev
  xvfb xauth xdotool
  libcurl4-openssl-dev zlib1g-dev
  libcpp-httplib-dev libsqlite3-dev redis-server libhiredis-dev
  dpkg-dev help2man lintian desktop-file-utils appstream systemd curl
  libboost-dev redis-sentinel redis-tools haproxy openssl
  # The fuzz targets (clang-14 with libFuzzer and the sanitizers' runtime) and the format check.
  clang-14 libclang-rt-14-dev clang-format-14
)
web=false
web_test=false
for group in "$@"; do
  case "$group" in
    web) web=true ;;
    web-test) web=true web_test=true ;;
    *) echo "install-deps: unknown group '$group' (known: web, web-test)" >&2; exit 2 ;;
  esac
done
# The browser build: Emscripten, and dpkg-dev for `apt-get source` (scripts/web-deps.sh builds
# SDL2 and friends from Debian's own sources).
$web && PACKAGES+=(emscripten dpkg-dev)
if $web_test; then
  PACKAGES+=(chromium)
  # node and npm may come from elsewhere than Debian (the machine's own node): asked for only
  # when the commands are missing.
  command -v node >/dev/null || PACKAGES+=(nodejs)
  command -v npm >/dev/null || PACKAGES+=(npm)
fi

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  SUDO=(sudo -n)
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  SUDO=(none)
fi
APT=(env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600)

# root_do COMMAND...: runs a command that needs root by the rule above, or says how to.
root_do() {
  if [ "${SUDO[*]}" = none ]; then
    echo "install-deps: this needs root: $*" >&2
    echo "install-deps: run this script as root, or install sudo, or run the command yourself" >&2
    exit 1
  fi
  "${SUDO[@]}" "$@"
}

updated=false
apt_update() {
  $updated && return 0
  root_do "${APT[@]}" update >/dev/null
  updated=true
}

# `apt-get source` needs a deb-src entry for the same suites as the binaries.
if $web && ! grep -rqs "^deb-src\|^Types:.*deb-src" /etc/apt/sources.list /etc/apt/sources.list.d/; then
  src_list=/etc/apt/sources.list.d/beatsweep-web-src.sources
  echo "install-deps: adding $src_list (Debian source packages, same suites)"
  root_do tee "$src_list" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  updated=false
  apt_update
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages already installed"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
apt_update
root_do "${APT[@]}" install -y --no-install-recommends "${missing[@]}"
