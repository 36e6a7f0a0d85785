#!/usr/bin/env bash
# Prints the game's performance figures side by side: for the game built here (and, with
# BEATSWEEP_BASE, for another build of it, e.g. the last release), the figure, its goal and
# what each build measures, all in one run of this script.
#
#   scripts/bench.sh                                   # build/release (a Release build)
#   BEATSWEEP_EXE=build/x/src/app/beatsweep BEATSWEEP_BASE=/tmp/old/beatsweep scripts/bench.sh
#   BENCH_RUNS=7 scripts/bench.sh                      # more runs for the medians (default 5)
#
# Instruction counts come from valgrind's callgrind ("Collected : N"), which the noise of a
# shared machine does not move; without valgrind they are skipped with a note. Throughputs are
# whole processes timed from outside (median of BENCH_RUNS). The window's figures need xvfb-run
# (the window's own --stats line: first frame and peak RSS; CPU is user + system time over the
# wall time of the run); without it they are skipped with a note.
set -euo pipefail
cd "$(dirname "$0")/.."
exe=${BEATSWEEP_EXE:-build/release/src/app/beatsweep}
base=${BEATSWEEP_BASE:-}
runs=${BENCH_RUNS:-5}
[ -x "$exe" ] || { echo "bench: no game at $exe; build Release first or set BEATSWEEP_EXE" >&2; exit 2; }
[ -z "$base" ] || [ -x "$base" ] || { echo "bench: no game at BEATSWEEP_BASE=$base" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}"/beatsweep-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
notes=()

# Instructions of one whole process, or empty without valgrind.
instructions() {
  command -v valgrind >/dev/null || return 0
  local dir
  dir=$(mktemp -d "$work/data-XXXXXX")
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" --data-dir "$dir" 2>&1 >/dev/null |
    awk '/Collected :/ { print $4 }'
}

