#!/usr/bin/env bash
# The relay under load: 10,000 orders from 200 concurrent clients to one relay with one box, run
# twice, all inside a network namespace made here (loopback, and a veth pair into a second one
# that takes the box's magic packets, so that nothing leaves the two). Prints orders/s, p50 and p99 latency, and the
# relay's peak and current memory after each run. Needs root (ip netns) and the build's programs.
#   bench/relay-load.sh [BUILD_DIR] [ORDERS] [CLIENTS]
set -euo pipefail

build=${1:-build}
orders=${2:-10000}
clients=${3:-200}
# One address places every order: no limit of the relay's is measured here.
one_address=yes
. "$(dirname "$0")/relay-lab.sh"

memory() { awk '/^VmHWM|^VmRSS/ {printf "%s %s kB  ", $1, $2}' "/proc/$relay_pid/status"; echo; }
echo "relay before: $(memory)"
for run in 1 2; do
    echo "run $run:"
    ip netns exec "$ns" "$client_program" 127.0.0.1 8080 "$orders" "$clients" \
        "sn=BENCH1&mac=00-11-22-33-44-55"
    echo "relay after run $run: $(memory)"
done
