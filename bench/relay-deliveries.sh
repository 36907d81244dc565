#!/usr/bin/env bash
# What the broker delivers to the relays per order, with RELAYS relays on one broker: one relay,
# one box and Mosquitto in a network namespace made here (see relay-lab.sh), RELAYS-1 more relays
# beside the first, and ORDERS orders through the first relay. The broker logs each message it
# sends; the script counts those sent to any relay, and to any client, per order. RELAY_PROGRAM
# and BOX_PROGRAM measure other builds of the two programs (an earlier version, say) with the same
# client. Needs root (ip netns) and the build's programs.
#   bench/relay-deliveries.sh [BUILD_DIR] [RELAYS] [ORDERS]
set -euo pipefail

build=${1:-build}
relays=${2:-4}
orders=${3:-2000}
relay_program=${RELAY_PROGRAM:-}
box_program=${BOX_PROGRAM:-}

# One address sends everything: no rate or failure limit is measured here.
one_address=yes
# Every message the broker sends, with the client it goes to.
broker_lines="log_type debug"
. "$(dirname "$0")/relay-lab.sh"

for i in $(seq 2 "$relays"); do
    sed "s/^Listen = .*/Listen = 127.0.0.1:$((8079 + i))/" "$dir/relay.conf" >"$dir/relay-$i.conf"
    chmod 600 "$dir/relay-$i.conf"
    ip netns exec "$ns" "$relay_program" --config "$dir/relay-$i.conf" 2>"$dir/relay-$i.log" &
    pids+=($!)
    wait_for "$dir/relay-$i.log" "subscription confirmed"
done
# The relays' and the box's checks after connecting are through.
sleep 2

sent_to() { grep -c "Sending PUBLISH to $1" "$dir/broker.log" || true; }
relays_before=$(sent_to orbeck-relay-)
all_before=$(sent_to "")
result=$(ip netns exec "$ns" "$client_program" 127.0.0.1 8080 "$orders" 20 \
    "sn=BENCH1&mac=00-11-22-33-44-55")
sleep 1
relays_after=$(sent_to orbeck-relay-)
all_after=$(sent_to "")
echo "$relays relays, $orders orders through the first: $result"
awk -v r=$((relays_after - relays_before)) -v a=$((all_after - all_before)) -v n="$orders" \
    'BEGIN { printf "broker deliveries per order: %.2f to relays, %.2f to all clients\n", r / n, a / n }'
