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
# QV_BENCH_SHAPE names one of the shapes of the speed targets, setting the variables above:
#   dense      QV_BENCH_DENSE=1 QV_BENCH_ID_RATE=0.001 (about 35,000 findings in 300 MiB)
#   linked     the planted 300 MiB corpus linked ten times into one tree of 3 GB (hard links:
#              the same page cache, ten times the paths and the reading)
#   never      the planted corpus, with criteria none of its planted numbers ends in
#   small      100,000 files of 2 KiB (QV_BENCH_FILE_KB=2 QV_BENCH_TOTAL_MB=200)
# QV_BENCH_CPUS (a taskset list such as 0,1) pins both programs to those cores. Every run states
# the load average before and after the timing, and counts the page faults of one run of each
# program (perf stat) when perf is there.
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
SHAPE=${QV_BENCH_SHAPE:-}
case "$SHAPE" in
  "" | linked | never) ;;
  dense) QV_BENCH_DENSE=1; QV_BENCH_ID_RATE=${QV_BENCH_ID_RATE:-0.001} ;;
  small) QV_BENCH_FILE_KB=2; QV_BENCH_TOTAL_MB=200 ;;
  *) echo "compare_rg: unknown QV_BENCH_SHAPE '$SHAPE' (dense, linked, never, small)" >&2; exit 2 ;;
esac
PIN=()
if [ -n "${QV_BENCH_CPUS:-}" ]; then
  PIN=(taskset -c "$QV_BENCH_CPUS")
fi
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

# One criterion per type, in the types' order: for each kind the ending of a number planted in
# the corpus, or (shape "never") an ending that no planted number of any kind has.
mapfile -t CRITERIA < <(python3 - "$CORPUS/planted.tsv" "$SHAPE" <<'EOF'
import sys
first = {}
endings = set()
with open(sys.argv[1], encoding="utf-8") as f:
    next(f)
    for line in f:
        name, _, kind, _, last4 = line.rstrip("\n").split("\t")
        first.setdefault(kind, last4)
        endings.add(last4.upper())
kinds = ["social-security", "credit-card", "bank-account", "nz-nhi", "nz-ird", "uk-nin",
         "fr-insee", "de-tin", "es-dni", "it-fiscal", "au-tfn", "ca-sin"]
never = sys.argv[2] == "never"

def unused(ending):
    # An ending of the kind's own shape (a digit for a digit, a letter for a letter) that no
    # planted number of any kind ends in, counting up from the kind's planted one.
    import itertools
    pools = ["0123456789" if c.isdigit() else "ABCDEFGHIJKLMNOPQRSTUVWXYZ" if c.isalpha() else c
             for c in ending.upper()]
    for cand in itertools.product(*pools):
        cand = "".join(cand)
        if cand > ending.upper() and cand not in endings:
            return cand
    return ending

print("--criterion")
print("custom:quorvane never here" if never else "custom:budget summary")
for k in kinds:
    print("--criterion")
    e = first.get(k, "1234")
    print("%s:%s" % (k, unused(e) if never else e))
EOF
)

DATA=$(mktemp -d)
trap 'rm -rf "$DATA"' EXIT
"$CLI" search-forms "${CRITERIA[@]}" >"$DATA/forms.txt"

