#!/usr/bin/env bash
# The share of random numbers that the scan marks "fail", per ID kind: for each kind a log of
# COUNT random numbers in the kind's layouts that have a published rule, each ending in the
# criterion (bench/gen_check_log.cpp), scanned by quorvane-cli --json; the found events are
# counted by their "check" field. Prints a Markdown table.
#
#   bash bench/check_figures.sh [COUNT]     (default 1000000; needs a Release build in build/
#                                            configured with -DQV_BUILD_BENCH=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
COUNT=${1:-1000000}
BIN=${QV_BENCH_BIN:-$PWD/build/bin}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export QUORVANE_DATA_DIR=$WORK/data XDG_CONFIG_HOME=$WORK/config QT_QPA_PLATFORM=offscreen

echo "| Kind | Criterion | Numbers written | Found | Pass | Fail | None | Marked \"fail\" |"
echo "|---|---|---:|---:|---:|---:|---:|---:|"
while read -r kind criterion; do
  dir=$WORK/$kind
  "$BIN/gen_check_log" "$kind" "$criterion" "$dir" "$COUNT" >/dev/null
  "$BIN/quorvane-cli" scan --json --no-progress --no-index --criterion "$kind:$criterion" "$dir" >"$WORK/out.json" || true
  python3 - "$kind" "$criterion" "$COUNT" "$WORK/out.json" <<'PY'
import json, sys
kind, criterion, count, path = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
n = {"pass": 0, "fail": 0, "none": 0}
for line in open(path, encoding="utf-8"):
    e = json.loads(line)
    if e["event"] == "found":
        n[e["check"]] += 1
found = sum(n.values())
share = 100.0 * n["fail"] / found if found else 0.0
print(f"| {kind} | {criterion} | {count} | {found} | {n['pass']} | {n['fail']} | {n['none']} | {share:.2f}% |")
PY
  rm -rf "$dir"
done <<'KINDS'
social-security 6789
credit-card 4821
bank-account 4821
nz-nhi 4821
nz-ird 4821
uk-nin 456C
fr-insee 8436
de-tin 7319
es-dni 678Z
it-fiscal 205Z
au-tfn 4821
ca-sin 4821
KINDS
