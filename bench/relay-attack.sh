#!/usr/bin/env bash
# The relay against cheap denial of service: CONNECTIONS slow or idle connections from 99
# addresses (slow headers, a slow body, idle keep-alive, one kind a run) while one well-behaved
# client places an order every 200 ms for SECONDS. Prints, for no attack and each kind, how many
# of the client's orders succeeded and their p50/p99, and the relay's peak memory at the end.
# Everything runs in a network namespace made here, with the file limit the systemd unit gives
# the relay. Needs root and the build's programs.
#   bench/relay-attack.sh [BUILD_DIR] [CONNECTIONS] [SECONDS]
# RELAY_LINES adds lines to the relay's [Relay] section, e.g. to compare with other time-outs:
#   RELAY_LINES=$'RequestTimeoutSeconds = 10\nIdleTimeoutSeconds = 10\nMaxConnections = 1000'
set -euo pipefail

build=${1:-build}
connections=${2:-1600}
seconds=${3:-30}
client_program=$build/bench/relay_attack_client
# As the unit's LimitNOFILE; the attackers' connections need as many.
ulimit -n 8192

# The good client orders 150 times in 30 s from one address: the order limit is not measured here.
relay_lines="RateLimitPerMinute = 100000000
${RELAY_LINES:-}"
. "$(dirname "$0")/relay-lab.sh"
grep -o "up to [0-9]* connections" "$dir/relay.log" || true

for mode in none slow-headers slow-body idle; do
    ip netns exec "$ns" "$client_program" 8080 "$mode" "$connections" "$seconds" \
        "sn=BENCH1&mac=00-11-22-33-44-55"
done
awk '/^VmHWM/ {print "relay peak memory: " $2 " kB"}' "/proc/$relay_pid/status"
