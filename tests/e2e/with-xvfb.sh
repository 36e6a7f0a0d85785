#!/bin/sh
# with-xvfb.sh SCREEN COMMAND...: runs COMMAND on an X server of its own (Xvfb, screen SCREEN such
# as 1280x1024x24, no TCP) and ends the server after it; the exit status is COMMAND's.
#
# The server picks its display number itself (-displayfd: the first number it can bind), so any
# number of these start at once, from one checkout or several, without two choosing the same
# display the way a look at the lock files beforehand can. Its cookie is a wildcard entry of a
# fresh authority file, which holds whichever number the server takes.
set -eu
screen=$1
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/beatsweep-xvfb-XXXXXX")
auth=$dir/Xauthority
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || :
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
: >"$auth"
xauth -f "$auth" add :0 . "$(mcookie)" 2>/dev/null
# Family ffff with no address and no display number: it matches any display of this host.
entry=$(xauth -f "$auth" nlist :0 | awk '{ print "ffff 0000  0000 ", $6, $7, $8, $9 }')
xauth -f "$auth" remove :0
printf '%s\n' "$entry" | xauth -f "$auth" nmerge -
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -auth "$auth" 3>"$dir/display" \
  >"$dir/server.log" 2>&1 &
server=$!
# Written once the server accepts connections; up to 30 s on a loaded machine.
tries=0
while ! [ -s "$dir/display" ]; do
  if ! kill -0 "$server" 2>/dev/null || [ $tries -ge 600 ]; then
    echo "with-xvfb: the X server did not start:" >&2
    cat "$dir/server.log" >&2
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.05
done
status=0
DISPLAY=":$(head -n 1 "$dir/display")" XAUTHORITY="$auth" "$@" || status=$?
exit $status
