#!/usr/bin/env bash
# Times a whole ID scan against ripgrep searching the same literal forms over the same files.
#
#   bench/compare_rg.sh [BUILD_DIR]        (default: build-bench, a release build made if missing)
#
# QV_BENCH_ID_RATE (default 0.002) sets how often the corpus holds an ID number; with
# QV_BENCH_DENSE=1 every number of a kind ends alike, so the scan finds each one: QV_BENCH_DENSE=1
# QV_BENCH_ID_RATE=0.001 is the dense variant, about 80 findings a file. QV_BENCH_FILE_KB (default
# 1000) and QV_BENCH_TOTAL_MB (default 300) set the files' size and the total; each shape gets a
# corpus folder of its own. Every run times the scan on all cores and with --threads 1, ripgrep
# on all cores and with -j1.
#
# The corpus (about 300 MiB of text in files of 1000 KiB, below the scan's 1 MiB limit) is made
# once by bench/gen_corpus.py under ${QV_BENCH_DIR:-/tmp/quorvane-bench} and read into the page
# cache before timing. The scan gets one criterion of each of the 13 types (for the built-in
# types the last four characters of a number planted in the corpus, so that each finds
# something); ripgrep gets every form the scan searches for those criteria
# (quorvane-cli search-forms), as fixed strings without regard to case. Both write to
# /dev/null. Target: the scan takes at most 3 times ripgrep's wall time.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${1:-build-bench}
WORK=${QV_BENCH_DIR:-/tmp/quorvane-bench}
ID_RATE=${QV_BENCH_ID_RATE:-0.002}
FILE_KB=${QV_BENCH_FILE_KB:-1000}
TOTAL_MB=${QV_BENCH_TOTAL_MB:-300}
DENSE=${QV_BENCH_DENSE:-0}
GEN_DENSE=()
if [ "$DENSE" = 1 ]; then
  GEN_DENSE=(--same-ending)
fi
if [ "$ID_RATE" = 0.002 ] && [ "$FILE_KB" = 1000 ] && [ "$TOTAL_MB" = 300 ] && [ "$DENSE" = 0 ]; then
  CORPUS=$WORK/corpus
else
  CORPUS=$WORK/corpus-$TOTAL_MB-$FILE_KB-$ID_RATE-$DENSE
fi
RUNS=${QV_BENCH_RUNS:-5}

for tool in rg hyperfine python3; do
  command -v "$tool" >/dev/null || { echo "compare_rg: $tool is missing (bash scripts/install-deps.sh)" >&2; exit 2; }
done

if [ ! -x "$BUILD/bin/quorvane-cli" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" -j2 --target quorvane-cli >/dev/null
CLI=$(realpath "$BUILD/bin/quorvane-cli")

if [ ! -f "$CORPUS/planted.tsv" ]; then
  python3 bench/gen_corpus.py --out "$CORPUS" --total-mb "$TOTAL_MB" --file-kb "$FILE_KB" --seed 1 --id-rate "$ID_RATE" "${GEN_DENSE[@]}"
fi

# One criterion per type, in the types' order.
mapfile -t CRITERIA < <(python3 - "$CORPUS/planted.tsv" <<'EOF'
import sys
first = {}
with open(sys.argv[1], encoding="utf-8") as f:
    next(f)
    for line in f:
        name, _, kind, _, last4 = line.rstrip("\n").split("\t")
        first.setdefault(kind, last4)
kinds = ["social-security", "credit-card", "bank-account", "nz-nhi", "nz-ird", "uk-nin",
         "fr-insee", "de-tin", "es-dni", "it-fiscal", "au-tfn", "ca-sin"]
print("--criterion")
print("custom:budget summary")
for k in kinds:
    print("--criterion")
    print("%s:%s" % (k, first.get(k, "1234")))
EOF
)

DATA=$(mktemp -d)
trap 'rm -rf "$DATA"' EXIT
"$CLI" search-forms "${CRITERIA[@]}" >"$DATA/forms.txt"

# Page cache.
find "$CORPUS" -name '*.txt' -exec cat {} + >/dev/null

FILES=$(find "$CORPUS" -name '*.txt' | wc -l)
BYTES=$(find "$CORPUS" -name '*.txt' -printf '%s\n' | awk '{s += $1} END {print s}')
echo "corpus: $FILES files, $BYTES bytes in $CORPUS"
echo "criteria: ${CRITERIA[*]}"
echo "ripgrep forms: $(wc -l <"$DATA/forms.txt")"

# What each finds (not timed): the scan's findings, ripgrep's matching lines.
SUMMARY=$("$CLI" --data-dir "$DATA/qv" scan --json --no-progress "${CRITERIA[@]}" "$CORPUS" | tail -1)
RG_LINES=$(rg -F -i --no-ignore -g '*.txt' -f "$DATA/forms.txt" -c "$CORPUS" | awk -F: '{s += $NF} END {print s}')
echo "scan: $SUMMARY"
echo "ripgrep: $RG_LINES matching lines"

q() { printf '%q ' "$@"; }
SCAN_CMD="$(q "$CLI" --data-dir "$DATA/qv" scan --json --no-progress "${CRITERIA[@]}" "$CORPUS")"
SCAN1_CMD="$(q "$CLI" --data-dir "$DATA/qv" scan --json --no-progress --threads 1 "${CRITERIA[@]}" "$CORPUS")"
RG_CMD="$(q rg -F -i --no-ignore -g '*.txt' -f "$DATA/forms.txt" "$CORPUS")"
RG1_CMD="$(q rg -j1 -F -i --no-ignore -g '*.txt' -f "$DATA/forms.txt" "$CORPUS")"

hyperfine --warmup 1 --runs "$RUNS" --style basic --export-json "$DATA/times.json" \
  -n quorvane-scan "$SCAN_CMD" -n quorvane-scan-t1 "$SCAN1_CMD" -n ripgrep "$RG_CMD" -n ripgrep-j1 "$RG1_CMD"

python3 - "$DATA/times.json" <<'EOF'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
scan, rg, rg1 = r["quorvane-scan"]["median"], r["ripgrep"]["median"], r["ripgrep-j1"]["median"]
scan1 = r["quorvane-scan-t1"]["median"]
print("median wall time: scan %.3f s, scan --threads 1 %.3f s, ripgrep %.3f s, ripgrep -j1 %.3f s" % (scan, scan1, rg, rg1))
print("ratio scan / ripgrep (all cores): %.2f" % (scan / rg))
print("ratio scan --threads 1 / ripgrep -j1: %.2f" % (scan1 / rg1))
EOF
