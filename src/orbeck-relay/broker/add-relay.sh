#!/bin/sh
# Gives a relay its broker identity: a user (orbeck-relay unless named), whose password is asked
# for or read from standard input (nothing is built in), and the access rules of a relay: write
# every box's orders and status questions, read their acknowledgements (each relay's on a topic
# of its own, ambrel/box/SN/ack/ID, with an ID new at each start) and states, and read back
# the check it sends after connecting to an order topic that no box has. Each relay that
# shares the broker needs a user of its own, since the broker takes a client's user as its client
# id. Run again for a relay of an earlier version, it adds the rules its block lacks. With --nats,
# the user goes into the NATS cluster's users file instead, with the same rules as subjects (its
# line replaced on a re-run).
#   add-relay.sh [user] [password-file] [acl-file]
#   add-relay.sh --nats users-file [user]
set -eu
nats_users=
if [ "${1:-}" = --nats ]; then
    nats_users=${2:?usage: add-relay.sh --nats users-file [user]}
    shift 2
    [ $# -le 1 ] || { echo "usage: add-relay.sh --nats users-file [user]" >&2; exit 2; }
fi
user=${1:-orbeck-relay}
passwd_file=${2:-/etc/mosquitto/ambrel.passwd}
acl_file=${3:-/etc/mosquitto/ambrel.acl}
case $user in
    '' | *[!A-Za-z0-9_-]*) echo "a relay's user is letters, digits, '-' or '_'" >&2; exit 2 ;;
esac
set -- 'topic write ambrel/box/+/wake' 'topic read ambrel/box/+/ack/+' \
    'topic read ambrel/box/+/ack' 'topic read ambrel/box/+/state' \
    'topic write ambrel/box/+/status' 'topic read ambrel/box/access-check/wake'
if [ -n "$nats_users" ]; then
    BROKER_GROUP=${BROKER_GROUP:-nats}
    . "$(dirname "$0")/brokerfiles.sh"
    set_nats_user "$nats_users" "$user" "$@"
    echo "relay user $user added; reload every node: systemctl reload nats-server"
    exit 0
fi
. "$(dirname "$0")/brokerfiles.sh"
set_password "$passwd_file" "$user"
add_acl_block "$acl_file" "$user" "$@"
echo "relay user $user added; reload the broker: systemctl reload mosquitto"
