#!/bin/sh
# xvfbrun.sh [--screen WIDTHxHEIGHT] [--wm | --xfwm4] [--desktop NAME] command [arguments...]
#
# Runs a command on a virtual X server of its own. Xvfb chooses a free display itself and says
# which (-displayfd), so test runs side by side never race for a display number. --screen gives
# the screen's size (1920x1080 without it). --wm starts a window manager (openbox) first and
# waits until it manages the screen: for what needs stacking, focus, transient windows and a
# desktop's panels. --xfwm4 starts Xfce's window manager instead, with its compositor on. The command sees nothing of the caller's desktop session, so that Qt picks
# no platform theme of it; --desktop names the desktop it runs on instead (XDG_CURRENT_DESKTOP),
# so that Qt picks that desktop's (GNOME: GTK's file dialog).
screen=1920x1080
wm=0
desktop=""
while [ $# -gt 0 ]; do
    case "$1" in
        --screen) screen=$2; shift 2 ;;
        --wm) wm=1; shift ;;
        --xfwm4) wm=xfwm4; shift ;;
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
bus_pid=""
stop() {
    [ -n "$manager" ] && kill "$manager" 2>/dev/null && wait "$manager" 2>/dev/null
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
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
elif [ "$wm" = xfwm4 ]; then
    # Its settings come from xfconf over D-Bus: a session bus of its own, which the command
    # does not see (a notification area on it would change what the command finds). It
    # manages the screen once the root window names its check window.
    bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --nopidfile) || {
        echo "xvfbrun: no session bus for the window manager" >&2
        stop
        exit 1
    }
    bus_pid=$(echo "$bus" | sed -n 2p)
    DBUS_SESSION_BUS_ADDRESS=$(echo "$bus" | sed -n 1p) NO_AT_BRIDGE=1 \
        xfwm4 --compositor=on --sm-client-disable >"$dir/wm.log" 2>&1 &
    manager=$!
    waited=0
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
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
