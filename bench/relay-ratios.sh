#!/usr/bin/env bash
# The relay's efficiency as ratios measured in one run, so that the machine and its load cancel
# out:
#   - the relay's CPU time per order against nginx's per request, nginx answering a fixed SUCCESS
#     on the same path to the same load client, with the same orders and concurrency (target: at
#     most 2);
#   - the relay's orders per second against the MQTT floor (bench/mqtt_floor: the order's round
#     trip through the broker alone) at the same concurrency (target: at least 0.8).
# Everything runs in a network namespace made here. Needs root, nginx and the build's programs.
#   bench/relay-ratios.sh [BUILD_DIR] [ORDERS] [CLIENTS]
set -euo pipefail

build=${1:-build}
orders=${2:-10000}
clients=${3:-50}
floor_program=$build/bench/mqtt_floor
extra_programs=("$floor_program")
command -v nginx >/dev/null || { echo "needs nginx (make bench-service installs it)" >&2; exit 2; }
ulimit -n 8192

# One address places every order: no limit of the relay's is measured here.
one_address=yes
. "$(dirname "$0")/relay-lab.sh"

mkdir -p "$dir/nginx"
cat >"$dir/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $dir/nginx/nginx.pid;
error_log $dir/nginx/error.log;
events { worker_connections 4096; }
http {
    access_log off;
    client_body_temp_path $dir/nginx/body;
    proxy_temp_path $dir/nginx/proxy;
    fastcgi_temp_path $dir/nginx/fastcgi;
    uwsgi_temp_path $dir/nginx/uwsgi;
    scgi_temp_path $dir/nginx/scgi;
    server {
        listen 127.0.0.1:8081 backlog=4096;
        location = /pc/do_zelWakeup {
            default_type "text/plain; charset=utf-8";
            return 200 "SUCCESS";
        }
    }
}
CONF
ip netns exec "$ns" nginx -p "$dir/nginx" -c "$dir/nginx/nginx.conf" &
nginx_pid=$!
pids+=("$nginx_pid")
for _ in $(seq 100); do
    ip netns exec "$ns" bash -c 'exec 3<>/dev/tcp/127.0.0.1/8081' 2>/dev/null && break
    sleep 0.1
done

# User and system CPU time of the processes, in clock ticks.
ticks() {
    local total=0 pid
    for pid in "$@"; do
        total=$((total + $(awk '{print $14 + $15}' "/proc/$pid/stat")))
    done
    echo "$total"
}
hz=$(getconf CLK_TCK)
body="sn=BENCH1&mac=00-11-22-33-44-55"
per_order() { awk -v t="$1" -v hz="$hz" -v n="$orders" 'BEGIN {print t * 1e6 / hz / n}'; }
warm_up() {
    ip netns exec "$ns" "$client_program" 127.0.0.1 "$1" 1000 "$clients" "$body" >&2 || true
}
# Runs the load client against a port and prints orders/s, then CPU µs per order of the pids.
measure() {
    local port=$1
    shift
    local before after output
    before=$(ticks "$@")
    output=$(ip netns exec "$ns" "$client_program" 127.0.0.1 "$port" "$orders" "$clients" "$body" || true)
    after=$(ticks "$@")
    echo "$output" >&2
    echo "$(echo "$output" | awk '/orders\/s/ {print $1}')" "$(per_order $((after - before)))"
}

broker_pid=${pids[0]}
echo "relay, $orders orders from $clients clients:" >&2
warm_up 8080
box_before=$(ticks "$box_pid")
broker_before=$(ticks "$broker_pid")
read -r relay_rate relay_us < <(measure 8080 "$relay_pid")
box_us=$(per_order $(($(ticks "$box_pid") - box_before)))
broker_us=$(per_order $(($(ticks "$broker_pid") - broker_before)))
echo "nginx, the same:" >&2
warm_up 8081
read -r _ nginx_us < <(measure 8081 "$nginx_pid" $(pgrep -P "$nginx_pid"))

# The floor has the broker to itself.
kill -TERM "$relay_pid" "$box_pid"
wait "$relay_pid" "$box_pid" 2>/dev/null || true
echo "MQTT floor, the same concurrency:" >&2
floor_output=$(FLOOR_RELAY_PASSWORD=$relay_password FLOOR_BOX_PASSWORD=$box_password \
    ip netns exec "$ns" "$floor_program" 127.0.0.1 1883 "$orders" "$clients" BENCH1)
echo "$floor_output" >&2
floor_rate=$(echo "$floor_output" | awk '{print $(NF - 2)}')

awk -v b="$box_us" -v m="$broker_us" 'BEGIN {
    printf "CPU per order beside it: box %.0f us, broker %.0f us\n", b, m
}'
awk -v r="$relay_us" -v n="$nginx_us" -v rr="$relay_rate" -v f="$floor_rate" 'BEGIN {
    printf "relay CPU per order %.0f us, nginx per request %.0f us: ratio %.2f (target <= 2)\n",
        r, n, r / n
    printf "relay %.0f orders/s, MQTT floor %.0f round trips/s: ratio %.2f (target >= 0.8)\n",
        rr, f, rr / f
}'
