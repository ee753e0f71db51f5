#!/usr/bin/env bash
# with_xvfb.sh COMMAND [ARG...]: runs COMMAND on a virtual X display of its own (Xvfb, 1280 x 1024 at 24
# bits, or the screen $VORTH_XVFB_SCREEN names, e.g. 2560x1600x24) and exits with its status, as
# `xvfb-run -a` does, but safe to start many times at once.
#
# xvfb-run -a takes the lowest display number that has no lock file in /tmp. Started many at once, several
# take the same number, and their servers race for its lock file; on a loaded machine a loser can remove
# the winner's lock, and the next server to start then takes over the display of one that is running: a
# client of the first that connects after that finds the wrong server and gives up ("x11 not available").
# Here Xvfb picks a free display itself (-displayfd), by binding its sockets, which only one server can
# do, and says which when it is ready to take clients; the cookie fits whatever number it picked.
# And the server never resets (-noreset): by default it starts itself afresh whenever its last client
# leaves, and a client that connects during that (the next test, a window host's second display
# connection), which takes longer on a loaded machine, is turned away in the same way.
# Exit status: COMMAND's, or 1 with a message when no server could be started.
set -uo pipefail

[ $# -gt 0 ] || { echo "usage: with_xvfb.sh COMMAND [ARG...]" >&2; exit 2; }
for tool in Xvfb xauth mcookie; do
    command -v "$tool" > /dev/null || { echo "with_xvfb: $tool is missing (apt-get install xvfb xauth)" >&2; exit 1; }
done

dir=$(mktemp -d -t vorth-xvfb.XXXXXX) || exit 1
server=""
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2> /dev/null
        wait "$server" 2> /dev/null
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# A cookie for any display number (family "wild", no number), since the number is known only later.
auth="$dir/Xauthority"
printf 'ffff 0000  0000  0012 4d49542d4d414749432d434f4f4b49452d31 0010 %s\n' "$(mcookie)" |
    xauth -q -f "$auth" nmerge - 2> /dev/null || { echo "with_xvfb: cannot write $auth" >&2; exit 1; }

# The server writes its display number to the pipe once it takes clients; if it fails first, the pipe
# ends without one.
mkfifo "$dir/display" || exit 1
Xvfb -displayfd 3 -screen 0 "${VORTH_XVFB_SCREEN:-1280x1024x24}" -nolisten tcp -noreset -auth "$auth" 3> "$dir/display" > "$dir/xvfb.log" 2>&1 &
server=$!
number=""
read -r -t 60 number < "$dir/display"
if ! [[ "$number" =~ ^[0-9]+$ ]]; then
    echo "with_xvfb: Xvfb did not start: $(tail -n 3 "$dir/xvfb.log" | tr '\n' ' ')" >&2
    exit 1
fi

DISPLAY=":$number" XAUTHORITY="$auth" "$@"
status=$?
exit "$status"
