#!/usr/bin/env bash
# Takes the README's screenshot of the results page's Check column under a virtual X display
# (Xvfb): a throw-away profile with a NINO and an IBAN that pass, a NINO and a card number that
# fail and a 2026 NHI without a check, a scan through the window, and the tool tip of the failing
# card row.
#
#   bash scripts/screenshot-check.sh [OUTDIR]   (default docs/screenshots; QV_SCREENSHOT_BUILD=DIR
#                                                takes the programs of an existing build folder)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=${1:-docs/screenshots}
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)

bash scripts/install-deps.sh
BUILD=${QV_SCREENSHOT_BUILD:-build}
if [ "$BUILD" = build ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" --target quorvane quorvane-cli >/dev/null
BIN=$ROOT/$BUILD/bin

WORK=$(mktemp -d)
XVFB_PID=""
APP_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# A private runtime folder: the program's single-instance socket lives there, so a copy already
# running on the machine does not take this one's place.
mkdir -m 700 -p "$WORK/run"
export XDG_RUNTIME_DIR=$WORK/run
export HOME=$WORK/home
export XDG_CONFIG_HOME=$WORK/config
export XDG_DATA_HOME=$WORK/home/.local/share
export QUORVANE_DATA_DIR=$WORK/data
unset XDG_DOCUMENTS_DIR
DOCS=$HOME/Documents
mkdir -p "$DOCS/Bank" "$DOCS/Logs" "$XDG_CONFIG_HOME" "$QUORVANE_DATA_DIR"
printf 'NI number AB 12 34 56 C\r\n' >"$DOCS/Bank/payslip.txt"
printf 'IBAN GB18 WEST 1234 5612 3455 01\r\n' >"$DOCS/Bank/iban.txt"
printf 'ref QQ 12 34 56 C\r\norder 3056 930009 4242\r\n' >"$DOCS/Logs/orders.log"
printf 'NHI ZSC21TN\r\n' >"$DOCS/Bank/health.txt"
"$BIN/quorvane-cli" criteria add uk-nin 456C "NINO" >/dev/null
"$BIN/quorvane-cli" criteria add bank-account 5501 "Bank" >/dev/null
"$BIN/quorvane-cli" criteria add credit-card 4242 "Card" >/dev/null
"$BIN/quorvane-cli" criteria add nz-nhi 21TN "NHI" >/dev/null

DISPLAY_NUMBER=${QV_SCREENSHOT_DISPLAY:-96}
Xvfb ":$DISPLAY_NUMBER" -screen 0 1024x700x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=":$DISPLAY_NUMBER"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
export QT_QPA_PLATFORM=xcb

"$BIN/quorvane" &
APP_PID=$!
WIN=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quorvane$' | head -1)
sleep 1
eval "$(xdotool getwindowgeometry --shell "$WIN")"
source "$ROOT/scripts/screenshots-layout.sh"
click() {
  xdotool mousemove $((X + $1)) $((Y + $2)) click 1
  sleep 0.7
}

click $HOME_IDSCAN_X $HOME_IDSCAN_Y
click $PAGE_SCAN_X $PAGE_SCAN_Y
for _ in $(seq 60); do
  grep -q IDScanFound "$XDG_CONFIG_HOME/Quorvane/registry.reg" 2>/dev/null && break
  sleep 0.5
done
sleep 1
# The rows stand sorted by type: the second is the card; rest the mouse on its Check cell.
xdotool mousemove $((X + 704)) $((Y + RESULT_ROW1_Y + 19))
sleep 1.5
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/results-check.png"
echo "screenshots: $OUT/results-check.png" >&2
