#!/usr/bin/env bash
# Scans each hostile input (bench/hostile_inputs.py) at scale 1, 10 and 100 with the release
# command line, one file at a time, and prints wall time, peak resident memory and the outcome.
#   bash bench/hostile.sh [BUILD_DIR] [TIME_LIMIT_S] [SCALES...]
# QV_CASES="a.pdf b.7z" limits it to those cases (names as bench/hostile_inputs.py writes them).
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
limit=${2:-300}
shift 2 2>/dev/null || shift $#
scales=${*:-1 10 100}
cli=$build/bin/quorvane-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# With QV_CANCEL_AFTER=SECONDS each scan gets one SIGINT (the first Ctrl-C) that many seconds after
# it started, and the last column says how long it then took to end ("ended before" when it was
# done by then); the time limit then only stops what does not end.
cancel_after=${QV_CANCEL_AFTER:-}
printf '%-20s %6s %10s %9s %10s  %s\n' case scale bytes seconds peak_MB outcome
for s in $scales; do
    python3 "$here/bench/hostile_inputs.py" --out "$work/x$s" --scale "$s" ${QV_CASES:+$(printf -- '--case %s ' $QV_CASES)}
    for f in "$work/x$s"/*; do
        data=$work/data
        rm -rf "$data"
        after=""
        if [ -n "$cancel_after" ]; then
            /usr/bin/time -f '%e %M' -o "$work/time" timeout "$limit" "$cli" scan --data-dir "$data" --json \
                --no-progress --threads 1 --criterion credit-card:1111 "$f" >"$work/out.json" 2>/dev/null &
            pid=$!
            sleep "$cancel_after"
            # The scan itself, not the time and timeout processes around it.
            scan=$(pgrep -n -P "$(pgrep -n -P "$pid" timeout || echo 0)" quorvane-cli || true)
            if [ -n "$scan" ] && kill -INT "$scan" 2>/dev/null; then
                t0=$(date +%s.%N)
                wait "$pid"
                after=$(echo "$(date +%s.%N) - $t0" | bc | sed 's/^\./0./')
                after=" ended ${after}s after SIGINT"
            else
                wait "$pid"
                after=" ended before"
            fi
            out=$(tail -1 "$work/time")
        else
            out=$( { /usr/bin/time -f '%e %M' timeout "$limit" "$cli" scan --data-dir "$data" --json --no-progress \
                --threads 1 --criterion credit-card:1111 "$f" >"$work/out.json"; } 2>&1 | tail -1)
        fi
        read -r secs kb <<<"$out"
        found=$(grep -c '"event":"found"' "$work/out.json")
        failed=$(grep -o '"event":"failed".*' "$work/out.json" | head -1 | cut -c1-100)
        outcome="found=$found${failed:+ $failed}$after"
        [ "$secs" = "" ] && outcome="killed after ${limit}s"
        printf '%-20s %6s %10s %9s %10s  %s\n' "$(basename "$f")" "$s" "$(stat -c %s "$f")" "$secs" \
            "$(( ${kb:-0} / 1024 ))" "$outcome"
    done
done
