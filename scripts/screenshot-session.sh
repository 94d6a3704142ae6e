# What the screenshot scripts share, sourced by them from the repository's root: the programs
# (a release build in build/, or QV_SCREENSHOT_BUILD=DIR), a throw-away profile, a virtual X
# display (Xvfb, with the openbox window manager when QV_SCREENSHOT_WM=openbox), the program
# started on it and the helpers that click and shoot in the main window's coordinates.
#
# Sets ROOT, OUT (the first argument of the script, default docs/screenshots), BIN, WORK, DOCS and,
# once start_program ran, WIN, X, Y, WIDTH, HEIGHT. Everything is ended and removed on exit.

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
WM_PID=""
APP_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# The profile. A private runtime folder holds the program's single-instance socket, so a copy
# already running on the machine does not take this one's place.
mkdir -m 700 -p "$WORK/run"
export XDG_RUNTIME_DIR=$WORK/run
export HOME=$WORK/home
export XDG_CONFIG_HOME=$WORK/config
export XDG_DATA_HOME=$WORK/home/.local/share
export QUORVANE_DATA_DIR=$WORK/data
unset XDG_DOCUMENTS_DIR
DOCS=$HOME/Documents
mkdir -p "$DOCS" "$XDG_CONFIG_HOME" "$QUORVANE_DATA_DIR"

start_display() { # default display number (QV_SCREENSHOT_DISPLAY overrides it)
  local number=${QV_SCREENSHOT_DISPLAY:-$1}
  Xvfb ":$number" -screen 0 1024x700x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  export DISPLAY=":$number"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  if [ "${QV_SCREENSHOT_WM:-none}" = openbox ]; then
    openbox --sm-disable >/dev/null 2>&1 &
    WM_PID=$!
    sleep 1
  fi
  export QT_QPA_PLATFORM=xcb
}

start_program() { # arguments of the program; a copy already started by this script ends first
  if [ -n "$APP_PID" ]; then
    kill "$APP_PID" 2>/dev/null || true
    wait "$APP_PID" 2>/dev/null || true
  fi
  "$BIN/quorvane" "$@" &
  APP_PID=$!
  WIN=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quorvane$' | head -1)
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$WIN")"   # X Y WIDTH HEIGHT of the main window
}

shot() { # name: the main window's area of the screen (dialogs are centred on it)
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/$1.png"
  echo "screenshots: $OUT/$1.png" >&2
}
click() { # x y, in the main window's coordinates
  xdotool mousemove $((X + $1)) $((Y + $2)) click 1
  sleep 0.7
}

# Where the controls are (main window coordinates; pages lie at (14, 76)).
source "$ROOT/scripts/screenshots-layout.sh"
