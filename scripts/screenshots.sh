#!/usr/bin/env bash
# Takes the README's screenshots of the desktop program under a virtual X display (Xvfb), by
# walking the road a user takes: home page, ID Scan, a new criterion in the ID editor, a scan of a
# small made-up Documents folder, its results, and the shredding of one file found.
#
#   bash scripts/screenshots.sh [OUTDIR]      (default docs/screenshots)
#
# QV_SCREENSHOT_BUILD=DIR takes the programs of an existing build folder (say build-dev) instead
# of making a release build in build/. QV_SCREENSHOT_WM=openbox runs the program under the openbox
# window manager, as on a user's desktop, where the window manager places the windows; by default
# it runs on the bare display.
#
# Everything runs in a throw-away home folder; the real profile is never touched. The script
# fails when a step of the road does not do what it should (the shredded file must be gone).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/screenshot-session.sh

# A made-up profile: a statement with a card number, a letter in a ZIP archive with a social
# security number, and a note without anything.
mkdir -p "$DOCS/Bank" "$DOCS/Letters"
printf 'Statement for March\r\nCard 4556 7375 8689 4821 charged 12.40 EUR\r\n' >"$DOCS/Bank/statement-march.txt"
printf 'Card number: 4556737586894821\r\n' >"$DOCS/Bank/card-copy.txt"
printf '<html><body><p>Account 12345678 reference</p><p>SSN 123-45-6789</p></body></html>' >"$DOCS/Letters/tax-office.html"
(cd "$WORK" && printf 'Dear Sir,\nmy social security number is 078-05-6789.\n' >letter.txt \
  && zip -q "$DOCS/Letters/old-letters.zip" letter.txt && rm letter.txt)
printf 'Shopping list: milk, bread\n' >"$DOCS/notes.txt"

"$BIN/quorvane-cli" criteria add credit-card 4821 "Visa card" >/dev/null
"$BIN/quorvane-cli" criteria add social-security 6789 "My SSN" >/dev/null

start_display 97
start_program

# Dialogs are centred on the main window.
dialog_click() { # dialog width, height, x, y in the dialog
  click $(((WIDTH - $1) / 2 + $3)) $(((HEIGHT - $2) / 2 + $4))
}

shot home

click $HOME_IDSCAN_X $HOME_IDSCAN_Y        # "ID Scan"
click $PAGE_ADD_X $PAGE_ADD_Y              # "Add new": the ID editor
xdotool type --delay 80 "1234"
sleep 0.5
shot criteria-editor
xdotool key Escape                         # cancel: nothing is added
sleep 0.5

click $PAGE_SCAN_X $PAGE_SCAN_Y            # "Scan"
for _ in $(seq 60); do
  grep -q IDScanFound "$XDG_CONFIG_HOME/Quorvane/registry.reg" 2>/dev/null && break
  sleep 0.5
done
sleep 1
shot results

# The window maximised by a double click on its title strip: the list takes the screen.
double_click() { # x y on the screen, each press held a moment as a hand holds it
  xdotool mousemove "$1" "$2" mousedown 1 sleep 0.08 mouseup 1 sleep 0.1 mousedown 1 sleep 0.08 mouseup 1
  sleep 1.5
}
double_click $((X + 300)) $((Y + 20))
import -window root "$OUT/results-maximised.png"
echo "screenshots: $OUT/results-maximised.png" >&2
double_click 300 20                        # and back to its size and place
eval "$(xdotool getwindowgeometry --shell "$WIN")"

# Shred the first row's file: select it, Shred, answer the questions.
click $RESULT_ROW1_X $RESULT_ROW1_Y
click $RESULT_SHRED_X $RESULT_SHRED_Y
before=$(find "$DOCS" -type f | sort)
# The first row (sorted by type) is a credit card in a plain file: one confirmation, then the
# report.
dialog_click 350 230 100 180                  # "Yes"
sleep 0.5
shot shredded
dialog_click 350 230 172 180                  # "OK"
after=$(find "$DOCS" -type f | sort)
gone=$(comm -23 <(echo "$before") <(echo "$after"))
if [ "$(echo "$gone" | grep -c .)" -ne 1 ]; then
  echo "screenshots: shredding did not remove exactly one file: [$gone]" >&2
  exit 1
fi
echo "screenshots: shredded $gone" >&2

# Ignore the next first row, then find it among the ignored findings of the settings.
click $RESULT_ROW1_X $RESULT_ROW1_Y
click $RESULT_IGNORE_X $RESULT_IGNORE_Y
click $TITLE_SETTINGS_X $TITLE_SETTINGS_Y
sleep 0.5
shot settings
dialog_click 440 250 345 141                  # "Ignored findings" (267, 126, 157 x 31)
sleep 0.5
shot ignored-findings
if [ ! -s "$QUORVANE_DATA_DIR/ignorelist.txt" ]; then
  echo "screenshots: the Ignore left no ignored finding" >&2
  exit 1
