#!/bin/sh
# Installs what is missing, builds the program and starts it. Without a display (a server, CI)
# it runs on a virtual X server (xvfb-run); without a monitor it can control, with the built-in
# simulated one. Arguments go to the program.
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh
. scripts/buildenv.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRISMLANE_BUILD_TESTS=OFF >/dev/null
cmake --build build/release
program=build/release/app/Prismlane

# A connected display (/sys/class/drm) whose DDC/CI bus (/dev/i2c-N) this user may read and
# write: the program controls that monitor. Without one it would show no monitor at all, so a
# newcomer gets the built-in simulated one to see the main screen with.
usable_bus() {
    for connector in /sys/class/drm/card*-*; do
        [ "$(cat "$connector/status" 2>/dev/null)" = connected ] || continue
        for bus in "$connector"/ddc "$connector"/i2c-*; do
            [ -e "$bus" ] || continue
            node=/dev/$(basename "$(readlink -f "$bus")")
            [ -r "$node" ] && [ -w "$node" ] && return 0
        done
    done
    return 1
}
if [ -z "${PRISMLANE_SIM_WORLD:-}" ] && ! usable_bus; then
    echo "No DDC/CI bus this user may open (/dev/i2c-N of a connected display): starting with the built-in simulated monitor (PRISMLANE_SIM_WORLD=builtin)."
    PRISMLANE_SIM_WORLD=builtin
    export PRISMLANE_SIM_WORLD
fi
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ]; then
    echo "No display: starting the program under xvfb-run."
    exec xvfb-run -a "$program" "$@"
fi
exec "$program" "$@"
