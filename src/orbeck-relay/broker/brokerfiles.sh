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
