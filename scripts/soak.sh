#!/usr/bin/env bash
# Plays HOURS of game time (default 1) for each autoplay skill that plays (perfect, good,
# sloppy), each in one process of the sanitizer build, restarting after every game over
# (--runs) and taking the continue offers (video, pay) or declining them, each skill on its
# own seed. Fails on any sanitizer report, on memory that keeps growing after warm-up, and on
# beats that drift from the tempo: within a piece, each beat's game time must stay within three
# frames (50 ms) of the piece's position that the music reports with it, however long it plays.
# (The idle skill never starts a run, so it has nothing to soak.)
#
#   scripts/soak.sh 10        # ten hours of game time per skill, about 15 minutes here
#   BEATSWEEP_EXE=... SOAK_SEED=7 scripts/soak.sh 1
set -euo pipefail
cd "$(dirname "$0")/.."
hours=${1:-1}
exe=${BEATSWEEP_EXE:-build/ci/src/app/beatsweep}
seed=${SOAK_SEED:-$RANDOM}
[ -x "$exe" ] || { echo "soak: no game at $exe; build first or set BEATSWEEP_EXE" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}"/beatsweep-soak-XXXXXX)
trap 'rm -rf "$work"' EXIT
minutes=$(awk -v h="$hours" 'BEGIN { printf "%.3f", h * 60 }')
# A small quarantine fills during warm-up, so the sanitizer's own memory does not read as growth.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16:detect_leaks=1

analyse_trace() {  # reads the trace from stdin; writes "beats N pieces P drift D" to $1
  python3 -c '
import json, sys
beats = pieces = 0
worst = 0.0
origin = None
for line in sys.stdin:
    if "\"ev\":\"entry\"" in line:
        origin = None
        pieces += 1
        continue
    if "\"ev\":\"beat\"" not in line: continue
    e = json.loads(line)
    beats += 1
    if origin is None:
        origin = (e["t"], e["pos"])
        continue
    drift = (e["t"] - origin[0]) - (e["pos"] - origin[1]) / 1000.0
    worst = max(worst, abs(drift))
open(sys.argv[1], "w").write("beats %d pieces %d drift %.4f\n" % (beats, pieces, worst))
' "$1"
}

play() {  # skill continue seed
  local skill=$1 choice=$2 s=$3 dir=$work/$1
  mkdir -p "$dir/data"
  mkfifo "$dir/trace"
  analyse_trace "$dir/beats" <"$dir/trace" &
  local reader=$!
  "$exe" --headless --autoplay "$skill" --continue "$choice" --runs 100000 --seed "$s" \
    --minutes "$minutes" --data-dir "$dir/data" --trace "$dir/trace" \
    >"$dir/summary" 2>"$dir/stderr" &
  local game=$!
  # Resident memory five times a second, for the growth check.
  while kill -0 "$game" 2>/dev/null; do
    awk '/VmRSS/ { print $2 }' "/proc/$game/status" 2>/dev/null >>"$dir/rss" || true
    sleep 0.2
  done
  wait "$game" && echo 0 >"$dir/status" || echo $? >"$dir/status"
  wait "$reader" || true
}

echo "soak: ${hours} h of game time per skill, seeds from ${seed}"
play perfect decline "$seed" &
play good video "$((seed + 1))" &
play sloppy pay "$((seed + 2))" &
wait

status=0
for skill in perfect good sloppy; do
  dir=$work/$skill
  problems=()
  [ "$(cat "$dir/status")" = 0 ] || problems+=("exit status $(cat "$dir/status")")
  grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$dir/stderr" &&
    problems+=("a sanitizer report: $(grep -m1 -E 'ERROR:|runtime error:' "$dir/stderr")")
  read -r _ beats _ pieces _ drift <"$dir/beats"
  awk -v d="$drift" 'BEGIN { exit !(d > 3.0 / 60) }' && problems+=("beats drift ${drift} s")
  # Warm-up is the first fifth; after it the resident size may not grow by more than 10% + 8 MB.
  growth=$(awk '{ v[NR] = $1 } END {
      n = NR; if (n < 10) { print "0 0 0"; exit }
      for (i = int(n / 10); i <= int(n * 3 / 10); i++) if (v[i] > base) base = v[i]
      for (i = int(n * 7 / 10); i <= n; i++) if (v[i] > late) late = v[i]
      printf "%d %d %d", base / 1024, late / 1024, (late > base * 1.10 + 8192) }' "$dir/rss")
  read -r base late grew <<<"$growth"
  [ "$grew" = 1 ] && problems+=("memory grew from ${base} MB after warm-up to ${late} MB")
  runs=$(grep -m1 -E '^\s*runs ' "$dir/summary" | sed 's/^ *runs *//')
  line="soak: ${skill}: ${runs}; ${beats} beats in ${pieces} pieces, worst drift ${drift} s; memory ${base} -> ${late} MB"
  if [ ${#problems[@]} -eq 0 ]; then
    echo "$line; clean"
  else
    echo "$line; FAILED: ${problems[*]}"
    status=1
  fi
done
exit $status
