#!/usr/bin/env bash
# Prints the game's performance figures side by side: for the game built here (and, with
# BEATSWEEP_BASE, for another build of it, e.g. the last release), the figure, its goal and
# what each build measures, all in one run of this script.
#
#   scripts/bench.sh                                   # build/release (a Release build)
#   BEATSWEEP_EXE=build/x/src/app/beatsweep BEATSWEEP_BASE=/tmp/old/beatsweep scripts/bench.sh
#   BENCH_RUNS=7 scripts/bench.sh                      # more runs for the medians (default 5)
#   BEATSWEEP_BASE_PHASES=/tmp/old/bench_phases scripts/bench.sh   # the per-part table's "before"
#
# Instruction counts come from valgrind's callgrind ("Collected : N"), which the noise of a
# shared machine does not move; without valgrind they are skipped with a note. Throughputs are
# whole processes timed from outside (median of BENCH_RUNS). The window's figures need xvfb-run
# (the window's own --stats line: first frame and peak RSS; CPU is user + system time over the
# wall time of the run); without it they are skipped with a note.
#
# The second table is instructions per frame in each part of a run (the menu, each phase while
# its pieces play, the pauses between pieces, the continue offer, the count-in, the game-over
# screen) for each autoplay player: bench/bench_phases (BEATSWEEP_PHASES, default the one beside
# the game's Release build) run under callgrind, which counts only the frames and dumps the
# counts of each stretch of frames in one part.
set -euo pipefail
cd "$(dirname "$0")/.."
exe=${BEATSWEEP_EXE:-build/release/src/app/beatsweep}
base=${BEATSWEEP_BASE:-}
runs=${BENCH_RUNS:-5}
phases=${BEATSWEEP_PHASES:-$(dirname "$exe")/../../bench/bench_phases}
base_phases=${BEATSWEEP_BASE_PHASES:-}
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

# "player part frames instructions" lines of one bench_phases program, or nothing without
# valgrind or the program.
phase_counts() {
  command -v valgrind >/dev/null && [ -x "$1" ] || return 0
  local dir
  dir=$(mktemp -d "$work/phases-XXXXXX")
  TMPDIR=$dir valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$dir/cg.out" \
    "$1" >/dev/null 2>&1 || { echo "bench: $1 failed under callgrind" >&2; return 0; }
  python3 - "$dir" <<'EOF'
import collections, glob, re, sys
sums = collections.defaultdict(lambda: [0, 0])
for name in glob.glob(sys.argv[1] + "/cg.out.*"):
    with open(name) as f:
        head = f.read(4096)
    label = re.search(r"Client Request: phases\|([^|]+)\|([^|]+)\|(\d+)", head)
    total = re.search(r"^summary: (\d+)", head, re.M)
    if label and total:
        s = sums[(label.group(1), label.group(2))]
        s[0] += int(label.group(3))
        s[1] += int(total.group(1))
for (player, part), (frames, ins) in sums.items():
    print(player, part, frames, ins)
EOF
  rm -rf "$dir"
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
goals=("<= 2,500" "<= 15 M" ">= 20,000x" ">= 500x" "-" "<= 40 MB / <= 150 ms / <= 30 %"
  "<= 40 MB / <= 150 ms / <= 30 %")
printf '| figure | goal |%s now |\n' "${base:+ base |}"
printf '|---|---|%s---|\n' "${base:+---|}"
for i in "${!figures[@]}"; do
  printf '| %s | %s |%s %s |\n' "${figures[$i]}" "${goals[$i]}" "${base:+ ${was[$i]} |}" "${now[$i]}"
done
# Instructions per frame by part of the run, one column per player ("before -> now" with
# BEATSWEEP_BASE_PHASES), the frames each part took in brackets.
now_phases=$(phase_counts "$phases")
base_counts=""
[ -z "$base_phases" ] || base_counts=$(phase_counts "$base_phases")
if [ -n "$now_phases" ]; then
  echo
  python3 - <(echo "$now_phases") <(echo "$base_counts") <<'EOF'
import sys
def load(path):
    d = {}
    for line in open(path):
        f = line.split()
        if len(f) == 4:
            d[(f[0], f[1])] = (int(f[2]), int(f[3]))
    return d
now, base = load(sys.argv[1]), load(sys.argv[2])
players = ["perfect", "good", "sloppy"]
parts = [("menu", "menu"), ("TUTORIAL", "TUTORIAL"), ("NOOB", "NOOB"), ("EASY", "EASY"),
         ("INTERMEDIATE", "INTERMEDIATE"), ("HARD", "HARD"), ("ETERNALLOOP", "ETERNALLOOP"),
         ("between-pieces", "between pieces (intro, stage clear)"), ("offer", "continue offer"),
         ("count-in", "count-in after a continue"), ("game-over", "game over"),
         ("pause", "pause menu"), ("scene-load", "a frame that loads a scene (one-off)")]
print("| instructions per frame (frames) | goal | " + " | ".join(players) + " |")
print("|---|---|" + "---|" * len(players))
for key, text in parts:
    if not any((p, key) in now for p in players):
        continue
    cells = []
    for p in players:
        if (p, key) not in now:
            cells.append("-")
            continue
        frames, ins = now[(p, key)]
        c = "{:,} ({:,})".format(ins // frames, frames)
        if (p, key) in base:
            bf, bi = base[(p, key)]
            c = "{:,} -> {}".format(bi // bf, c)
        cells.append(c)
    goal = "-" if key == "scene-load" else "<= 2,500"
    print("| %s | %s | %s |" % (text, goal, " | ".join(cells)))
speeds = sorted(int(part) for (player, part) in now if player == "ground")
if speeds:
    print()
    print("| the ground alone (28 boards, ScrollBackground), lanes at | instructions per frame (frames) |")
    print("|---|---|")
    for v in speeds:
        frames, ins = now[("ground", str(v))]
        c = "{:,} ({:,})".format(ins // frames, frames)
        if ("ground", str(v)) in base:
            bf, bi = base[("ground", str(v))]
            c = "{:,} -> {}".format(bi // bf, c)
        print("| %d units/s | %s |" % (v, c))
EOF
  echo "note: per-part table: bench_phases under callgrind --collect-atstart=no, 25 game minutes a player (seed 1; sloppy: 2 runs, continues with a video); only the frames are counted, each whole (autoplay player, game, summary) as a headless run steps it"
elif ! command -v valgrind >/dev/null; then
  echo "note: per-part table skipped: valgrind is not installed"
else
  echo "note: per-part table skipped: no bench_phases at $phases (a Release build makes it)"
fi
for n in "${notes[@]}"; do echo "note: $n"; done
