#!/bin/sh
# Installs whatever Debian 12 packages the build, the tests and the program need and are missing.
# Idempotent: when everything is there it only asks dpkg.
#
# Among them, for the program: the desktop's own file dialogs through Qt's platform themes, GTK's
# (Qt picks it by itself on GNOME, Xfce, Cinnamon, MATE and LXDE) and the XDG desktop portal's
# (where the session asks Qt for the portal, and in a sandbox); elsewhere Qt's widget dialog
# stands in, in the interface's language through Qt's own translations. For the tests: a small
# window manager (openbox) on the virtual X server, its XTest extension's client library to type
# and click as a user does, a program for them to pick in the file dialog (xmessage, of
# x11-utils), and Wine (wine64 alone, without its recommendations, brings no wine or wineboot
# command: the package wine does) to run a Windows program as a game under the real thing. The
# installation's test checks the desktop files with desktop-file-validate (desktop-file-utils),
# and the game managers' YAML files are written by PyYAML (python3-yaml), as Lutris and
# Bottles write theirs, for the reader's tests. Wine's menu entries start a Windows shell link
# (.lnk) file: liblnk reads which program it names, from bytes read under our own size bound
# through a libbfio handle of ours (libbfio-dev: liblnk.h includes its header, though Debian's
# liblnk-dev does not depend on it); the tests build a small Windows program with
# mingw-w64 that makes such a link under the real Wine, as a game's installer does.
# strace stops a test's child at the one system call the test names (a save killed at its rename).
# A second window manager, xfwm4 (Xfce's, compositing), for the desktop tests that must hold on
# more than openbox: a dialog's first frame reaches the screen under its compositor too.
# CI checks the shell scripts with shellcheck.
# heaptrack profiles what a benchmark's child holds on the heap (bench_trayresident runs its
# rounds under it through BENCH_CHILD_WRAP).
set -e
PACKAGES="cmake ninja-build g++ pkg-config ccache libbenchmark-dev clang-format python3 unzip
clang-14 libclang-rt-14-dev llvm-14 lld
qt6-base-dev qt6-base-private-dev qt6-declarative-dev qt6-declarative-private-dev qt6-tools-dev
qt6-l10n-tools qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-controls
qml6-module-qtquick-templates qml6-module-qtquick-layouts qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
qml6-module-qttest qml6-module-qtquick-shapes qml6-module-qt-labs-platform qml6-module-qt-labs-folderlistmodel libqt6svg6
libzip-dev zlib1g-dev libyaml-dev liblnk-dev libbfio-dev libssl-dev libxcb1-dev libxcb-randr0-dev libxcb-res0-dev libxcb-xtest0-dev libgl-dev libgl1-mesa-dri fonts-dejavu-core xvfb xauth dbus-daemon
qt6-declarative-dev-tools fonts-wqy-microhei openbox qt6-gtk-platformtheme qt6-xdgdesktopportal-platformtheme
qt6-translations-l10n wine wine64 x11-utils desktop-file-utils shellcheck strace python3-yaml mingw-w64 xfwm4 heaptrack"
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing
fi
