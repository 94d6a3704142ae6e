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
source scripts/screenshot-session.sh

mkdir -p "$DOCS/Bank" "$DOCS/Logs"
printf 'NI number AB 12 34 56 C\r\n' >"$DOCS/Bank/payslip.txt"
printf 'IBAN GB18 WEST 1234 5612 3455 01\r\n' >"$DOCS/Bank/iban.txt"
printf 'ref QQ 12 34 56 C\r\norder 3056 930009 4242\r\n' >"$DOCS/Logs/orders.log"
printf 'NHI ZSC21TN\r\n' >"$DOCS/Bank/health.txt"
"$BIN/quorvane-cli" criteria add uk-nin 456C "NINO" >/dev/null
"$BIN/quorvane-cli" criteria add bank-account 5501 "Bank" >/dev/null
"$BIN/quorvane-cli" criteria add credit-card 4242 "Card" >/dev/null
"$BIN/quorvane-cli" criteria add nz-nhi 21TN "NHI" >/dev/null

start_display 96
start_program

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
shot results-check
