#!/bin/sh
# xvfbrun.sh [--screen WIDTHxHEIGHT] [--wm] [--desktop NAME] command [arguments...]
#
# Runs a command on a virtual X server of its own. Xvfb chooses a free display itself and says
# which (-displayfd), so test runs side by side never race for a display number. --screen gives
# the screen's size (1920x1080 without it). --wm starts a window manager (openbox) first and
# waits until it manages the screen: for what needs stacking, focus, transient windows and a
# desktop's panels. The command sees nothing of the caller's desktop session, so that Qt picks
# no platform theme of it; --desktop names the desktop it runs on instead (XDG_CURRENT_DESKTOP),
# so that Qt picks that desktop's (GNOME: GTK's file dialog).
screen=1920x1080
wm=0
desktop=""
while [ $# -gt 0 ]; do
    case "$1" in
        --screen) screen=$2; shift 2 ;;
        --wm) wm=1; shift ;;
        --desktop) desktop=$2; shift 2 ;;
        *) break ;;
    esac
done
dir=$(mktemp -d) || exit 1
mkfifo "$dir/display" || exit 1
Xvfb -displayfd 3 -nolisten tcp -screen 0 "${screen}x24" 3>"$dir/display" 2>"$dir/xvfb.log" &
server=$!
# The server writes the number once it accepts connections; reading blocks until then (or
# until the server ends without writing one).
read -r display <"$dir/display"
if [ -z "$display" ]; then
    echo "xvfbrun: the X server did not start:" >&2
    cat "$dir/xvfb.log" >&2
    rm -rf "$dir"
    exit 1
fi
DISPLAY=":$display"
export DISPLAY
unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION \
    GNOME_DESKTOP_SESSION_ID QT_QPA_PLATFORMTHEME
if [ -n "$desktop" ]; then
    XDG_CURRENT_DESKTOP=$desktop
    export XDG_CURRENT_DESKTOP
fi
manager=""
stop() {
    [ -n "$manager" ] && kill "$manager" 2>/dev/null && wait "$manager" 2>/dev/null
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    rm -rf "$dir"
}
if [ "$wm" = 1 ]; then
    # Openbox runs its start-up command once it manages the screen.
    openbox --sm-disable --startup "touch $dir/wm-ready" >"$dir/wm.log" 2>&1 &
    manager=$!
    waited=0
    until [ -e "$dir/wm-ready" ]; do
        if ! kill -0 "$manager" 2>/dev/null || [ "$waited" -ge 300 ]; then
            echo "xvfbrun: the window manager did not start:" >&2
            cat "$dir/wm.log" >&2
            stop
            exit 1
        fi
        waited=$((waited + 1))
        sleep 0.05
    done
fi
"$@"
rc=$?
stop
exit $rc
