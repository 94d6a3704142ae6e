#!/usr/bin/env bash
# Drives the bash completion of quorvane-cli as bash would (COMP_WORDS, COMP_CWORD and the
# function that 'complete -p' names) over a table of command lines, and checks that every
# command and option that 'quorvane-cli --help' names is offered by it, and by the zsh
# completion when one is given.
#   bash_completion_test.sh COMPLETION_FILE QUORVANE_CLI [ZSH_COMPLETION_FILE]
set -uo pipefail
completion=$(realpath "$1")
cli=$(realpath "$2")
zsh_completion=""
[[ $# -ge 3 ]] && zsh_completion=$(realpath "$3")

# shellcheck source=/dev/null
source "$completion" || { echo "FAIL: cannot source $completion"; exit 1; }
spec=$(complete -p quorvane-cli 2>/dev/null) || { echo "FAIL: no completion registered for quorvane-cli"; exit 1; }
func=${spec#*-F }
func=${func%% *}

# A folder with a few names to complete, spaces included.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/my docs" "$work/mail"
: >"$work/my docs/statement one.txt"
: >"$work/mail/inbox.eml"
: >"$work/pass.txt"
: >"$work/a:b.txt"
cd "$work" || exit 1

# Bash splits words at COMP_WORDBREAKS (":" and "=" among them), so the table gives the words
# as bash hands them over: one word a line after splitting on "|"; the last is the one completed.
complete_words() {
    IFS='|' read -r -a COMP_WORDS <<<"$1"
    [[ $1 == *'|' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMPREPLY=()
    "$func" quorvane-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local sorted
    sorted=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
    echo "${sorted% }"
}

failed=0
passed=0
check() {
    local words=$1 expected=$2 got
    got=$(complete_words "$words")
    if [[ $got == "$expected" ]]; then
        ((passed++))
    else
        echo "FAIL: [$words] expected [$expected] got [$got]"
        ((failed++))
    fi
}

all_types="au-tfn bank-account ca-sin credit-card custom de-tin es-dni fr-insee it-fiscal nz-ird nz-nhi social-security uk-nin"
# words (split on |)                         expected completions, sorted
check 'quorvane-cli|'                         "criteria extract ignore index notes passwords scan schedule shred vault"
check 'quorvane-cli|s'                        "scan schedule shred"
check 'quorvane-cli|--'                       "--data-dir --help --version"
check 'quorvane-cli|--data-dir|mail|'         "criteria extract ignore index notes passwords scan schedule shred vault"
check 'quorvane-cli|--data-dir|m'             "mail my docs"
check 'quorvane-cli|--data-dir|=|m'           "mail my docs"
check 'quorvane-cli|--data-dir|mail|sc'       "scan schedule"
check 'quorvane-cli|scan|--'                  "--criterion --data-dir --full --help --json --max-file-size --no-index --no-ocr --no-progress --passing --scheduled --threads --time-limit"
check 'quorvane-cli|scan|--criterion|cr'      "credit-card:"
check 'quorvane-cli|scan|--criterion|=|n'     "nz-ird: nz-nhi:"
check 'quorvane-cli|scan|--criterion|'        "$(for t in $all_types; do printf '%s: ' "$t"; done | sed 's/ $//')"
check 'quorvane-cli|scan|--criterion|uk-nin|:|' ""
check 'quorvane-cli|scan|--criterion|uk-nin|:|12' ""
check 'quorvane-cli|scan|--criterion|uk-nin|:|12|m' "mail my docs"
check 'quorvane-cli|scan|a|:|'                "b.txt"  # bash puts it after "a:"
check 'quorvane-cli|--data-dir|=|mail|scan|my' "my docs"
check 'quorvane-cli|scan|--threads|'          ""
check 'quorvane-cli|scan|--max-file-size|'    ""
check 'quorvane-cli|scan|--max-file-size|9|my' "my docs"
check 'quorvane-cli|scan|--time-limit|'       ""
check 'quorvane-cli|scan|--time-limit|5|my'   "my docs"
check 'quorvane-cli|scan|--json|my'           "my docs"
check 'quorvane-cli|scan|my docs/st'          "my docs/statement one.txt"
check 'quorvane-cli|criteria|'                "add disable enable list remove"
check 'quorvane-cli|criteria|add|'            "$all_types"
check 'quorvane-cli|criteria|add|es'          "es-dni"
check 'quorvane-cli|criteria|add|es-dni|'     ""
check 'quorvane-cli|criteria|remove|'         ""
check 'quorvane-cli|extract|ma'               "mail"
check 'quorvane-cli|extract|mail/inbox.eml|'  ""
check 'quorvane-cli|shred|pa'                 "pass.txt"
check 'quorvane-cli|ignore|'                  "list remove"
check 'quorvane-cli|index|'                   "clear status"
check 'quorvane-cli|index|st'                 "status"
check 'quorvane-cli|schedule|'                "daily off status weekly"
check 'quorvane-cli|vault|'                   "add decrypt encrypt list remove shred"
check 'quorvane-cli|vault|remove|1|--'        "--data-dir --decrypt --help --password-file"
check 'quorvane-cli|vault|list|--'            "--data-dir --help --json --password-file"
check 'quorvane-cli|vault|add|pa'             "pass.txt"
check 'quorvane-cli|vault|--password-file|pa' "pass.txt"
check 'quorvane-cli|vault|--password-file|pass.txt|'  "add decrypt encrypt list remove shred"
check 'quorvane-cli|passwords|'               "add edit generate list remove show"
check 'quorvane-cli|passwords|add|Bank|--'    "--data-dir --generate --help --note --password-file --url --user"
check 'quorvane-cli|passwords|edit|2|--'      "--data-dir --generate --help --note --password --password-file --title --url --user"
check 'quorvane-cli|passwords|edit|2|--user|' ""
check 'quorvane-cli|passwords|show|1|--j'     "--json"
check 'quorvane-cli|notes|'                   "add edit list remove show"
check 'quorvane-cli|notes|edit|1|--'          "--data-dir --help --password-file --text --title"
check 'quorvane-cli|bogus|'                   ""

# Every command and option of the help text is offered by the completion.
help=$("$cli" --help) || { echo "FAIL: $cli --help"; exit 1; }
offered=$(grep -v '^ *#' "$completion")
for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    if grep -q -- "$option\\b" <<<"$offered"; then
        ((passed++))
    else
        echo "FAIL: the help names $option, the completion never offers it"
        ((failed++))
    fi
done
for command in $(sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p' <<<"$help" | sort -u); do
    if [[ " $(complete_words 'quorvane-cli|') " == *" $command "* ]]; then
        ((passed++))
    else
        echo "FAIL: the help names the command $command, the completion does not offer it"
        ((failed++))
    fi
done

if [[ -n $zsh_completion ]]; then
    zsh_offered=$(grep -v '^ *#' "$zsh_completion")
    for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
        if grep -q -- "$option[=[}]" <<<"$zsh_offered"; then
            ((passed++))
        else
            echo "FAIL: the help names $option, the zsh completion never offers it"
            ((failed++))
        fi
    done
    for command in $(sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p' <<<"$help" | sort -u); do
        if grep -q -- "'$command:" <<<"$zsh_offered"; then
            ((passed++))
        else
            echo "FAIL: the help names the command $command, the zsh completion does not offer it"
            ((failed++))
        fi
    done
fi

echo "$passed passed, $failed failed"
((failed == 0))
