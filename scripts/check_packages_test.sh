#!/bin/sh
# The package check fails in both ways a list can be short, naming the package: one that is
# installed but left out of the list, and a module that is not installed at all.
set -u
cd "$(dirname "$0")/.." || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
expect() { # <what> <expected line> <check arguments...>
    what=$1 line=$2
    shift 2
    out=$(python3 scripts/check_packages.py "$@")
    rc=$?
    if [ "$rc" -ne 1 ] || ! printf '%s\n' "$out" | grep -qF -- "$line"; then
        printf 'FAIL %s: exit %s, no line "%s" in:\n%s\n' "$what" "$rc" "$line" "$out"
        failed=1
    else
        echo "PASS $what"
    fi
}

sed 's/ qml6-module-qt-labs-platform / /' scripts/deps.sh >"$work/deps.sh"
expect "a listed package left out" \
    "missing from $work/deps.sh: qml6-module-qt-labs-platform — for QML module Qt.labs.platform" \
    --deps "$work/deps.sh"

sed 's/ qt6-gtk-platformtheme / /' scripts/deps.sh >"$work/deps-theme.sh"
expect "a plugin's package left out" \
    "missing from $work/deps-theme.sh: qt6-gtk-platformtheme — for Qt plugin platformthemes/libqgtk3.so" \
    --deps "$work/deps-theme.sh"

mkdir "$work/qml"
printf 'import QtQuick\nimport Qt.labs.nowhere\nItem {}\n' >"$work/qml/Main.qml"
expect "a module not installed" \
    "qml6-module-qt-labs-nowhere — for QML module Qt.labs.nowhere (not installed here)" \
    --qml-root "$work/qml"
exit $failed
