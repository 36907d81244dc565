#!/bin/sh
# Gives one box its own broker identity: a user named after its SN, whose password is asked for
# or read from standard input (nothing is built in), and the access rules for its topics only:
# it reads its orders and the status questions about its computers, and writes its
# acknowledgements (the status answers among them) and its state. After connecting it sends
# itself a check on its order, acknowledgement and state topics and reads each back, to see that
# the broker lets it do its work: hence the rules to write its order topic and read its
# acknowledgement check and its state. Run again for a box of an earlier version, it adds the
# rules its block lacks. With --nats, the user goes into the NATS cluster's users file instead,
# with the same rules as subjects (its line replaced on a re-run).
#   add-box.sh SN [password-file] [acl-file]
#   add-box.sh --nats users-file SN
set -eu
usage="usage: add-box.sh SN [password-file] [acl-file] | add-box.sh --nats users-file SN"
nats_users=
if [ "${1:-}" = --nats ]; then
    nats_users=${2:?$usage}
    shift 2
    [ $# -eq 1 ] || { echo "$usage" >&2; exit 2; }
fi
sn=${1:?$usage}
passwd_file=${2:-/etc/mosquitto/ambrel.passwd}
acl_file=${3:-/etc/mosquitto/ambrel.acl}
case $sn in
    ??????) ;;
    *) echo "an SN has six characters" >&2; exit 2 ;;
esac
case $sn in
    *[!A-Za-z0-9_-]*) echo "an SN is letters, digits, '-' or '_'" >&2; exit 2 ;;
esac
set -- "topic readwrite ambrel/box/$sn/wake" "topic write ambrel/box/$sn/ack" \
    "topic write ambrel/box/$sn/state" "topic read ambrel/box/$sn/status" \
    "topic write ambrel/box/$sn/ack/+" "topic read ambrel/box/$sn/ack/access-check" \
    "topic read ambrel/box/$sn/state"
if [ -n "$nats_users" ]; then
    BROKER_GROUP=${BROKER_GROUP:-nats}
    . "$(dirname "$0")/brokerfiles.sh"
    set_nats_user "$nats_users" "$sn" "$@"
    echo "box $sn added; reload every node: systemctl reload nats-server"
    exit 0
fi
. "$(dirname "$0")/brokerfiles.sh"
set_password "$passwd_file" "$sn"
add_acl_block "$acl_file" "$sn" "$@"
echo "box $sn added; reload the broker: systemctl reload mosquitto"
