#!/bin/sh
# Installs what is missing, builds the program and starts it. Without a display (a server, CI)
# it runs on a virtual X server (xvfb-run). Arguments go to the program.
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh
. scripts/buildenv.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRISMLANE_BUILD_TESTS=OFF >/dev/null
cmake --build build/release
program=build/release/app/Prismlane
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ]; then
    echo "No display: starting the program under xvfb-run."
    exec xvfb-run -a "$program" "$@"
fi
exec "$program" "$@"
