#!/usr/bin/env bash
# Times one ID scan through the desktop program against the same scan by quorvane-cli, over a
# generated Documents folder, so the cost of showing a scan live (a report per file handed to
# the window, the progress bar, the rows) can be seen.
#
#   bench/gui_scan.sh [FILES] [FILE_KB] [RUNS]   (default 3000 files of 8 KB, 5 runs each; medians)
#
# Needs the release build in build/ (bash scripts/run.sh --version makes it; QV_BIN names another
# folder of binaries) and the packages of
# scripts/screenshots.sh. Both runs walk the same fixed folders of a throw-away home folder.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
FILES=${1:-3000}
KB=${2:-8}
RUNS=${3:-5}
BIN=${QV_BIN:-$ROOT/build/bin}
WORK=$(mktemp -d)
XVFB_PID=""; APP_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/home/.local/share
export QUORVANE_DATA_DIR=$WORK/data XDG_RUNTIME_DIR=$WORK/run
mkdir -p "$HOME/Documents" "$XDG_CONFIG_HOME" "$QUORVANE_DATA_DIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
python3 bench/gen_corpus.py --out "$HOME/Documents" --total-mb $((FILES * KB / 1024)) --file-kb "$KB" --same-ending >/dev/null
# The criteria: the last four of the first card and social security number the corpus holds,
# so that both runs find something and the window shows rows.
last4() { awk -F'\t' -v k="$1" '$3 == k {print $5; exit}' "$HOME/Documents/planted.tsv"; }
CARD=$(last4 credit-card); SSN=$(last4 social-security)
rm -f "$HOME/Documents/planted.tsv"
"$BIN/quorvane-cli" criteria add credit-card "${CARD:-4821}" >/dev/null
"$BIN/quorvane-cli" criteria add social-security "${SSN:-6789}" >/dev/null
count=$(find "$HOME/Documents" -type f | wc -l)

now() { date +%s.%N; }
median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

Xvfb :96 -screen 0 1024x700x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=:96 QT_QPA_PLATFORM=xcb
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
source "$ROOT/scripts/screenshots-layout.sh"
REG=$XDG_CONFIG_HOME/Quorvane/registry.reg
# The two take turns, so that a change in the machine's load meets both alike.
cli_times=()
gui_times=()
for _ in $(seq "$RUNS"); do
  t0=$(now)
  "$BIN/quorvane-cli" scan --json --no-progress >"$WORK/cli.json" || true
  t1=$(now)
  cli_times+=("$(echo "$t1 - $t0" | bc)")
  # The count of the last scan's findings is written when the scan ends: its appearance in
  # the settings file marks the end of this run's scan.
  [ -f "$REG" ] && sed -i '/IDScanFound/d' "$REG"
  "$BIN/quorvane" 2>/dev/null &
  APP_PID=$!
  WIN=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quorvane$' | head -1)
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  xdotool mousemove $((X + HOME_IDSCAN_X)) $((Y + HOME_IDSCAN_Y)) click 1
  sleep 1
  xdotool mousemove $((X + PAGE_SCAN_X)) $((Y + PAGE_SCAN_Y))
  # Clicked and waited for from one process: a shell loop that starts grep and sleep every
  # few milliseconds takes a good part of a core from the scan it times.
  gui_times+=("$(python3 - "$REG" <<'EOF'
import subprocess, sys, time
reg = sys.argv[1]
t0 = time.monotonic()
subprocess.run(["xdotool", "click", "1"], check=True)
while True:
    try:
        with open(reg, "rb") as f:
            if b"IDScanFound" in f.read():
                break
    except FileNotFoundError:
        pass
    time.sleep(0.005)
print("%.6f" % (time.monotonic() - t0))
EOF
)")
  kill "$APP_PID" 2>/dev/null || true
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=""
done

cli=$(printf '%s\n' "${cli_times[@]}" | median)
gui=$(printf '%s\n' "${gui_times[@]}" | median)
printf 'files in Documents: %s of %s KB (%s finding lines)\n' "$count" "$KB" "$(grep -c '"found"' "$WORK/cli.json" || true)"
printf 'quorvane-cli scan:  median %.3f s of %s runs (%s)\n' "$cli" "$RUNS" "${cli_times[*]}"
printf 'quorvane (window):  median %.3f s of %s runs (%s)\n' "$gui" "$RUNS" "${gui_times[*]}"
printf 'window / command line: %.2f\n' "$(echo "$gui / $cli" | bc -l)"
