#!/usr/bin/env bash
# Scans each hostile input (bench/hostile_inputs.py) at scale 1, 10 and 100 with the release
# command line, one file at a time, and prints wall time, peak resident memory and the outcome.
#   bash bench/hostile.sh [BUILD_DIR] [TIME_LIMIT_S] [SCALES...]
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
limit=${2:-300}
shift 2 2>/dev/null || shift $#
scales=${*:-1 10 100}
cli=$build/bin/quorvane-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-20s %6s %10s %9s %10s  %s\n' case scale bytes seconds peak_MB outcome
for s in $scales; do
    python3 "$here/bench/hostile_inputs.py" --out "$work/x$s" --scale "$s"
    for f in "$work/x$s"/*; do
        data=$work/data
        rm -rf "$data"
        out=$( { /usr/bin/time -f '%e %M' timeout "$limit" "$cli" scan --data-dir "$data" --json --no-progress \
            --threads 1 --criterion credit-card:1111 "$f" >"$work/out.json"; } 2>&1 | tail -1)
        read -r secs kb <<<"$out"
        found=$(grep -c '"event":"found"' "$work/out.json")
        failed=$(grep -o '"event":"failed".*' "$work/out.json" | head -1 | cut -c1-80)
        outcome="found=$found${failed:+ $failed}"
        [ "$secs" = "" ] && outcome="killed after ${limit}s"
        printf '%-20s %6s %10s %9s %10s  %s\n' "$(basename "$f")" "$s" "$(stat -c %s "$f")" "$secs" \
            "$(( ${kb:-0} / 1024 ))" "$outcome"
    done
done
