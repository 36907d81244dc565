#!/usr/bin/env bash
# The power-on service with a swarm of simulated boxes on one Mosquitto, the baseline of the
# cluster's figures (swarm-nats.sh), all inside a network namespace made here:
#   (a) BOXES boxes connected (by default as many as the broker's one process may hold under the
#       20,000 open files limit), and the broker's memory per box;
#   (b) 2,000 orders/s to random boxes through two relays for 60 s: p50/p99, every order
#       answered, each SUCCESS matched to exactly one packet the boxes counted;
#   (c) the broker killed and started again while orders go on: the time until every box is
#       back, the peak reconnect rate, and the orders answered during the gap.
# Each figure comes with the load average. Passwords: 128 random bits per box, hashed once by
# mosquitto_passwd -U (timed); nothing is printed.
#   bench/swarm-mosquitto.sh [BUILD_DIR] [BOXES] [RATE] [SECONDS]
set -euo pipefail

build=${1:-build}
boxes=${2:-19500}
rate=${3:-2000}
seconds=${4:-60}
. "$(dirname "$0")/swarm-lab.sh"

broker=127.0.0.1:1883
relays=127.0.0.1:8081,127.0.0.1:8082
# The broker's users and rules as add-relay.sh and add-box.sh write them: a user per relay and
# one per box (its SN), each box's block naming its own topics only.
relay1_password=$(random_secret)
relay2_password=$(random_secret)
make_box_passwords "$boxes"
(
    umask 077
    printf 'relay1:%s\nrelay2:%s\n' "$relay1_password" "$relay2_password" >"$work/passwd"
    tr ' ' ':' <"$work/boxes.pw" >>"$work/passwd"
    for relay in relay1 relay2; do
        printf 'user %s\ntopic write ambrel/box/+/wake\ntopic read ambrel/box/+/ack/+\n' "$relay"
        printf 'topic read ambrel/box/+/ack\ntopic read ambrel/box/+/state\n'
        printf 'topic write ambrel/box/+/status\ntopic read ambrel/box/access-check/wake\n\n'
    done >"$work/acl"
    awk '{printf "user %s\ntopic readwrite ambrel/box/%s/wake\ntopic write ambrel/box/%s/ack/+\n" \
        "topic write ambrel/box/%s/state\ntopic read ambrel/box/%s/status\n\n", $1, $1, $1, $1, $1}' \
        "$work/boxes.pw" >>"$work/acl"
)
hash_begin=$(date +%s.%N)
mosquitto_passwd -U "$work/passwd"
echo "hashing $((boxes + 2)) passwords (mosquitto_passwd -U): $(awk -v a="$hash_begin" \
    -v b="$(date +%s.%N)" 'BEGIN {printf "%.2f s", b - a}')"
cat >"$work/mosquitto.conf" <<CONF
per_listener_settings false
allow_anonymous false
password_file $work/passwd
acl_file $work/acl
listener 1883 127.0.0.1
use_username_as_clientid true
max_inflight_messages 0
set_tcp_nodelay true
max_queued_messages 10000
max_connections -1
persistence false
log_dest stderr
log_type error
log_type warning
CONF
# The broker drops root for its own user, which must read its files.
chown -R mosquitto: "$work"
chmod 700 "$work"
broker_pid=
start_broker() {
    ip netns exec "$ns" mosquitto -c "$work/mosquitto.conf" >/dev/null 2>>"$work/mosquitto.log" &
    broker_pid=$!
    pids+=($broker_pid)
    local i
    for i in $(seq 100); do
        in_ns bash -c 'exec 3<>/dev/tcp/127.0.0.1/1883' 2>/dev/null && return 0
        sleep 0.1
    done
    echo "mosquitto did not start" >&2
    cat "$work/mosquitto.log" >&2
    return 1
}
start_broker
sleep 1
broker_rss_before=$(rss_kb "$broker_pid")
start_relay relay1 8081 "$broker" relay1 "$relay1_password"
start_relay relay2 8082 "$broker" relay2 "$relay2_password"

echo "(a) $boxes boxes on one Mosquitto"
start_swarm 0 "$boxes" "$broker"
took=$(wait_connected "$boxes" 600)
sleep 3
broker_rss=$(rss_kb "$broker_pid")
echo "    all connected in $took s; broker RSS $broker_rss_before kB -> $broker_rss kB:" \
    "$(((broker_rss - broker_rss_before) * 1024 / boxes)) bytes per box; load $(load)"

echo "(b) $rate orders/s for $seconds s through two relays"
# A driver or matcher that finds fault prints it; the figures that follow are still wanted.
drive_orders 1 "$rate" "$seconds" "$boxes" "$relays" | sed 's/^/    /' || true
echo "    load $(load)"
sleep 1
match_orders 1 | sed 's/^/    /' || true

echo "(c) the broker killed and started again, orders going on"
drive_orders 2 "$rate" 40 "$boxes" "$relays" >"$work/driver-2.out" &
driver_pid=$!
sleep 10
killed=$(date +%s.%N)
killed_ms=$(date +%s%3N)
kill -KILL "$broker_pid"
wait "$broker_pid" 2>/dev/null || true
start_broker
wait_lost "$boxes"
took=$(wait_connected "$boxes" 600 "$killed") || true
back_ms=$(date +%s%3N)
echo "    every box back $took s after the broker was killed and started again; load $(load)"
sleep 2
echo "    $(reconnect_figures "${killed%.*}")"
wait "$driver_pid" || true
sed 's/^/    /' "$work/driver-2.out"
sleep 1
match_orders 2 "$killed_ms" "$back_ms" | sed 's/^/    /'
