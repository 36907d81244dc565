#!/usr/bin/env bash
# The power-on service with a swarm of simulated boxes on a three-node NATS cluster (JetStream and
# its MQTT listener on each node), all inside a network namespace made here:
#   (a) BOXES boxes connected, spread over the three nodes (box i starts at node i mod 3) and
#       over several swarm processes, and the nodes' memory per box;
#   (b) 2,000 orders/s to random boxes through two relays for 60 s: p50/p99, every order
#       answered, each SUCCESS matched to exactly one packet the boxes counted;
#   (c) the node that holds a third of the boxes killed while orders go on: the time until every
#       box is connected again, the peak reconnect rate, the orders answered during the gap;
#   (d) the whole cluster killed and started again: the same figures.
# Each node is one process under the 20,000 open files limit, so the two nodes left in (c) hold
# fewer than 40,000 boxes: before (c) the swarm's processes beyond the first five (32,500 boxes)
# stop, and (c) and (d) run with those. Each figure comes with the load average.
# Users: a relay user each, and a user per box (its SN) that may publish only under
# ambrel.box.<SN>. and subscribe only its wake and status subjects; passwords are 128 random
# bits, stored as bcrypt hashes of cost NATS_BCRYPT_COST (default 4, the lowest: every
# (re)connection costs the node one bcrypt check, which is measured and printed); nothing is
# printed of them.
#   bench/swarm-nats.sh [BUILD_DIR] [BOXES] [RATE] [SECONDS]
set -euo pipefail

build=${1:-build}
boxes=${2:-51000}
rate=${3:-2000}
seconds=${4:-60}
cost=${NATS_BCRYPT_COST:-4}
here=$(dirname "$0")
# Each MQTT connection makes the node look up a session in JetStream; thousands a second time
# those look-ups out and the connection is refused. The swarm starts its boxes at this rate per
# process (8 processes for 51,000 boxes), as a fleet that was switched on over some minutes.
export SWARM_START_RATE=${SWARM_START_RATE:-40}
. "$here/swarm-lab.sh"
command -v nats-server >/dev/null || { echo "nats-server is needed (Debian package nats-server)" >&2; exit 2; }

mqtt_port() { echo $((1880 + $1)); }
nodes="127.0.0.1:1881,127.0.0.1:1882,127.0.0.1:1883"
relays=127.0.0.1:8081,127.0.0.1:8082

make_box_passwords "$boxes"
relay1_password=$(random_secret)
relay2_password=$(random_secret)
echo "bcrypt check of cost $cost: $(/usr/bin/python3 -W ignore -c "
import crypt, time
salt = crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=1 << $cost)
begin = time.perf_counter()
for _ in range(20):
    crypt.crypt('x' * 32, salt)
print('%.2f ms' % ((time.perf_counter() - begin) / 20 * 1000))") (each connection of a box costs its node one)"
hash_begin=$(date +%s.%N)
{ printf 'relay1 %s\nrelay2 %s\n' "$relay1_password" "$relay2_password"; cat "$work/boxes.pw"; } |
    (umask 077 && "$here/nats-bench-users.py" "$cost" >"$work/users.conf")
echo "hashing $((boxes + 2)) passwords (bcrypt, cost $cost): $(awk -v a="$hash_begin" \
    -v b="$(date +%s.%N)" 'BEGIN {printf "%.1f s", b - a}')"

for n in 1 2 3; do
    cat >"$work/node$n.conf" <<CONF
