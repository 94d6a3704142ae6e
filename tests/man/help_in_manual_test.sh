#!/usr/bin/env bash
# Checks that a manual page names every option, switch and command that the program's --help
# prints, so that the two cannot drift apart.
#   help_in_manual_test.sh PROGRAM MANUAL_PAGE
set -uo pipefail
program=$1
page=$2

help=$("$program" --help) || { echo "FAIL: $program --help"; exit 1; }
# The page as text: roff's escaped minus signs as plain ones, font changes removed.
text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$page")

passed=0
failed=0
expect() {
    local what=$1 pattern=$2
    if grep -Eq -- "$pattern" <<<"$text"; then
        ((passed++))
    else
        echo "FAIL: --help names $what, the manual page does not"
        ((failed++))
    fi
}
for option in $(grep -Eo -- '(^|[^a-z-])--[a-z][a-z-]*' <<<"$help" | grep -Eo -- '--[a-z][a-z-]*' | sort -u); do
    expect "$option" "(^|[^a-z-])$option([^a-z-]|$)"
done
for switch in $(grep -Eo '(^| )/[A-Z]+' <<<"$help" | tr -d ' ' | sort -u); do
    expect "$switch" "$switch"
done
# Commands: the first word of the lines that list them ("  scan [--criterion ...", "  vault list").
for command in $(sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p' <<<"$help" | sort -u); do
    expect "the command $command" "^\.[A-Z]+ \"?$command( |\"|$)"
done
echo "$passed passed, $failed failed"
((failed == 0))
