#!/bin/sh
# Installs what is missing, builds the program and starts it.
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRISMLANE_BUILD_TESTS=OFF >/dev/null
cmake --build build/release
if [ -x build/release/app/Prismlane ]; then
    exec build/release/app/Prismlane "$@"
fi
echo "Built. The program cannot start yet: its start-up is not built."