# Median wall seconds of `runs` runs of the command.
median_wall() {
  python3 - "$runs" "$work" "$@" <<'EOF'
import os, subprocess, sys, tempfile, time
runs, work, cmd = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
walls = []
for _ in range(runs):
    d = tempfile.mkdtemp(dir=work)
    start = time.perf_counter()
    subprocess.run(cmd + ["--data-dir", d], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    walls.append(time.perf_counter() - start)
walls.sort()
print("%.4f" % walls[len(walls) // 2])
EOF
}

# "RSS_MB FIRST_MS CPU_PERCENT RENDERER" of the window under Xvfb, 20 s of autoplay, or empty.
# The first argument is "muted" (--mute: no synthesizer, no bank) or "sound" (SDL's dummy sound
# driver: the game loads its SoundFont and bank as with a sound card, but the dummy driver is
# no clock, so no device opens).
window_figures() {
  command -v xvfb-run >/dev/null || return 0
  python3 - "$work" "$@" <<'EOF'
import os, re, resource, subprocess, sys, tempfile, time
work, sound, cmd = sys.argv[1], sys.argv[2], sys.argv[3:]
d = tempfile.mkdtemp(dir=work)
env = dict(os.environ, XDG_CONFIG_HOME=d, XDG_DATA_HOME=d)
env.pop("SDL_RENDER_DRIVER", None)
if sound == "sound":
    env["SDL_AUDIODRIVER"] = "dummy"
start = time.perf_counter()
before = resource.getrusage(resource.RUSAGE_CHILDREN)
p = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x720x24"] + cmd +
                   ["--data-dir", d, "--autoplay", "perfect", "--quit-after", "20", "--stats"] +
                   (["--mute"] if sound == "muted" else []),
                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
wall = time.perf_counter() - start
after = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
first = re.search(r"first frame ([0-9.]+) ms", p.stdout)
rss = re.search(r"peak RSS ([0-9.]+) MB", p.stdout)
renderer = re.search(r"renderer (\S+)", p.stdout)
if first and rss:
    print("%s %s %.0f %s" % (rss.group(1), first.group(1), 100.0 * cpu / wall,
                             renderer.group(1) if renderer else "-"))
EOF
}

measure() {  # exe -> one line of figures, tab separated
  local game=$1 start five perframe thr audio audioins win winsound
  start=$(instructions "$game" --headless --autoplay perfect --minutes 0.02)
  five=$(instructions "$game" --headless --autoplay perfect --minutes 5)
  if [ -n "$start" ] && [ -n "$five" ]; then
    # 5 minutes at 60 fps is 18000 frames; the start-up run plays 72 of them.
    perframe=$(( (five - start) / (18000 - 72) ))
    start=$(awk -v n="$start" 'BEGIN { printf "%.1f M", n / 1e6 }')
  else
    perframe="-"
    start="-"
  fi
  local wall
  wall=$(median_wall "$game" --headless --autoplay perfect --minutes 25)
  thr=$(awk -v w="$wall" 'BEGIN { printf "%.0fx", 1500 / w }')
  if [ -f /usr/share/sounds/sf2/TimGM6mb.sf2 ]; then
    wall=$(median_wall "$game" --headless --autoplay perfect --minutes 3 --render-audio "$work/mix.wav")
    audio=$(awk -v w="$wall" 'BEGIN { printf "%.0fx", 180 / w }')
    audioins=$(instructions "$game" --headless --autoplay perfect --minutes 3 --render-audio "$work/mix.wav")
    [ -z "$audioins" ] || audioins=$(awk -v n="$audioins" 'BEGIN { printf "%.2f G", n / 1e9 }')
  else
    audio="-"
  fi
  win=$(window_line "$(window_figures muted "$game")")
  winsound=$(window_line "$(window_figures sound "$game")")
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$perframe" "$start" "$thr" "$audio" "${audioins:--}" "$win" "$winsound"
}

window_line() {  # window_figures' output -> a table cell
  if [ -n "$1" ]; then
    awk '{ printf "%s MB / %s ms / %s %%", $1, $2, $3; if ($4 != "-") printf " (%s)", $4 }' <<<"$1"
  else
    echo "-"
  fi
}

command -v valgrind >/dev/null || notes+=("instruction counts skipped: valgrind is not installed")
command -v xvfb-run >/dev/null || notes+=("window figures skipped: xvfb-run is not installed")
[ -f /usr/share/sounds/sf2/TimGM6mb.sf2 ] || notes+=("--render-audio skipped: no TimGM6mb SoundFont")
notes+=("the page's main-thread frame time is the browser test's figure (tests/web), not measured here")

IFS=$'\t' read -r -a now < <(measure "$exe")
if [ -n "$base" ]; then
  IFS=$'\t' read -r -a was < <(measure "$base")
else
  was=("" "" "" "" "" "" "")
fi

figures=(
  "instructions per frame, perfect player, steady state (5 min minus start-up)"
  "instructions from start to the first headless frame (--minutes 0.02)"
  "whole-process headless throughput, 25-minute perfect run (median)"
  "--render-audio throughput, 3 minutes (median)"
  "--render-audio instructions, 3 minutes (whole process)"
  "window under Xvfb, default renderer, muted: peak RSS / first frame / CPU"
  "window under Xvfb, default renderer, sound on (dummy driver): peak RSS / first frame / CPU"
)
goals=("<= 4,000" "<= 15 M" ">= 20,000x" ">= 500x" "-" "<= 40 MB / <= 150 ms / <= 30 %"
  "<= 40 MB / <= 150 ms / <= 30 %")
printf '| figure | goal |%s now |\n' "${base:+ base |}"
printf '|---|---|%s---|\n' "${base:+---|}"
for i in "${!figures[@]}"; do
  printf '| %s | %s |%s %s |\n' "${figures[$i]}" "${goals[$i]}" "${base:+ ${was[$i]} |}" "${now[$i]}"
done
for n in "${notes[@]}"; do echo "note: $n"; done
