#!/usr/bin/env bash
# Builds the picture generator (tools/picturegen) and draws again the pictures the windows are
# made of (resources/pictures/*.png) and the desktop icon (resources/icons). The files are
# committed; drawing them again on the same system gives the same files, so only a change to
# the generator shows up in git.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build="${QV_PICTURES_BUILD:-build-pictures}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target quorvane-picturegen >/dev/null
gen="$build/bin/quorvane-picturegen"
# Pictures the generator no longer draws go away with the rest.
rm -f resources/pictures/*.png
"$gen" resources/pictures
"$gen" --icons resources/icons
"$gen" --check resources/pictures
"$gen" --icons --check resources/icons
echo "make-pictures: $(ls resources/pictures/*.png | wc -l) pictures and the icons drawn" >&2
