#!/bin/sh
# Installs what is missing, builds everything with the tests and runs them all.
# Extra arguments go to ctest (for example -L tsan or -R tst_xs).
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh
BUILD="${PRISMLANE_BUILD_DIR:-build/test}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug ${PRISMLANE_CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD"
cd "$BUILD"
ctest --output-on-failure -j "$(nproc)" "$@"
