#!/usr/bin/env bash
# Installs what is missing, builds a release build in build/ and runs quorvane-cli with the
# arguments given.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF >/dev/null
cmake --build build >/dev/null
exec build/bin/quorvane-cli "$@"
