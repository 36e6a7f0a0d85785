#!/usr/bin/env bash
# Builds the Debian packages (scripts/package.sh --no-web, which also runs lintian,
# desktop-file-validate and appstreamcli validate), installs them into a scratch root with dpkg,
# and checks the installed copy the way a player's machine would use it:
#
#   - every dependency the packages declare is one this machine's package lists can satisfy,
#     and each library the game loads on first use is one of them;
#   - `beatsweep --version`, a seeded headless run and the window's menu (SDL's display-less
#     driver) from the installed path, with this source tree hidden under an empty folder (a
#     private mount namespace) so nothing can come from it, and the installed assets chosen over
#     BEATSWEEP_ASSET_DIR;
#   - the service's unit passes `systemd-analyze verify`, and the service starts under the
#     unit's own command line, as the unit's user that the package's postinst made, answers
#     /health, and ends cleanly on SIGTERM;
#   - purging both packages leaves none of their files behind.
#
# The scratch root is a folder with its own dpkg database (dpkg --root --admindir, maintainer
# scripts run with DPKG_ROOT), not a chroot: the installed programs run on this machine's
# libraries, the ones the dependency check found. Needs root (dpkg and the mount namespace);
# exits 77 (skipped) without it. About 2 minutes on 2 cores when the packaging build is cold,
# 15 s when it is up to date.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$(pwd)

if [ "$(id -u)" -ne 0 ]; then
  echo "package-test: skipped: installing into a scratch root needs root" >&2
  exit 77
fi

./scripts/package.sh --no-web
build=${PACKAGE_BUILD_DIR:-build/package}
game_deb=$(ls "$build"/packages/beatsweep_*.deb)
service_deb=$(ls "$build"/packages/beatsweep-leaderboard_*.deb)
version=$(dpkg-deb -f "$game_deb" Version)

scratch=$(mktemp -d)
service_pid=
cleanup() {
  if [ -n "$service_pid" ]; then kill -KILL "$service_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "package-test: FAILED: $*" >&2
  exit 1
}

# 1. The declared dependencies, resolved against this machine's package lists (no download).
if ! apt-get install --simulate --no-install-recommends "$(realpath "$game_deb")" \
  "$(realpath "$service_deb")" >"$scratch/apt.log" 2>&1; then
  cat "$scratch/apt.log" >&2
  fail "the packages' dependencies cannot be satisfied here"
fi

# The game opens SDL, FluidSynth, libcurl and libsndfile on first use instead of linking them
# (cmake/LazyLink.cmake): each library its stubs load must come from a package it depends on,
# or a machine without them would install the game and fail at its first sound or window.
depends=$(dpkg-deb -f "$game_deb" Depends)
lazy_tables=$(find "$build" -path '*/lazy/*.cpp')  # none when built with BEATSWEEP_LAZY_LIBS=OFF
for soname in $([ -z "$lazy_tables" ] ||
  sed -n '/kLibraries\[\] = {/,/};/s/^ *"\([^"]*\)",$/\1/p' $lazy_tables); do
  # (Whole outputs read, never cut short: under pipefail a closed pipe would end the script.)
  file=$(ldconfig -p | awk -v so="$soname" '$1 == so && !found { print $NF; found = 1 }')
  owner=$(dpkg -S "$(realpath "$file")" 2>/dev/null | awk -F: 'NR == 1 { print $1 }')
  [ -n "$owner" ] || fail "no package here holds $soname, which the game loads"
  grep -Eq "(^|, )$owner( |,|$)" <<<"$depends" ||
    fail "the game loads $soname from $owner, but does not depend on it: $depends"
done

# 2. Install into the scratch root. Its dpkg database knows none of this machine's packages,
#    hence --force-depends (step 1 checked them); the maintainer scripts run here with
#    DPKG_ROOT set, and put the service's user into the scratch root's account files.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info" "$root/etc"
: >"$root/var/lib/dpkg/status"
for f in passwd group shadow gshadow; do : >"$root/etc/$f"; done
dpkg_root=(dpkg --root="$root" --admindir="$root/var/lib/dpkg" --force-script-chrootless
  --force-depends --log=/dev/null)
