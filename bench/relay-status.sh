#!/usr/bin/env bash
# Status questions against wake orders, in one run: one relay, one box and a broker in a network
# namespace made here (see relay-lab.sh), first ORDERS wake orders, then ORDERS status questions
# about the computer on the box's LAN, each from CLIENTS concurrent clients. The box probes the
# computer at most once in 5 s, so nearly every question is answered from its cache. Prints
# requests/s, p50 and p99 for both. Needs root (ip netns) and the build's programs.
#   bench/relay-status.sh [BUILD_DIR] [ORDERS] [CLIENTS]
set -euo pipefail

build=${1:-build}
orders=${2:-10000}
clients=${3:-200}
# One address asks everything: no rate or failure limit is measured here.
one_address=yes
. "$(dirname "$0")/relay-lab.sh"

# The computer: the far end of the box's veth pair, which answers the box's ARP requests.
pc_mac=$(ip -n "$sink" link show b1 | awk '/link\/ether/ { print toupper($2) }' | tr : -)
ask() {
    ip netns exec "$ns" "$client_program" 127.0.0.1 8080 "$1" "$2" "sn=BENCH1&mac=$pc_mac" \
        /pc/status ONLINE
}
# The first question may take a sweep of the LAN; once one reads ONLINE the cache is warm.
for _ in $(seq 20); do
    ask 1 1 >/dev/null && break
    sleep 0.5
done

echo "wake orders:"
ip netns exec "$ns" "$client_program" 127.0.0.1 8080 "$orders" "$clients" \
    "sn=BENCH1&mac=$pc_mac"
echo "status questions:"
ask "$orders" "$clients"
