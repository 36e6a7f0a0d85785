#!/usr/bin/env bash
# The failover test: submissions under load through the balancer while the Redis primary is
# killed with SIGKILL. The sentinels promote a replica; every submission that got a 2xx must be
# on the board afterwards, and the services must take writes again within a few seconds.
#
#   server/scripts/failover-test.sh LEADERBOARD_EXE BOARD_LOAD_EXE
#
# Runs the whole layout (cluster.sh) on loopback ports picked for this run, in a fresh
# temporary folder, and stops it on any exit. Bounded: about 15 s.
set -euo pipefail
exe=$1
load=$2
here=$(cd "$(dirname "$0")" && pwd)
for tool in redis-server redis-sentinel haproxy openssl; do
  if ! command -v "$tool" >/dev/null; then
    echo "failover-test: $tool is missing; run scripts/install-deps.sh" >&2
    exit 1
  fi
done

dir=$(mktemp -d)
free() {  # true when nothing listens on any of the layout's ports from BASE
  for off in 80 81 88 379 380 381 443 479 480 481; do
    (exec 3<>"/dev/tcp/127.0.0.1/$(($1 + off))") 2>/dev/null && return 1
  done
  return 0
}
# Below the kernel's range for outgoing ports (32768 up), so that no test's client connection can
# take one of the layout's ports between the check and the bind.
base=$((10000 + ($$ % 44) * 500))
for _ in $(seq 80); do
  free "$base" && break
  base=$((base + 500 > 31500 ? 10000 : base + 500))
done
trap 'bash "$here/cluster.sh" stop "$dir"; rm -rf "$dir"' EXIT

# The limits are for strangers on the internet; this client is 32 players on one address.
SERVICE_FLAGS="--work-bits 0 --max-new-players 1000000 --max-per-address 1000000 --max-per-minute 10000" \
  LEADERBOARD="$exe" bash "$here/cluster.sh" start "$dir" "$base"
balancer=$((base + 88))
# The balancer ends TLS: /health over https, with the certificate cluster.sh made.
if ! printf 'GET /health HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n' |
  timeout 5 openssl s_client -quiet -CAfile "$dir/tls.crt" -verify_return_error \
    -connect "127.0.0.1:$((base + 443))" 2>/dev/null | grep -q '"ok":true'; then
  echo "failover-test: no healthy answer over TLS from the balancer" >&2
  exit 1
fi
echo "failover-test: /health answers over TLS through the balancer"

"$load" --port "$balancer" --connections 32 --seconds 8 --mode submit --board failover \
  --acks "$dir/acks.txt" > "$dir/load.txt" &
loader=$!
sleep 2
kill -9 "$(cat "$dir/redis0.pid")"
killed=$(date +%s%N)

# Writes again: a new player's first score through the balancer gets its 2xx.
back=""
for i in $(seq 100); do
  out=$("$load" --port "$balancer" --connections 1 --seconds 0.3 --mode submit --board probe \
    --first-player $((900000 + i)))
  if [[ $out =~ ok=([0-9]+) ]] && [ "${BASH_REMATCH[1]}" -gt 0 ]; then
    back=$(( ($(date +%s%N) - killed) / 1000000 ))
    break
  fi
done
wait "$loader"
cat "$dir/load.txt"
grep -h "+switch-master" "$dir"/sentinel*.log | head -1 || true
if [ -z "$back" ]; then
  echo "failover-test: the services took no write within 30 s of the primary's death" >&2
  exit 1
fi
echo "failover-test: writes again through the balancer ${back} ms after SIGKILL of the primary"
"$load" --port "$balancer" --board failover --verify "$dir/acks.txt"
if [ "$back" -gt 10000 ]; then
  echo "failover-test: ${back} ms is more than the 10 s a failover may take" >&2
  exit 1
fi
echo "failover-test: 1 passed, 0 failed"
