#!/usr/bin/env bash
# Makes Beat Sweep's Debian packages from a clone, checks them, and (unless --no-web) the page
# as a static site:
#
#   build/package/packages/beatsweep_<version>_<arch>.deb              the game
#   build/package/packages/beatsweep-leaderboard_<version>_<arch>.deb  the shared leaderboard
#   build/package/site/                                                the page (scripts/web.sh --dist)
#
#   scripts/package.sh              all of it (the page's first build takes about 9 minutes)
#   scripts/package.sh --no-web     the packages only (about 2 minutes on 2 cores from clean)
#
# The packages are checked with lintian (an error or a warning fails; the info lines that remain
# are explained in docs/packaging.md), desktop-file-validate and appstreamcli validate.
# PACKAGE_BUILD_DIR moves the build (scripts/package-test.sh uses its own for a second copy).
set -euo pipefail
cd "$(dirname "$0")/.."

web=1
for arg in "$@"; do
  case "$arg" in
    --no-web) web=0 ;;
    *) echo "package: unknown option \"$arg\" (give --no-web, or nothing)" >&2; exit 2 ;;
  esac
done

./scripts/install-deps.sh
build=${PACKAGE_BUILD_DIR:-build/package}
jobs=$(($(nproc 2>/dev/null || echo 2) > 6 ? 6 : $(nproc 2>/dev/null || echo 2)))

# The made files' dates (manual pages, metainfo, changelog) are the last commit's, so two builds
# of one commit give the same bytes.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
  export SOURCE_DATE_EPOCH
fi

# Debian's hardening flags (stack protector, fortified functions, read-only relocations bound at
# start), without -g: nothing ships the debugging symbols.
if [ ! -f "$build/CMakeCache.txt" ]; then
  eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
  export CXXFLAGS="${CXXFLAGS//-g /} $CPPFLAGS" LDFLAGS
fi
# No tests or benchmarks, and no path into this tree compiled in: the installed game must find
# its assets where it was installed, or not at all.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DBEATSWEEP_TESTS=OFF -DBEATSWEEP_BENCH=OFF -DBEATSWEEP_BUILD_TREE_ASSETS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target beatsweep beatsweep-leaderboard beatsweep_icons \
  beatsweep_manual_page beatsweep-leaderboard_manual_page beatsweep_changelog \
  beatsweep_library_list
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/packages/*.deb)
for deb in "${debs[@]}"; do
  echo "package: $deb ($(stat -c %s "$deb") bytes)"
done

# The checks, on the files as packaged.
check=$(mktemp -d)
trap 'rm -rf "$check"' EXIT
dpkg-deb -x "$build/packages/beatsweep_"*.deb "$check"
desktop-file-validate "$check"/usr/share/applications/*.desktop
appstreamcli validate --no-net --explain "$check"/usr/share/metainfo/*.metainfo.xml
# (As root lintian says it is not recommended: it only reads the packages.)
status=0
lint=$(lintian --fail-on error,warning --display-info "${debs[@]}" 2>&1) || status=$?
grep -v "running with root privileges" <<<"$lint" || true
if [ "$status" != 0 ]; then
  echo "package: lintian found errors or warnings (above); docs/packaging.md lists the accepted tags" >&2
  exit 1
fi
echo "package: lintian, desktop-file-validate and appstreamcli validate passed"

if [ "$web" = 1 ]; then
  if grep -q -- "--dist DIR" scripts/web.sh; then
    ./scripts/web.sh --dist "$build/site"
  else
    echo "package: this checkout's scripts/web.sh cannot write a static site yet (no --dist): packages only" >&2
  fi
fi
