#!/usr/bin/env bash
# Runs the shipped bash completion for orbeck-cli, with bash-completion's own library, against a
# list of its own, and checks what it offers. Usage: check-bash-completion.sh ORBECK-CLI FILE
set -u
cli=$1
completion=$2
library=/usr/share/bash-completion/bash_completion
[ -r "$library" ] || { echo "bash-completion is not installed ($library)"; exit 1; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home LANG=C.UTF-8 LC_ALL=C.UTF-8
export PATH="$(dirname "$cli"):$PATH"
for name in "书房 电脑" 'a$HOME' "it's" PC-1; do
    orbeck-cli add "$name" 00:11:22:33:44:55 >/dev/null || { echo "cannot add $name"; exit 1; }
done

# shellcheck source=/dev/null
source "$library"
# shellcheck source=/dev/null
source "$completion"

failures=0
# expect WORD... -- EXPECTED...: completes the last word of the line WORD... at its end.
expect()
{
    local words=() wanted=()
    while [ "$1" != -- ]; do
        words+=("$1")
        shift
    done
    shift
    wanted=("$@")
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMP_LINE="${words[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _orbeck_cli
    local got
    got=$(printf '[%s]' "${COMPREPLY[@]}")
    local want
    want=$(printf '[%s]' "${wanted[@]}")
    if [ "$got" != "$want" ]; then
        echo "FAIL: ${words[*]}: got $got, expected $want"
        failures=$((failures + 1))
    else
        echo "ok: ${words[*]} -> $got"
    fi
}

expect orbeck-cli wa -- wake
# A name with a space is one word: escaped when the word is bare ...
expect orbeck-cli wake 书 -- '书房\ 电脑'
expect orbeck-cli wake '书房\ 电' -- '书房\ 电脑'
expect orbeck-cli remove 书 -- '书房\ 电脑'
# ... and as it is inside a quote the user opened.
expect orbeck-cli wake '"书房 ' -- '书房 电脑'
expect orbeck-cli edit "'书" -- '书房 电脑'
# Nothing in a name or in what was typed is expanded.
expect orbeck-cli wake a -- 'a\$HOME'
expect orbeck-cli wake it -- "it\\'s"
expect orbeck-cli wake '$(touch' -- 
expect orbeck-cli default P -- PC-1
expect orbeck-cli status '' -- '书房\ 电脑' 'a\$HOME' "it\\'s" PC-1
expect orbeck-cli wake --j -- --json
# The delivery options, on the two commands that store them; their values are the user's.
expect orbeck-cli add --pa -- --password
expect orbeck-cli edit --t -- --to
expect orbeck-cli edit --password '' --
# The IPv6 road is wake's alone.
expect orbeck-cli wake --ip -- --ipv6
expect orbeck-cli edit --ip --
# config: the action, then the key.
expect orbeck-cli config s -- set
expect orbeck-cli config set Wake -- WakePort WakeIPv6
expect orbeck-cli config get WakeI -- WakeIPv6
# Every command takes --json.
for command in list wake add edit remove import export default scan status config; do
    expect orbeck-cli "$command" --j -- --json
done

[ $failures -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "all passed"
