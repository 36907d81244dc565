#!/bin/sh
# Gives one box its own broker identity: a user named after its SN, whose password
# mosquitto_passwd asks for (nothing is built in), and the access rules for its topics only.
#   add-box.sh SN [password-file] [acl-file]
set -eu
sn=${1:?usage: add-box.sh SN [password-file] [acl-file]}
passwd_file=${2:-/etc/mosquitto/ambrel.passwd}
acl_file=${3:-/etc/mosquitto/ambrel.acl}
case $sn in
    ??????) ;;
    *) echo "an SN has six characters" >&2; exit 2 ;;
esac
case $sn in
    *[!A-Za-z0-9_-]*) echo "an SN is letters, digits, '-' or '_'" >&2; exit 2 ;;
esac
if [ -f "$passwd_file" ]; then
    mosquitto_passwd "$passwd_file" "$sn"
else
    mosquitto_passwd -c "$passwd_file" "$sn"
fi
if ! grep -qx "user $sn" "$acl_file" 2>/dev/null; then
    printf '\nuser %s\ntopic read ambrel/box/%s/wake\ntopic write ambrel/box/%s/ack\ntopic write ambrel/box/%s/state\n' \
        "$sn" "$sn" "$sn" "$sn" >>"$acl_file"
fi
echo "box $sn added; reload the broker: systemctl reload mosquitto"
