#!/usr/bin/env bash
# The cluster benchmark: submissions and top-10 reads a second, p50 and p99, at 1, 100 and
# 10,000 connections, through haproxy in front of two services on the sentinel layout (one
# primary, two replicas, three sentinels), on a board of a million players. Loopback only,
# bounded (about 2 minutes). Run from a Release build:
#
#   cmake --preset release && cmake --build --preset release --target beatsweep-leaderboard board_load
#   server/scripts/load-bench.sh [build/release]
#
# The 10,000-connection rows: haproxy needs two descriptors a connection, so where the hard
# limit on descriptors is 20,000 (as in this project's sandbox) it can hold 9,000; those rows
# then also run against the two services directly, 5,000 connections each.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build/release}
exe=$build/server/beatsweep-leaderboard
load=$build/server/board_load
[ -x "$exe" ] && [ -x "$load" ] || { echo "load-bench: build beatsweep-leaderboard and board_load in $build first" >&2; exit 1; }
dir=$(mktemp -d)
base=${BASE:-23000}
trap 'bash "$here/cluster.sh" stop "$dir"; rm -rf "$dir"' EXIT
ulimit -n "$(ulimit -Hn)"
SERVICE_FLAGS="--work-bits 0 --max-new-players 1000000 --max-per-address 1000000 --max-per-minute 10000 --max-connections-per-address 20000 --workers 16" \
  LEADERBOARD="$exe" HAPROXY_MAXCONN=9000 bash "$here/cluster.sh" start "$dir" "$base"
balancer=$((base + 88))

start=$(date +%s)
"$load" --port 0 --fill-redis $((base + 379)) --fill 1000000 --board million
echo "load-bench: a million players on the board in $(( $(date +%s) - start )) s"
# Let the replicas take the fill before reading from them.
for _ in $(seq 300); do
  offsets=$(redis-cli -p $((base + 379)) info replication | grep -o 'offset=[0-9]*' | sort -u | wc -l)
  master=$(redis-cli -p $((base + 379)) info replication | grep -o 'master_repl_offset:[0-9]*' | cut -d: -f2)
  lag=0
  for o in $(redis-cli -p $((base + 379)) info replication | grep -o 'offset=[0-9]*' | cut -d= -f2); do
    [ "$o" -lt "$master" ] && lag=1
  done
  [ $lag -eq 0 ] && [ "$offsets" -ge 1 ] && break
  sleep 0.1
done

player=1
for c in 1 100 9000; do
  for mode in submit top; do
    # New players per row, so no row meets the per-player limit of an earlier one.
    "$load" --port "$balancer" --connections "$c" --seconds 5 --mode "$mode" --board million \
      --first-player $((2000000 + player)) | sed "s/^/balancer: /"
    player=$((player + c))
  done
done
for mode in submit top; do
  "$load" --port $((base + 80)) --port $((base + 81)) --connections 10000 --seconds 5 \
    --mode "$mode" --board million --first-player $((2000000 + player)) | sed "s/^/direct:   /"
  player=$((player + 10000))
done