server_name: node$n
listen: 127.0.0.1:$((4220 + n))
max_connections: 100000
max_payload: 1MB
jetstream {
    store_dir: "$work/js$n"
    max_memory_store: 1GB
    max_file_store: 8GB
}
cluster {
    name: ambrel-bench
    listen: 127.0.0.1:$((6220 + n))
    routes: [nats-route://127.0.0.1:6221, nats-route://127.0.0.1:6222, nats-route://127.0.0.1:6223]
}
# Sessions, retained states and wills in streams on all three nodes, whatever the cluster
# looked like when the first client came: otherwise a stream may be made with fewer replicas
# and stall without quorum when one node goes.
mqtt {
    listen: 127.0.0.1:$(mqtt_port "$n")
    stream_replicas: 3
}
include users.conf
CONF
done
node_pids=(0 0 0 0)
start_node() {
    ip netns exec "$ns" nats-server -c "$work/node$1.conf" >/dev/null 2>>"$work/node$1.log" &
    node_pids[$1]=$!
    pids+=($!)
}
wait_nodes() {
    local n i
    for n in 1 2 3; do
        for i in $(seq 300); do
            in_ns bash -c "exec 3<>/dev/tcp/127.0.0.1/$(mqtt_port "$n")" 2>/dev/null && break
            sleep 0.2
        done
    done
    # JetStream elects its leaders before MQTT clients are served.
    for i in $(seq 120); do
        grep -q "JetStream cluster new metadata leader\|Self is new JetStream cluster metadata leader" \
            "$work"/node*.log && break
        sleep 0.5
    done
    sleep 3
}
for n in 1 2 3; do start_node "$n"; done
wait_nodes
nodes_rss_before=$(rss_kb "${node_pids[1]}" "${node_pids[2]}" "${node_pids[3]}")
start_relay relay1 8081 "$nodes" relay1 "$relay1_password"
start_relay relay2 8082 "127.0.0.1:1882,127.0.0.1:1883,127.0.0.1:1881" relay2 "$relay2_password"

echo "(a) $boxes boxes on three NATS nodes"
start_swarm 0 "$boxes" "$nodes" a
took=$(wait_connected "$boxes" 1500) || { echo "    $(connected_now) connected; load $(load)"; exit 1; }
sleep 5
nodes_rss=$(rss_kb "${node_pids[1]}" "${node_pids[2]}" "${node_pids[3]}")
echo "    all connected in $took s; nodes' RSS $nodes_rss_before kB -> $nodes_rss kB:" \
    "$(((nodes_rss - nodes_rss_before) * 1024 / boxes)) bytes per box; per node:" \
    "$(for n in 1 2 3; do echo -n "$(rss_kb "${node_pids[$n]}") kB "; done); load $(load)"

echo "(b) $rate orders/s for $seconds s through two relays"
# A driver or matcher that finds fault prints it; the figures that follow are still wanted.
drive_orders 1 "$rate" "$seconds" "$boxes" "$relays" | sed 's/^/    /' || true
echo "    load $(load)"
sleep 1
match_orders 1 | sed 's/^/    /' || true

kept_processes=5
failover_boxes=$((boxes < kept_processes * boxes_per_process ? boxes : kept_processes * boxes_per_process))
if [ "$failover_boxes" -lt "$boxes" ]; then
    for i in "${!swarm_pids[@]}"; do
        [ "$i" -ge "$kept_processes" ] || continue
        kill -TERM "${swarm_pids[$i]}"
        wait "${swarm_pids[$i]}" 2>/dev/null || true
        mv "$work/swarm-a-$i.stats" "$work/swarm-a-$i.stopped"
        unset "swarm_pids[$i]"
    done
    echo "    ($failover_boxes boxes from here on: two nodes must hold them all)"
    sleep 5
fi

# outage LABEL TAG RESTART WHAT NODES...: kills the nodes while orders go on (their MACs marked
# with TAG), starts them again if RESTART is yes, and prints the figures.
outage() {
    local label=$1 tag=$2 restart=$3 what=$4 n killed killed_ms took back_ms
    shift 4
    echo "($label) $what, orders going on"
    drive_orders "$tag" "$rate" "${OUTAGE_SECONDS:-60}" "$failover_boxes" "$relays" \
        >"$work/driver-$tag.out" &
    local driver=$!
    sleep 10
    killed=$(date +%s.%N)
    killed_ms=$(date +%s%3N)
    for n in "$@"; do kill -KILL "${node_pids[$n]}"; done
    for n in "$@"; do wait "${node_pids[$n]}" 2>/dev/null || true; done
    if [ "$restart" = yes ]; then
        for n in "$@"; do start_node "$n"; done
    fi
    wait_lost "$failover_boxes"
    took=$(wait_connected "$failover_boxes" 600 "$killed") || took="not all back"
    back_ms=$(date +%s%3N)
    echo "    every box connected again $took s after the kill; load $(load)"
    sleep 2
    echo "    $(reconnect_figures "${killed%.*}")"
    wait "$driver" || true
    sed 's/^/    /' "$work/driver-$tag.out"
    sleep 1
    match_orders "$tag" "$killed_ms" "$back_ms" | sed 's/^/    /' || true
}
outage c 3 no "node 1 killed ($((failover_boxes / 3)) boxes start there)" 1
# The node comes back empty-handed: its boxes stay where they went.
start_node 1
sleep 10
outage d 4 yes "the whole cluster killed and started again" 1 2 3