fi
xdotool key Escape                            # the list
sleep 0.5
xdotool key Escape                            # the settings
sleep 0.5

# --- The secure storage, offered with --secure-storage ----------------------------------------
# A second start: the hub's tiles, the master password's dialogs, the vault with its delete
# dialog, the password manager with its editor and the secure notes with theirs.
restart() { start_program --secure-storage; }
fail() { echo "screenshots: $*" >&2; exit 1; }
MASTER="correct horse"
printf 'Passport P1234567, valid until 2031\n' >"$DOCS/passport.txt"

restart
click $HOME_IDSCAN_X $HOME_IDSCAN_Y        # the hub opens on its four tiles
shot hub-tiles
click $TILE_VAULT_X $TILE_VAULT_Y          # no vault list yet: no question
click $FEATURE_ADD_X $FEATURE_ADD_Y        # "Add Document": first a master password is made
xdotool type --delay 40 "$MASTER"
xdotool key Tab
xdotool type --delay 40 "$MASTER"
sleep 0.5
shot password-create
xdotool key Return                         # "Create Password"
sleep 0.7
dialog_click 350 230 172 180               # "Password successfully created": OK
sleep 1                                    # the file dialog
xdotool type --delay 20 "$DOCS/passport.txt"
xdotool key Return
sleep 1
dialog_click 350 230 172 180               # "File successfully moved to the document vault": OK
[ -f "$DOCS/passport.txt.protected" ] && [ ! -e "$DOCS/passport.txt" ] || fail "the vault did not encrypt the file"
click $FEATURE_ROW1_X $FEATURE_ROW1_Y
shot vault
click $FEATURE_DELETE_X $FEATURE_DELETE_Y  # the delete dialog
shot vault-delete
xdotool key Escape
sleep 0.5
click $FEATURE_CLOSE_X $FEATURE_CLOSE_Y    # back to the tiles

click $TILE_PASSWORDS_X $TILE_PASSWORDS_Y
click $FEATURE_ADD_X $FEATURE_ADD_Y        # "Add Password": the editor (389 x 382)
xdotool type --delay 40 "Online bank"
xdotool key Tab
xdotool type --delay 40 "jane.doe"
dialog_click 389 382 160 149               # "Generate password"
dialog_click 389 382 240 178               # the web address
xdotool type --delay 40 "bank.example"
dialog_click 389 382 150 270               # the note
xdotool type --delay 40 "Security question: the first pet"
sleep 0.5
shot password-editor
dialog_click 389 382 209 353               # "Save"
sleep 0.5
click $FEATURE_ROW1_X $FEATURE_ROW1_Y
xdotool mousemove $((X + 471)) $((Y + FEATURE_ROW1_Y))  # over the masked password: its copy button
sleep 0.7
shot passwords
click $FEATURE_CLOSE_X $FEATURE_CLOSE_Y

click $TILE_NOTES_X $TILE_NOTES_Y
click $FEATURE_ADD_X $FEATURE_ADD_Y        # "Add note": the editor (395 x 415)
xdotool type --delay 40 "Spare key"
dialog_click 395 415 150 200               # the text
xdotool type --delay 40 "Under the blue flower pot, left of the door."
sleep 0.5
shot notes-editor
dialog_click 395 415 215 386               # "Save"
sleep 0.5
click $FEATURE_ROW1_X $FEATURE_ROW1_Y
shot notes
[ -s "$QUORVANE_DATA_DIR/notes.vlt2" ] && [ -s "$QUORVANE_DATA_DIR/passwords.vlt2" ] || fail "nothing was saved"

# A new run: the vault asks for the master password; the link offers the reset.
restart
click $HOME_IDSCAN_X $HOME_IDSCAN_Y
click $TILE_VAULT_X $TILE_VAULT_Y          # the entry dialog (265 x 150)
xdotool type --delay 40 "$MASTER"
sleep 0.5
shot password-entry
dialog_click 265 150 60 105                # "Forgot the password?": the confirmation (415 x 180)
shot password-confirm-reset
dialog_click 415 180 202 155               # "Reset Password": the reset dialog
shot password-reset
xdotool key Escape                         # no reset after all: the entry dialog again
sleep 0.7
xdotool type --delay 40 "$MASTER"
xdotool key Return
sleep 1
[ -f "$DOCS/passport.txt.protected" ] || fail "the vaulted file is gone"
echo "screenshots: secure storage done" >&2
