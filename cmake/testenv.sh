#!/bin/sh
# testenv.sh <state-dir> <test-executable> [args...]
# Runs one test executable in a fresh private home so that it never sees the real
# user's files, nor what an earlier run of itself left behind.
set -e
dir="$1"
shift
rm -rf "$dir"
mkdir -p "$dir/home" "$dir/config" "$dir/data" "$dir/cache" "$dir/tmp" "$dir/runtime"
chmod 700 "$dir/runtime"
HOME="$dir/home"
XDG_CONFIG_HOME="$dir/config"
XDG_DATA_HOME="$dir/data"
XDG_CACHE_HOME="$dir/cache"
XDG_RUNTIME_DIR="$dir/runtime"
TMPDIR="$dir/tmp"
export HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR TMPDIR
# The user's Wine prefix would stand in for the private home's.
unset WINEPREFIX
exec "$@"