"${dpkg_root[@]}" -i "$game_deb" "$service_deb" >"$scratch/dpkg.log" 2>&1 ||
  { cat "$scratch/dpkg.log" >&2; fail "dpkg could not install the packages"; }
for f in usr/games/beatsweep usr/share/beatsweep/config.json usr/sbin/beatsweep-leaderboard \
  usr/share/man/man6/beatsweep.6.gz usr/share/man/man8/beatsweep-leaderboard.8.gz \
  usr/share/icons/hicolor/48x48/apps/org.example.beatsweep.png \
  usr/share/applications/org.example.beatsweep.desktop; do
  [ -e "$root/$f" ] || fail "the packages did not install /$f"
done
grep -q "^beatsweep-leaderboard:" "$root/etc/passwd" || fail "postinst made no system user"
[ -L "$root/etc/systemd/system/multi-user.target.wants/beatsweep-leaderboard.service" ] ||
  fail "postinst did not enable the service"

# 3. The game, with this tree hidden: an empty tmpfs over it in a mount namespace of its own.
#    The packaging build compiles no path into this tree either; this proves the run needs none.
hide=(unshare --mount sh -c 'mount -t tmpfs none "$0" && cd / && shift && exec "$@"' "$source" --)
if ! "${hide[@]}" true 2>/dev/null; then
  echo "package-test: cannot hide the source tree here (no mount namespace); runs with it in place" >&2
  hide=(env)
fi
game=$root/usr/games/beatsweep
out=$("${hide[@]}" "$game" --version) || fail "the installed beatsweep --version failed"
[ "$out" = "beatsweep $version" ] || fail "--version printed \"$out\", not \"beatsweep $version\""
# A variable naming another folder must lose to the installed assets, and say so.
mkdir -p "$scratch/data" "$scratch/config"
if ! "${hide[@]}" env BEATSWEEP_ASSET_DIR=/nonexistent timeout 120 "$game" --headless \
  --autoplay perfect --seed 7 --minutes 2 --json --data-dir "$scratch/data" \
  --config-dir "$scratch/config" >"$scratch/run.json" 2>"$scratch/run.err"; then
  cat "$scratch/run.err" >&2
  fail "the installed game's headless run failed"
fi
grep -q "the assets at \"$root/usr/share/beatsweep\" come first" "$scratch/run.err" ||
  { cat "$scratch/run.err" >&2; fail "the installed game did not choose its installed assets"; }
grep -q '"ending": "minutes reached"' "$scratch/run.json" &&
  grep -Eq '"finalScore": [1-9]' "$scratch/run.json" ||
  { cat "$scratch/run.json" >&2; fail "the headless run did not play two minutes and score"; }
# The window, with SDL's display-less driver: the menu drawn from the installed sprites.
if ! "${hide[@]}" env SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software timeout 60 "$game" \
  --mute --no-intro --screenshot "$scratch/menu.png" --at 1 --quit-after 1.5 \
  --data-dir "$scratch/data" --config-dir "$scratch/config" >/dev/null 2>"$scratch/window.err"; then
  cat "$scratch/window.err" >&2
  fail "the installed game's window run failed"
fi
if grep -q "^\[error\]" "$scratch/window.err" ||
  ! grep -q '"scene": "MainMenuScene"' "$scratch/menu.png.json" 2>/dev/null ||
  [ ! -s "$scratch/menu.png" ]; then
  cat "$scratch/window.err" >&2
  fail "the installed game did not draw its menu from the installed sprites"
fi
# Moved away from its assets, the game takes them from the variable.
mkdir -p "$scratch/moved"
cp "$game" "$scratch/moved/beatsweep"
"${hide[@]}" env BEATSWEEP_ASSET_DIR="$root/usr/share/beatsweep" timeout 60 \
  "$scratch/moved/beatsweep" --headless --seed 7 --minutes 0.1 --data-dir "$scratch/data" \
  --config-dir "$scratch/config" >/dev/null 2>"$scratch/moved.err" ||
  { cat "$scratch/moved.err" >&2; fail "a moved copy with BEATSWEEP_ASSET_DIR did not run"; }
