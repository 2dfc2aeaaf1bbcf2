#!/bin/sh
# Installs what is missing, builds everything with the tests and runs them all.
# Extra arguments go to ctest (for example -L tsan or -R tst_xs).
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh
. scripts/buildenv.sh
BUILD="${PRISMLANE_BUILD_DIR:-build/test}"
# Line tables only (-g1): enough for a failing test's stack trace, and much less to compile
# and link than full debug information. Warnings are errors, as in CI: the same flags let CI's
# build of a clean clone take every object from the compiler cache. PRISMLANE_CMAKE_ARGS are
# several arguments.
# shellcheck disable=SC2086
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DPRISMLANE_WERROR=ON ${PRISMLANE_CMAKE_ARGS:-} >/dev/null
# PRISMLANE_BUILD_ARGS go to the build tool (CI passes ninja its job count).
# shellcheck disable=SC2086
cmake --build "$BUILD" ${PRISMLANE_BUILD_ARGS:+-- $PRISMLANE_BUILD_ARGS}
cd "$BUILD"
ctest --output-on-failure -j "$(nproc)" "$@"
