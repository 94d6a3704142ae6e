#!/usr/bin/env bash
# Installs what is missing, builds a release build in build/ and starts the desktop program.
# Given a command of the command-line program (scan, criteria, extract, ignore, shred) or its
# --help/--version, runs quorvane-cli with the arguments instead:
#   bash scripts/run.sh                      the desktop program
#   bash scripts/run.sh scan --json ~/Docs   quorvane-cli scan --json ~/Docs
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF >/dev/null
cmake --build build >/dev/null

# The first argument that is not --data-dir and its folder decides.
args=("$@")
i=0
while [ $i -lt ${#args[@]} ]; do
  case "${args[$i]}" in
    --data-dir) i=$((i + 2)); continue ;;
    --data-dir=*) i=$((i + 1)); continue ;;
    scan|criteria|extract|ignore|shred|--help|-h|--version) exec build/bin/quorvane-cli "$@" ;;
    *) break ;;
  esac
done
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display to show the desktop program on; use a command of quorvane-cli," >&2
  echo "        for example: bash scripts/run.sh scan --help" >&2
  exit 2
fi
exec build/bin/quorvane "$@"
