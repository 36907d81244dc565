# Shared by add-relay.sh and add-box.sh (sourced, not run): the broker's password and ACL files.
# Both hold every SN and the password hashes, so only root and the broker's group may read them;
# the broker reads them after it has dropped root.

broker_group=${BROKER_GROUP:-mosquitto}

# Creates the file if need be and gives it to root and the broker's group, mode 0640, also when
# an earlier set-up left it readable by everyone.
secure_file() {
    if ! getent group "$broker_group" >/dev/null; then
        echo "no group $broker_group: install the broker (Debian package mosquitto) first" >&2
        exit 1
    fi
    (umask 027 && touch "$1")
    chown "root:$broker_group" "$1"
    chmod 0640 "$1"
}

# Sets the user's password: asked for on a terminal; otherwise the first line of standard input,
# so that scripts never put it on a command line, where every local user could see it.
set_password() {
    secure_file "$1"
    if [ -t 0 ]; then
        mosquitto_passwd "$1" "$2"
    else
        IFS= read -r password || true
        if [ -z "$password" ]; then
            echo "no password on standard input" >&2
            exit 2
        fi
        printf '%s\n%s\n' "$password" "$password" | mosquitto_passwd "$1" "$2" >/dev/null
    fi
    chmod 0640 "$1"
}

# Appends the user's access rules (the remaining arguments, one line each); when the file has a
# block for that user already, as from an earlier version, adds to it the rules it lacks.
add_acl_block() {
    acl=$1
    user=$2
    shift 2
    secure_file "$acl"
    if ! grep -qx "user $user" "$acl"; then
        {
            printf '\nuser %s\n' "$user"
            printf '%s\n' "$@"
        } >>"$acl"
        return
    fi
    for rule in "$@"; do
        if ! awk -v user="user $user" -v rule="$rule" '
            $0 == user { inside = 1; next }
            /^user / { inside = 0 }
            inside && $0 == rule { found = 1 }
            END { exit !found }' "$acl"; then
            copy=$(mktemp "$acl.XXXXXX")
            awk -v user="user $user" -v rule="$rule" '{ print } $0 == user { print rule }' \
                "$acl" >"$copy"
            # Written back into the same file, which keeps its owner and mode.
            cat "$copy" >"$acl"
            rm -f "$copy"
        fi
    done
}

# The NATS cluster's users, one line each in an include file of the nodes' configuration. The
# access rules above are its source too: each topic rule becomes the NATS subjects it names
# (read: subscribe, write: publish), so that both brokers grant the same.

# A first line of standard input, or asked for twice on a terminal; never an argument.
read_password() {
    if [ -t 0 ]; then
        stty -echo
        trap 'stty echo' EXIT
        printf 'Password: ' >&2
        IFS= read -r password || true
        printf '\nReenter password: ' >&2
        IFS= read -r again || true
        printf '\n' >&2
        stty echo
        trap - EXIT
        if [ "$password" != "$again" ]; then
            echo "the passwords differ" >&2
            exit 2
        fi
    else
        IFS= read -r password || true
    fi
    if [ -z "$password" ]; then
        echo "no password given" >&2
        exit 2
    fi
}

# An MQTT topic filter as NATS subjects: '/' becomes '.', '+' '*' and '#' '>'. A filter ending in
# '#' also matches its parent topic in MQTT, which NATS's '>' does not.
nats_subjects() {
    case $1 in
        */\#) parent=${1%/#}; printf '"%s", "%s.>"' "$(printf '%s' "$parent" | tr '/+' '.*')" \
            "$(printf '%s' "$parent" | tr '/+' '.*')" ;;
        *) printf '"%s"' "$(printf '%s' "$1" | tr '/+#' '.*>')" ;;
    esac
}

# Writes the user's line into the NATS users file, replacing one from an earlier run, from the
# access rules (the remaining arguments, as in the ACL file). The password is stored as a bcrypt
# hash (mkpasswd of the Debian package whois), handed to it on standard input; the cost is
# AMBREL_BCRYPT_COST (default 11): each connection pays it once, a fleet's reconnect too.
set_nats_user() {
    users=$1
    user=$2
    shift 2
    secure_file "$users"
    if ! grep -q '^authorization {' "$users"; then
        printf '%s\n' '# The Ambrel users of the NATS cluster, one line each: written by add-relay.sh' \
            '# and add-box.sh --nats, which replace a user'\''s line when run again.' \
            'authorization {' '  users: [' '  ]' '}' >"$users"
    fi
    read_password
    hash=$(printf '%s\n' "$password" | mkpasswd -m bcrypt -R "${AMBREL_BCRYPT_COST:-11}" -s)
    publish=
    subscribe=
    for rule in "$@"; do
        set -f
        set -- $rule
        set +f
        subjects=$(nats_subjects "$3")
        case $2 in
            read | readwrite) subscribe=${subscribe:+$subscribe, }$subjects ;;
        esac
        case $2 in
            write | readwrite) publish=${publish:+$publish, }$subjects ;;
        esac
    done
    # NATS hands a QoS 1 subscription its messages on a subject of its own under $MQTT.sub, which
    # the user must be let read. That is safe for an MQTT-only user: NATS refuses MQTT topics
    # under $MQTT, so only the server's own deliveries reach it there.
    subscribe="$subscribe, \"\$MQTT.sub.>\""
    # MQTT only: its credentials open no plain NATS connection, with its wider subjects.
    line="    {user: \"$user\", password: \"$hash\", allowed_connection_types: [\"MQTT\"],"
    line="$line permissions: {publish: [$publish], subscribe: [$subscribe]}}"
    copy=$(mktemp "$users.XXXXXX")
    awk -v user="    {user: \"$user\"," -v line="$line" '
        index($0, user) == 1 { next }
        $0 == "  ]" && !done { print line; done = 1 }
        { print }' "$users" >"$copy"
    # Written back into the same file, which keeps its owner and mode.
    cat "$copy" >"$users"
    rm -f "$copy"
}