# The 3 GB shape: ten folders of hard links to the same 300 MiB.
if [ "$SHAPE" = linked ]; then
  LINKED=$WORK/linked-ten
  if [ ! -f "$LINKED/.complete" ]; then
    rm -rf "$LINKED"
    for i in 0 1 2 3 4 5 6 7 8 9; do
      mkdir -p "$LINKED/copy$i"
      ln "$CORPUS"/*.txt "$LINKED/copy$i/"
    done
    touch "$LINKED/.complete"
  fi
  CORPUS=$LINKED
fi

# Page cache.
find "$CORPUS" -name '*.txt' -exec cat {} + >/dev/null

FILES=$(find "$CORPUS" -name '*.txt' | wc -l)
BYTES=$(find "$CORPUS" -name '*.txt' -printf '%s\n' | awk '{s += $1} END {printf "%.0f", s}')
echo "corpus: $FILES files, $BYTES bytes in $CORPUS"
echo "criteria: ${CRITERIA[*]}"
echo "ripgrep forms: $(wc -l <"$DATA/forms.txt")"

# What each finds (not timed): the scan's findings, ripgrep's matching lines.
SUMMARY=$("$CLI" --data-dir "$DATA/qv" scan --json --no-progress --no-index "${CRITERIA[@]}" "$CORPUS" | tail -1)
RG_LINES=$(rg -F -i --no-ignore -g '*.txt' -f "$DATA/forms.txt" -c "$CORPUS" | awk -F: '{s += $NF} END {print s}')
echo "scan: $SUMMARY"
echo "ripgrep: $RG_LINES matching lines"

q() { printf '%q ' "$@"; }
SCAN_CMD="$(q "${PIN[@]}" "$CLI" --data-dir "$DATA/qv" scan --json --no-progress --no-index "${CRITERIA[@]}" "$CORPUS")"
SCAN1_CMD="$(q "${PIN[@]}" "$CLI" --data-dir "$DATA/qv" scan --json --no-progress --no-index --threads 1 "${CRITERIA[@]}" "$CORPUS")"
RG_CMD="$(q "${PIN[@]}" rg -F -i --no-ignore -g '*.txt' -f "$DATA/forms.txt" "$CORPUS")"
RG1_CMD="$(q "${PIN[@]}" rg -j1 -F -i --no-ignore -g '*.txt' -f "$DATA/forms.txt" "$CORPUS")"

echo "cores: ${QV_BENCH_CPUS:-all $(nproc)}; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
if command -v perf >/dev/null; then
  faults() { perf stat -x, -e page-faults "$@" 2>&1 >/dev/null | awk -F, '/page-faults/ {print $1}'; }
  MB=$(awk -v b="$BYTES" 'BEGIN {printf "%.1f", b / 1048576}')
  SF=$(faults "${PIN[@]}" "$CLI" --data-dir "$DATA/qv" scan --json --no-progress --no-index "${CRITERIA[@]}" "$CORPUS")
  RF=$(faults "${PIN[@]}" rg -F -i --no-ignore -g '*.txt' -f "$DATA/forms.txt" "$CORPUS")
  echo "page faults: scan $SF, ripgrep $RF ($MB MiB read)"
fi

# The build's benchmark program (QV_BUILD_BENCH=ON) reads in its own process: timed too, so that
# the scan's own cost shows apart from the reader processes' round trips.
IN_PROCESS=()
if [ -x "$BUILD/bin/quorvane-cli-in-process" ]; then
  cmake --build "$BUILD" -j2 --target quorvane-cli-in-process >/dev/null
  INP=$(realpath "$BUILD/bin/quorvane-cli-in-process")
  INP_CMD="$(q "${PIN[@]}" "$INP" --data-dir "$DATA/qv" scan --json --no-progress --no-index "${CRITERIA[@]}" "$CORPUS")"
  INP1_CMD="$(q "${PIN[@]}" "$INP" --data-dir "$DATA/qv" scan --json --no-progress --no-index --threads 1 "${CRITERIA[@]}" "$CORPUS")"
  IN_PROCESS=(-n in-process "$INP_CMD" -n in-process-t1 "$INP1_CMD")
  if command -v perf >/dev/null; then
    IF=$(faults "${PIN[@]}" "$INP" --data-dir "$DATA/qv" scan --json --no-progress --no-index "${CRITERIA[@]}" "$CORPUS")
    echo "page faults in one process: scan $IF"
  fi
fi

hyperfine --warmup 1 --runs "$RUNS" --style basic --export-json "$DATA/times.json" \
  -n quorvane-scan "$SCAN_CMD" -n quorvane-scan-t1 "$SCAN1_CMD" -n ripgrep "$RG_CMD" -n ripgrep-j1 "$RG1_CMD" \
  "${IN_PROCESS[@]}"

python3 - "$DATA/times.json" <<'EOF'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
scan, rg, rg1 = r["quorvane-scan"]["median"], r["ripgrep"]["median"], r["ripgrep-j1"]["median"]
scan1 = r["quorvane-scan-t1"]["median"]
print("median wall time: scan %.3f s, scan --threads 1 %.3f s, ripgrep %.3f s, ripgrep -j1 %.3f s" % (scan, scan1, rg, rg1))
print("ratio scan / ripgrep (all cores): %.2f" % (scan / rg))
print("ratio scan --threads 1 / ripgrep -j1: %.2f" % (scan1 / rg1))
if "in-process" in r:
    inp, inp1 = r["in-process"]["median"], r["in-process-t1"]["median"]
    print("in one process: scan %.3f s, --threads 1 %.3f s; ratio to ripgrep %.2f, to ripgrep -j1 %.2f"
          % (inp, inp1, inp / rg, inp1 / rg1))
EOF
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