if grep -q "Configuration file" "$scratch/moved.err"; then
  cat "$scratch/moved.err" >&2
  fail "a moved copy did not find the assets through BEATSWEEP_ASSET_DIR"
fi
echo "package-test: the installed game ran from $game with no source tree"

# 4. The service's unit: systemd's own check, in a copy of the root holding this machine's
#    units as well (the targets it orders itself after), so a wrong ExecStart path fails here.
unit=$root/usr/lib/systemd/system/beatsweep-leaderboard.service
units=$scratch/units
mkdir -p "$units/usr/lib/systemd/system" "$units/usr/sbin" "$units/etc/systemd/system"
cp -a /usr/lib/systemd/system/. "$units/usr/lib/systemd/system/"
cp "$unit" "$units/usr/lib/systemd/system/"
cp "$root/usr/sbin/beatsweep-leaderboard" "$units/usr/sbin/"
systemd-analyze verify --man=no --root="$units" beatsweep-leaderboard.service ||
  fail "systemd-analyze verify refused the unit"

# 5. The service under its unit's command line: the ExecStart words, with the installed paths
#    moved into the scratch root and the port made 0 (another copy of these tests may hold the
#    unit's port), run as the unit's User= with the state folder owned by it, as systemd would.
exec_line=$(sed -n 's/^ExecStart=//p' "$unit")
user=$(sed -n 's/^User=//p' "$unit")
[ -n "$exec_line" ] && [ -n "$user" ] || fail "the unit has no ExecStart= or User="
uid=$(awk -F: -v u="$user" '$1 == u { print $3 }' "$root/etc/passwd")
gid=$(awk -F: -v u="$user" '$1 == u { print $4 }' "$root/etc/passwd")
[ -n "$uid" ] || fail "the unit's user $user is not the one postinst made"
state=$root/var/lib/beatsweep-leaderboard
mkdir -p "$state"
chmod 755 "$scratch"  # mktemp's 0700 would keep the service's user out of the root
chown "$uid:$gid" "$state"
chmod 750 "$state"
read -r -a words <<<"$exec_line"
command=()
for ((i = 0; i < ${#words[@]}; i++)); do
  w=${words[$i]}
  case "$w" in
    /usr/* | /var/*) command+=("$root$w") ;;
    --port) command+=(--port 0); i=$((i + 1)) ;;
    *) command+=("$w") ;;
  esac
done
setpriv --reuid="$uid" --regid="$gid" --clear-groups "${command[@]}" >"$scratch/service.out" \
  2>"$scratch/service.err" &
service_pid=$!
url=
for _ in $(seq 100); do
  url=$(sed -n 's/.*serving .* on \(http:[^ ]*\).*/\1/p' "$scratch/service.out")
  [ -n "$url" ] && break
  kill -0 "$service_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$url" ] || { cat "$scratch/service.err" >&2; fail "the service did not start: ${command[*]}"; }
health=$(curl -fsS --max-time 5 "$url/health") || fail "the service at $url did not answer /health"
grep -q '"ok": *true' <<<"$health" || fail "/health answered $health"
[ "$(stat -c %u "$state/scores.sqlite")" = "$uid" ] ||
  fail "the service's boards are not owned by its user"
kill -TERM "$service_pid"
status=0
timeout 15 tail --pid="$service_pid" -f /dev/null || fail "the service did not end 15 s after SIGTERM"
wait "$service_pid" || status=$?
service_pid=
[ "$status" = 0 ] || fail "the service ended with status $status on SIGTERM"
echo "package-test: the service answered at $url as $user and ended cleanly"

# 6. Purge both: none of their files stay, nor the boards.
"${dpkg_root[@]}" --purge beatsweep beatsweep-leaderboard >"$scratch/dpkg.log" 2>&1 ||
  { cat "$scratch/dpkg.log" >&2; fail "dpkg could not purge the packages"; }
left=$(find "$root/usr" "$root/var/lib/beatsweep-leaderboard" "$root/etc/systemd" \
  -not -type d 2>/dev/null || true)
[ -z "$left" ] || fail "purging left files behind: $left"
echo "package-test: installed, ran and removed both packages"
