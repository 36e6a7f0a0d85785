#!/usr/bin/env bash
# The production layout on one machine's loopback ports: a Redis primary, two replicas, three
# sentinels, two board services and haproxy ending TLS in front of them.
#
#   server/scripts/cluster.sh start DIR [BASE]   starts everything, state and logs under DIR
#   server/scripts/cluster.sh stop DIR           stops everything it started there
#
# Ports from BASE (default 17000): Redis BASE+379..381, sentinels BASE+479..481, services
# BASE+80 and BASE+81, haproxy https BASE+443 and plain http BASE+88 (loopback only, for the
# load tools). Extra flags for the services: SERVICE_FLAGS. haproxy's maxconn: HAPROXY_MAXCONN
# (default 9000: it needs two descriptors a connection, and a sandbox may cap them at 20000). The service binary: LEADERBOARD
# (default: build/release, else build/ci). Every process is started with a pid file under DIR
# and stopped by that pid alone.
set -euo pipefail

cmd=${1:-}
dir=${2:-}
base=${3:-17000}
if [ -z "$cmd" ] || [ -z "$dir" ]; then
  echo "usage: cluster.sh start|stop DIR [BASE]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/../.." && pwd)

stop_all() {
  local pids=()
  for f in "$dir"/*.pid; do
    [ -f "$f" ] || continue
    local pid
    pid=$(cat "$f")
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      pids+=("$pid")
    fi
    rm -f "$f"
  done
  # Up to 5 s for them to go, then SIGKILL for any left.
  for _ in $(seq 50); do
    local alive=0
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ $alive -eq 0 ] && return 0
    sleep 0.1
  done
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
}

wait_port() {  # PORT SECONDS [LOG]: a LOG's last lines are shown when nothing came up
  for _ in $(seq $(($2 * 20))); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.05
  done
  echo "cluster.sh: nothing listens on 127.0.0.1:$1 after $2 s; see the logs in $dir" >&2
  if [ -n "${3:-}" ] && [ -f "$3" ]; then
    echo "cluster.sh: the last lines of $3:" >&2
    tail -n 15 "$3" >&2
  fi
  return 1
}

if [ "$cmd" = stop ]; then
  stop_all
  exit 0
fi
[ "$cmd" = start ] || { echo "cluster.sh: unknown command \"$cmd\"" >&2; exit 2; }

for tool in redis-server redis-sentinel redis-cli haproxy openssl; do
  command -v "$tool" >/dev/null || { echo "cluster.sh: $tool is missing; run scripts/install-deps.sh" >&2; exit 1; }
done
exe=${LEADERBOARD:-}
if [ -z "$exe" ]; then
  for b in release ci dev; do
    [ -x "$root/build/$b/server/beatsweep-leaderboard" ] && { exe="$root/build/$b/server/beatsweep-leaderboard"; break; }
  done
fi
[ -x "$exe" ] || { echo "cluster.sh: no beatsweep-leaderboard built; build first or set LEADERBOARD" >&2; exit 1; }

mkdir -p "$dir"
trap 'stop_all' ERR

primary=$((base + 379))
for i in 0 1 2; do
  port=$((base + 379 + i))
  mkdir -p "$dir/redis$i"
  args=(--port "$port" --bind 127.0.0.1 --dir "$dir/redis$i" --save "" --appendonly no
        --daemonize yes --pidfile "$dir/redis$i.pid" --logfile "$dir/redis$i.log")
  [ "$i" -gt 0 ] && args+=(--replicaof 127.0.0.1 "$primary")
  redis-server "${args[@]}"
done
for i in 0 1 2; do wait_port $((base + 379 + i)) 10 "$dir/redis$i.log"; done
# The services acknowledge a score once a replica has it: wait until both replicas are online.
for _ in $(seq 200); do
  [ "$(redis-cli -p "$primary" info replication | grep -c 'state=online')" -ge 2 ] && break
  sleep 0.05
done

sentinels=""
for i in 0 1 2; do
  port=$((base + 479 + i))
  conf="$dir/sentinel$i.conf"
  cat > "$conf" <<CONF
port $port
bind 127.0.0.1
daemonize yes
pidfile $dir/sentinel$i.pid
logfile $dir/sentinel$i.log
dir $dir
sentinel monitor beatsweep 127.0.0.1 $primary 2
sentinel down-after-milliseconds beatsweep 1000
sentinel failover-timeout beatsweep 5000
sentinel parallel-syncs beatsweep 1
CONF
  redis-sentinel "$conf"
  sentinels+="${sentinels:+,}127.0.0.1:$port"
done
for i in 0 1 2; do wait_port $((base + 479 + i)) 10 "$dir/sentinel$i.log"; done

for i in 0 1; do
  port=$((base + 80 + i))
  # The load tool's scores carry no replays: the cluster ranks them unverified.
  # shellcheck disable=SC2086
  "$exe" --sentinels "$sentinels" --master beatsweep --port "$port" --trusted-proxy 127.0.0.1 \
    --unverified ${SERVICE_FLAGS:-} > "$dir/service$i.log" 2>&1 &
  echo $! > "$dir/service$i.pid"
done
# A sanitizer build on a busy machine takes a while to start: 30 s before it counts as down.
for i in 0 1; do wait_port $((base + 80 + i)) 30 "$dir/service$i.log"; done

if [ ! -f "$dir/tls.pem" ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
    -keyout "$dir/tls.key" -out "$dir/tls.crt" 2>/dev/null
  cat "$dir/tls.crt" "$dir/tls.key" > "$dir/tls.pem"
  chmod 600 "$dir/tls.key" "$dir/tls.pem"
fi
sed -e "s|bind :443 ssl crt /etc/haproxy/certs/boards.pem|bind 127.0.0.1:$((base + 443)) ssl crt $dir/tls.pem|" \
    -e "s|server board1 10.0.0.11:8080|server board1 127.0.0.1:$((base + 80))|" \
    -e "s|server board2 10.0.0.12:8080|server board2 127.0.0.1:$((base + 81))|" \
    -e "/    log stdout format raw local0 warning/d" \
    -e "s|    maxconn 100000|    maxconn ${HAPROXY_MAXCONN:-9000}|" \
    -e "s|tcp-request connection reject if { sc0_conn_cur gt 64 }|tcp-request connection reject if { sc0_conn_cur gt 20000 }|" \
    "$root/server/deploy/haproxy.cfg" > "$dir/haproxy.cfg"
# The plain loopback door for the load tools, beside the TLS one.
sed -i "s|^frontend boards_tls|frontend boards_plain\n    bind 127.0.0.1:$((base + 88))\n    default_backend boards\n\nfrontend boards_tls|" "$dir/haproxy.cfg"
haproxy -D -f "$dir/haproxy.cfg" -p "$dir/haproxy.pid" > "$dir/haproxy.log" 2>&1
wait_port $((base + 443)) 10
wait_port $((base + 88)) 10
echo "cluster.sh: up in $dir: https://127.0.0.1:$((base + 443)) (self-signed, $dir/tls.crt), http://127.0.0.1:$((base + 88)); sentinels $sentinels"
