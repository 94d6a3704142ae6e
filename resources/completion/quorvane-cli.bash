# bash completion for quorvane-cli                                    -*- shell-script -*-
# Completes the commands, their sub-commands and options, the ID types of --criterion and
# 'criteria add', and file names where a command takes a file or a folder.

_quorvane_cli()
{
    # Bash splits words at ":" and "=" (COMP_WORDBREAKS): join the pieces around ":" again, so
    # that "credit-card:1234" is one word; "--data-dir=DIR" stays "--data-dir", "=", "DIR".
    local words=() i word joined=0
    for ((i = 0; i <= COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if ((${#words[@]} > 0)) && [[ $word == ":" || ($joined -eq 1 && $word != "=") ]]; then
            words[${#words[@]} - 1]+=$word
            [[ $word == ":" ]] && joined=1 || joined=0
        else
            words+=("$word")
            joined=0
        fi
    done
    local cword=$((${#words[@]} - 1))
    local cur=${words[cword]}
    local prev=""
    ((cword > 0)) && prev=${words[cword - 1]}
    COMPREPLY=()

    local types="custom social-security credit-card bank-account nz-nhi nz-ird uk-nin fr-insee de-tin es-dni it-fiscal au-tfn ca-sin"
    local commands="scan criteria extract ignore index schedule shred vault passwords notes"
    local global="--data-dir --help --version"

    # "--data-dir=DIR" and "--data-dir DIR" alike.
    local option=$prev
    if [[ $prev == "=" ]] && ((cword > 1)); then
        option=${words[cword - 2]}
    elif [[ $cur == "=" ]]; then
        option=$prev
        cur=""
    fi

    # The command, its sub-command and how many arguments follow them, past the options and
    # their values.
    local cmd="" sub="" nargs=0
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        case $word in
        --data-dir | --password-file | --criterion | --threads | --max-file-size | --time-limit | --user | --url | --title)
            if [[ ${words[i + 1]} == "=" ]]; then
                ((i += 2))
            else
                ((i++))
            fi
            continue
            ;;
        -*) continue ;;
        esac
        if [[ -z $cmd ]]; then
            cmd=$word
        elif [[ -z $sub && $cmd != scan && $cmd != extract && $cmd != shred ]]; then
            sub=$word
        else
            ((nargs++))
        fi
    done

    # The value of an option.
    case $option in
    --data-dir)
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        compopt -o filenames 2>/dev/null
        return
        ;;
    --password-file)
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        compopt -o filenames 2>/dev/null
        return
        ;;
    --criterion)
        if [[ $cur != *:* ]]; then
            local t candidates=()
            for t in $types; do candidates+=("$t:"); done
            COMPREPLY=($(compgen -W "${candidates[*]}" -- "$cur"))
            compopt -o nospace 2>/dev/null
        fi
        return
        ;;
    --threads | --max-file-size | --time-limit | --user | --url | --title)
        return
        ;;
    esac

    if [[ -z $cmd ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$global" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi

    local options="" subs="" files=0
    case $cmd in
    scan)
        options="--criterion --full --json --max-file-size --no-index --no-ocr --no-progress --passing --scheduled --threads --time-limit"
        files=1
        ;;
    extract | shred)
        ((nargs == 0)) && files=1
        ;;
    criteria)
        subs="list add remove enable disable"
        if [[ $sub == add && $nargs -eq 0 && $cur != -* ]]; then
            COMPREPLY=($(compgen -W "$types" -- "$cur"))
            return
        fi
        ;;
    ignore)
        subs="list remove"
        ;;
    index)
        subs="status clear"
        ;;
    schedule)
        subs="daily weekly off status"
        ;;
    vault)
        subs="list add encrypt decrypt remove shred"
        options="--password-file"
        case $sub in
        list) options+=" --json" ;;
        remove) options+=" --decrypt" ;;
        add) ((nargs == 0)) && files=1 ;;
        esac
        ;;
    passwords)
        subs="list show add edit remove generate"
        options="--password-file"
        case $sub in
        list | show) options+=" --json" ;;
        add) options+=" --user --url --generate --note" ;;
        edit) options+=" --title --user --url --password --generate --note" ;;
        esac
        ;;
    notes)
        subs="list show add edit remove"
        options="--password-file"
        case $sub in
        list | show) options+=" --json" ;;
        edit) options+=" --title --text" ;;
        esac
        ;;
    *)
        return
        ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options --data-dir --help" -- "$cur"))
    elif [[ -n $subs && -z $sub ]]; then
        COMPREPLY=($(compgen -W "$subs" -- "$cur"))
    elif ((files)); then
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        compopt -o filenames 2>/dev/null
        # Bash replaces only the piece after the last ":" of a name.
        if [[ $cur == *:* ]]; then
            local before=${cur%"${cur##*:}"}
            COMPREPLY=("${COMPREPLY[@]#"$before"}")
        fi
    fi
}

complete -F _quorvane_cli quorvane-cli
