# Sourced by the relay's bench scripts: a broker, a relay and a box in a network namespace made
# here (loopback, and a veth pair into a second one that takes the box's magic packets, so that
# nothing leaves the two), torn down on exit. Set before sourcing: build (the build folder);
# relay_program, box_program and client_program only where the script runs others than the
# build's relay, box and relay_load_client; extra_programs (an array, if the script runs more);
# relay_lines (added to the relay's [Relay] section), and one_address=yes where one address
# places every order, which lifts the relay's rate and failed-order limits (they count orders in
# flight until they succeed) and lets that address hold many connections; broker_lines, if set,
# is added to the broker's configuration. Stops with status 2 before making anything when a
# program is missing or the script does not run as root. Leaves relay_pid, box_pid, the broker's
# passwords (relay_password, box_password), its folder in $dir and the namespace in $ns.

relay_program=${relay_program:-$build/bin/orbeck-relay}
box_program=${box_program:-$build/bin/orbeck-box}
client_program=${client_program:-$build/bench/relay_load_client}
if [ "${one_address:-}" = yes ]; then
    relay_lines="RateLimitPerMinute = 100000000
StatusRateLimitPerMinute = 100000000
FailedOrdersPerMinute = 100000000
FailedOrdersPerMinutePerNetwork = 100000000
FailedOrdersPerMinuteOverall = 100000000
MaxConnectionsPerIp = 1000
MaxConnections = 2000
${relay_lines:-}"
fi

for program in "$relay_program" "$box_program" "$client_program" ${extra_programs[@]+"${extra_programs[@]}"}; do
    [ -x "$program" ] || { echo "missing $program: build first (make build)" >&2; exit 2; }
done
[ "$(id -u)" -eq 0 ] || { echo "needs root for its network namespace" >&2; exit 2; }

ns=orbeck-bench-$$
sink=orbeck-bench-$$-lan
dir=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    ip netns del "$ns" 2>/dev/null || true
    ip netns del "$sink" 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT

ip netns add "$ns"
ip netns add "$sink"
ip -n "$ns" link set lo up
ip link add b0 netns "$ns" type veth peer name b1 netns "$sink"
ip -n "$ns" addr add 192.0.2.1/24 dev b0
ip -n "$sink" addr add 192.0.2.2/24 dev b1
ip -n "$ns" link set b0 up
ip -n "$sink" link set b1 up

password() { head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n'; }
relay_password=$(password)
box_password=$(password)
mosquitto_passwd -c -b "$dir/passwd" orbeck-relay "$relay_password"
mosquitto_passwd -b "$dir/passwd" BENCH1 "$box_password"
cat >"$dir/acl" <<ACL
user orbeck-relay
topic write ambrel/box/+/wake
topic read ambrel/box/+/ack/+
# Where boxes of an earlier version answer; relays of an earlier version read every ack here.
topic read ambrel/box/+/ack
topic write ambrel/box/+/status
topic read ambrel/box/access-check/wake

user BENCH1
topic read ambrel/box/BENCH1/wake
topic write ambrel/box/BENCH1/ack
topic write ambrel/box/BENCH1/state
topic read ambrel/box/BENCH1/status
topic write ambrel/box/BENCH1/ack/+
topic read ambrel/box/BENCH1/ack/access-check
topic read ambrel/box/BENCH1/state
ACL
cat >"$dir/mosquitto.conf" <<CONF
listener 1883 127.0.0.1
allow_anonymous false
password_file $dir/passwd
acl_file $dir/acl
persistence false
log_dest stderr
log_type error
max_inflight_messages 0
set_tcp_nodelay true
max_queued_messages 100000
${broker_lines:-}
CONF
cat >"$dir/relay.conf" <<CONF
[Relay]
Listen = 127.0.0.1:8080
$relay_lines
[Broker]
Host = 127.0.0.1
User = orbeck-relay
Password = $relay_password
CONF
cat >"$dir/box.conf" <<CONF
[Box]
SN = BENCH1
[Broker]
Host = 127.0.0.1
Password = $box_password
CONF
chmod 600 "$dir"/*.conf
chown -R mosquitto: "$dir" 2>/dev/null || true
chmod 755 "$dir"

ip netns exec "$ns" mosquitto -c "$dir/mosquitto.conf" 2>"$dir/broker.log" &
pids+=($!)
sleep 0.5
ip netns exec "$ns" "$relay_program" --config "$dir/relay.conf" 2>"$dir/relay.log" &
relay_pid=$!
pids+=("$relay_pid")
ip netns exec "$ns" "$box_program" --config "$dir/box.conf" >/dev/null 2>"$dir/box.log" &
box_pid=$!
pids+=("$box_pid")
wait_for() {
    for _ in $(seq 100); do
        grep -q "$2" "$1" && return 0
        sleep 0.1
    done
    echo "not ready: $1" >&2
    cat "$1" >&2
    exit 1
}
wait_for "$dir/relay.log" "subscription confirmed"
wait_for "$dir/box.log" "subscription confirmed"

