# bash completion for orbeck-cli: commands, their options, and the names of the stored computers.

# The stored names that begin with what was typed. Names may hold spaces and characters that the
# shell would split or expand, so none is handed to compgen -W (which expands its words): each is
# compared as plain text and quoted as one word, unless the word was opened with a quote already.
_orbeck_cli_names()
{
    local typed=$cur quote=""
    case $typed in
    \"* | \'*)
        quote=${typed:0:1}
        typed=${typed:1}
        ;;
    *)
        # Backslash escapes as the shell reads them, without evaluating anything.
        local plain="" i
        for ((i = 0; i < ${#typed}; i++)); do
            if [[ ${typed:i:1} == \\ ]]; then
                ((i++))
            fi
            plain+=${typed:i:1}
        done
        typed=$plain
        ;;
    esac
    COMPREPLY=()
    local name
    while IFS= read -r name; do
        [[ $name == "$typed"* ]] || continue
        if [[ -n $quote ]]; then
            COMPREPLY+=("$name")
        else
            COMPREPLY+=("$(printf %q "$name")")
        fi
    done < <(orbeck-cli list --names 2>/dev/null)
}

_orbeck_cli()
{
    local cur prev words cword
    _init_completion || return

    local commands="list wake add edit remove import export default scan status config"
    if ((cword == 1)); then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi

    local command=${words[1]} options="--help"
    case $command in
    list) options+=" --json --names" ;;
    wake) options+=" --json --port --to --from --repeat --ipv6 --wait" ;;
    scan) options+=" --json" ;;
    status) options+=" --json" ;;
    config) options+=" --json" ;;
    add) options+=" --json --to --port --password" ;;
    remove | import | default) options+=" --json" ;;
    edit) options+=" --json --name --mac --sn --to --port --password" ;;
    export) options+=" --json --force" ;;
    *) return ;;
    esac

    case $prev in
    --port | --repeat | --to | --name | --mac | --sn | --password)
        return
        ;;
    --from)
        COMPREPLY=($(compgen -W "$(ls /sys/class/net 2>/dev/null)" -- "$cur"))
        return
        ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    case $command in
    wake | edit | remove | default | status) _orbeck_cli_names ;;
    import | export) _filedir xml ;;
    config)
        # config get|set KEY [VALUE]: the action, then the key; the value is the user's.
        if ((cword == 2)); then
            COMPREPLY=($(compgen -W "get set" -- "$cur"))
        elif ((cword == 3)); then
            COMPREPLY=($(compgen -W "ServiceHost WakePort WakeIPv6" -- "$cur"))
        fi
        ;;
    esac
}
complete -F _orbeck_cli orbeck-cli
