#!/bin/sh
# Runs a command on a virtual X server of its own. Xvfb chooses a free display itself and
# says which (-displayfd), so test runs side by side never race for a display number.
dir=$(mktemp -d) || exit 1
mkfifo "$dir/display" || exit 1
Xvfb -displayfd 3 -nolisten tcp -screen 0 1920x1080x24 3>"$dir/display" 2>"$dir/xvfb.log" &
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
DISPLAY=":$display" "$@"
rc=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit $rc
