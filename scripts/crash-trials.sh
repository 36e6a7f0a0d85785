#!/usr/bin/env bash
# Kills a headless run that saves progress at N random moments (default 20) and checks after
# each kill that the progress on disk is whole and nothing is lost: the settings file and the
# leaderboard each either the old bytes or a whole newer file (header, entries, an end line
# whose count and CRC-32 match), no key of the old settings gone, the best score and the
# board's best never lower, nothing moved aside as damaged.
#
#   scripts/crash-trials.sh 1000            # about an hour with the sanitizer build
#   BEATSWEEP_EXE=build/release/src/app/beatsweep scripts/crash-trials.sh 1000
#
# Each trial plays three runs (sloppy autoplay, paying for continues) on one data folder, so
# progress grows from trial to trial: coins, the best score, the board, the tutorial flags.
set -euo pipefail
cd "$(dirname "$0")/.."
trials=${1:-20}
exe=${BEATSWEEP_EXE:-build/ci/src/app/beatsweep}
[ -x "$exe" ] || { echo "crash-trials: no game at $exe; build first or set BEATSWEEP_EXE" >&2; exit 2; }
data=$(mktemp -d "${TMPDIR:-/tmp}"/beatsweep-crash-XXXXXX)
before=$(mktemp -d "${TMPDIR:-/tmp}"/beatsweep-crash-before-XXXXXX)  # the files as they were before a kill
trap 'rm -rf "$data" "$before"' EXIT
run=("$exe" --headless --autoplay sloppy --runs 3 --continue pay --data-dir "$data")

# How long one whole trial takes here: kills fall anywhere in it.
start=$(date +%s.%N)
"${run[@]}" --seed 1 >/dev/null 2>&1
span=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
echo "crash-trials: one run of three games takes ${span} s; killing ${trials} runs at random moments"

check() {  # old-settings old-board: exits non-zero with one line saying what is wrong
  python3 - "$data" "$1" "$2" <<'PY'
import os, sys, zlib
data, old_settings, old_board = sys.argv[1], sys.argv[2], sys.argv[3]
def whole(path, header):
    b = open(path, 'rb').read()
    lines = b.split(b'\n')
    if not b.endswith(b'\n') or lines[0] != header: return None
    lines = lines[:-1]
    end = lines[-1].split(b' ')
    body = b[:len(b) - len(lines[-1]) - 1]
    if end[0] != b'end' or len(end) != 3 or int(end[1]) != len(lines) - 2: return None
    if int(end[2], 16) != zlib.crc32(body) & 0xffffffff: return None
    return lines[1:-1]
def fail(why):
    print('crash-trials: ' + why); sys.exit(1)
for f in os.listdir(data):
    if '.damaged-' in f: fail('a file was moved aside as damaged: ' + f)
s = os.path.join(data, 'settings.dat')
if os.path.exists(s):
    lines = whole(s, b'beatsweep-settings 1')
    if lines is None: fail('settings.dat is not a whole file')
    new = dict(l.split(b'=', 1) for l in lines)
    old = dict(l.split(b'=', 1) for l in (whole(old_settings, b'beatsweep-settings 1') or [])) if os.path.exists(old_settings) else {}
    for k in old:
        if k not in new: fail('settings lost the key ' + k.decode())
    if int(new.get(b'MaxScore', 0)) < int(old.get(b'MaxScore', 0)): fail('the best score went down')
elif os.path.exists(old_settings): fail('settings.dat is gone')
b = os.path.join(data, 'leaderboard.dat')
if os.path.exists(b):
    lines = whole(b, b'beatsweep-leaderboard 1')
    if lines is None: fail('leaderboard.dat is not a whole file')
    best = max([int(l.split(b' ')[1]) for l in lines] or [0])
    old = whole(old_board, b'beatsweep-leaderboard 1') if os.path.exists(old_board) else []
    if best < max([int(l.split(b' ')[1]) for l in old or []] or [0]): fail('the board lost its best')
elif os.path.exists(old_board): fail('leaderboard.dat is gone')
PY
}

rm -rf "$data"/*
for ((i = 1; i <= trials; i++)); do
  rm -f "$before"/*
  [ -f "$data/settings.dat" ] && cp "$data/settings.dat" "$before/"
  [ -f "$data/leaderboard.dat" ] && cp "$data/leaderboard.dat" "$before/"
  "${run[@]}" --seed "$i" >/dev/null 2>&1 &
  pid=$!
  sleep "$(awk -v s="$span" -v r="$RANDOM$RANDOM" 'BEGIN { srand(r); printf "%.4f", rand() * s }')"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if ! check "$before/settings.dat" "$before/leaderboard.dat"; then
    echo "crash-trials: trial $i of $trials failed; the data folder is kept in ${data}.kept"
    cp -r "$data" "${data}.kept"
    exit 1
  fi
  if ((i % 100 == 0)); then echo "crash-trials: ${i} kills so far, every file whole"; fi
done
coins=$(grep -o '^Currency=[0-9]*' "$data/settings.dat" | cut -d= -f2 || echo 0)
best=$(grep -o '^MaxScore=[0-9]*' "$data/settings.dat" | cut -d= -f2 || echo 0)
echo "crash-trials: ${trials} kills, every file whole, nothing lost (coins ${coins:-0}, best score ${best:-0})"
