#!/usr/bin/env bash
# Builds the fuzz targets (the "fuzz" preset: clang-14, libFuzzer, ASan + UBSan) and runs each
# for SECONDS (default 30), at most 4 at a time, starting from the shipped files and the seeds
# in fuzz/seeds/. Prints how many inputs each ran. Exit status 0 when none found a problem;
# a crash leaves its input in build/fuzz/artifacts/ (make it a unit test).
#   scripts/fuzz.sh 600     # ten minutes each
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
parallel=${FUZZ_JOBS:-4}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$parallel" >/dev/null

out=${FUZZ_OUT:-build/fuzz/runs}
rm -rf "$out"
mkdir -p "$out" build/fuzz/artifacts
declare -A shipped=(
  [fuzz_config]=assets/config.json
  [fuzz_soundbank]=assets/sound/bank.json
  [fuzz_manifest]=assets/sprites/manifest.json
  [fuzz_replay]=tests/app/golden/replay-v1.replay
)
targets=(fuzz_settings fuzz_leaderboard fuzz_config fuzz_soundbank fuzz_manifest fuzz_cmdline
  fuzz_image_header fuzz_stored fuzz_replay)

run_one() {
  local t=$1
  local corpus=build/fuzz/corpus/$t
  mkdir -p "$corpus"
  [ -d "fuzz/seeds/$t" ] && cp -n fuzz/seeds/"$t"/* "$corpus"/ 2>/dev/null || true
  [ -n "${shipped[$t]:-}" ] && cp "${shipped[$t]}" "$corpus/shipped-$(basename "${shipped[$t]}")"
  # -timeout: one input may not take more than 10 s; -rss_limit_mb: nor 2 GB. The command line's
  # parser prints help and errors: its stdout and stderr are closed (libFuzzer keeps its own).
  local quiet=()
  [ "$t" = fuzz_cmdline ] && quiet=(-close_fd_mask=3)
  "build/fuzz/fuzz/$t" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=262144 -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$t-" \
    "${quiet[@]}" >"$out/$t.log" 2>&1
}

pids=()
status=0
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$parallel" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done

for t in "${targets[@]}"; do
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$t.log" | grep -o '[0-9]*$' || echo "?")
  if grep -qE 'ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:|SUMMARY: ' "$out/$t.log"; then
    echo "fuzz: $t FAILED after ${runs} inputs; see $out/$t.log and build/fuzz/artifacts/"
    status=1
  else
    echo "fuzz: $t ran ${runs} inputs in ${seconds} s, clean"
  fi
done
exit $status
