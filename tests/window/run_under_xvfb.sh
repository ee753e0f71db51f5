#!/usr/bin/env bash
# run_under_xvfb.sh: the window host on a virtual X display: its test program, then `vorth -- a b c` in
# a window with a key script, the recorded keys replayed headless, `vorth` alone through the batch loop,
# sound without a sound card, a bad settings line, a whole mission passed in a window and replayed
# headless, the refusal without a display (leaving no file behind), Alt+Enter with and without a window
# manager, a window taken away by another X client, and the window's class
# and icon, the statuses of an unwritable record or snapshot, SIGHUP and SIGTERM, and a whole X session
# ended at once, many times.
# Usage: tests/window/run_under_xvfb.sh [BUILD_DIR]   (default: build)
set -uo pipefail

build=$(cd "${1:-build}" && pwd)
vorth="$build/vorth"
export SDL_AUDIODRIVER=dummy
failures=0
fail() { echo "run_under_xvfb: FAILED: $*" >&2; failures=$((failures + 1)); }

command -v Xvfb >/dev/null || { echo "run_under_xvfb: Xvfb is missing (apt-get install xvfb xauth)" >&2; exit 2; }
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# Each run below gets a display of its own; several of these scripts may run at once.
with_xvfb="$source_dir/scripts/with_xvfb.sh"

# 1. The window host's own tests.
if [ -x "$build/tests/test_window" ]; then
    "$with_xvfb" "$build/tests/test_window" || fail "test_window"
else
    fail "$build/tests/test_window was not built (is SDL2 installed?)"
fi

# 2. The training run mode in a window, driven by a key script, in a directory with the data files.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The player's own settings file stays out of the tests.
export XDG_CONFIG_HOME="$work/no-config"
[ -d "$build/data" ] && cp -r "$build/data/." "$work/"
cat > "$work/keys.txt" <<'KEYS'
# Standard speed, then leave the mission and whatever follows it.
1 key s
+3 key Esc
+1 key Esc
+1 key Enter
+1 key Esc
KEYS
(cd "$work" && timeout 300 "$with_xvfb" "$vorth" --keys keys.txt --record record.txt -- a b c)
window_status=$?
echo "run_under_xvfb: vorth -- a b c in a window ended with status $window_status"
case $window_status in
    124 | 125 | 200) fail "vorth -- a b c in a window: status $window_status" ;;
esac
if ! head -n 1 "$work/record.txt" 2>/dev/null | grep -q '^clock [0-9][0-9]:[0-9][0-9]:[0-9][0-9]\.[0-9][0-9]$'; then
    fail "the record does not start with a clock line"
fi

# 2b. The same through the graphics card's renderer (in the sanitizer build: no report from the GL driver).
(cd "$work" && timeout 300 "$with_xvfb" "$vorth" --gpu --keys keys.txt -- a b c 2>gpu.err)
gpu_status=$?
[ "$gpu_status" = "$window_status" ] ||
    fail "vorth --gpu -- a b c ended with $gpu_status, without --gpu $window_status: $(cat "$work/gpu.err")"

# 3. The recorded keys replay headless to the same end.
(cd "$work" && "$vorth" --headless --keys record.txt -- a b c >/dev/null)
replay_status=$?
[ "$replay_status" = "$window_status" ] || fail "the headless replay ended with $replay_status, the window with $window_status"

# 4. `vorth` alone: the batch loop in one window, title and introduction (its crawl skipped with Space),
# the menu, its instructions page, the menu again and its quit entry. Every key arrives once, none sticks.
cat > "$work/batch.txt" <<'KEYS'
11 key Space
+4 key Down
+0.5 key Enter
+3 key Space
+4 key Up
+0.5 key Enter
KEYS
(cd "$work" && timeout 300 "$with_xvfb" "$vorth" --dir "$work" --keys batch.txt --record batch-record.txt)
batch_status=$?
echo "run_under_xvfb: vorth alone in a window ended with status $batch_status"
[ "$batch_status" = 0 ] || fail "vorth alone in a window: status $batch_status"
received=$(grep -o 'key .*' "$work/batch-record.txt" 2>/dev/null | tr '\n' ' ')
[ "$received" = "key Space key Down key Enter key Space key Up key Enter " ] ||
    fail "vorth alone in a window received: $received"

# 5. Sound through ALSA: a machine without a sound card gets vorth's one warning and no library noise.
cat > "$work/quit.txt" <<'KEYS'
# The menu's last entry quits.
3 key Up
+0.5 key Enter
KEYS
errors=$(cd "$work" && SDL_AUDIODRIVER=alsa timeout 60 "$with_xvfb" "$vorth" --keys quit.txt -- a 2>&1 >/dev/null)
if [ "$(printf '%s' "$errors" | grep -c .)" -gt 1 ] || grep -q "ALSA lib" <<< "$errors"; then
    fail "vorth with ALSA said: $errors"
fi

# 6. A settings file with a bad line: one warning naming the line, and the game plays.
mkdir -p "$work/config/vorth"
printf '[window]\nscale = 2\nvolume = loud\n' > "$work/config/vorth/vorth.conf"
errors=$(cd "$work" && XDG_CONFIG_HOME="$work/config" timeout 60 "$with_xvfb" "$vorth" --keys quit.txt -- a 2>&1 >/dev/null)
settings_status=$?
[ "$settings_status" = 1 ] || fail "vorth with a bad settings line ended with status $settings_status"
[ "$errors" = "vorth: $work/config/vorth/vorth.conf:3: volume needs a whole number from 0 to 100, not 'loud'" ] ||
    fail "vorth with a bad settings line said: $errors"

# 6b. The CRT look chosen by the settings file, and by the command line over a file that says sharp.
printf '[window]\nlook = crt\n' > "$work/config/vorth/vorth.conf"
errors=$(cd "$work" && XDG_CONFIG_HOME="$work/config" timeout 60 "$with_xvfb" "$vorth" --keys quit.txt -- a 2>&1 >/dev/null)
look_status=$?
[ "$look_status" = 1 ] && [ -z "$errors" ] || fail "vorth with look = crt: status $look_status, said: $errors"
printf '[window]\nlook = sharp\n' > "$work/config/vorth/vorth.conf"
errors=$(cd "$work" && XDG_CONFIG_HOME="$work/config" timeout 60 "$with_xvfb" "$vorth" --look crt --keys quit.txt -- a 2>&1 >/dev/null)
look_status=$?
[ "$look_status" = 1 ] && [ -z "$errors" ] || fail "vorth --look crt: status $look_status, said: $errors"

# 7. A whole training mission passed in a window (the golden replay's keys), and its record replayed
# headless to the same pass.
pass="$work/pass"
mkdir -p "$pass"
[ -d "$build/data" ] && cp -r "$build/data/." "$pass/"
(cd "$pass" && timeout 300 "$with_xvfb" "$vorth" --keys "$source_dir/tests/golden/mission_pass.keys" --record record.txt -- a b c)
pass_status=$?
echo "run_under_xvfb: the golden mission in a window ended with status $pass_status"
[ "$pass_status" = 1 ] && [ -f "$pass/RUZ.001" ] || fail "the mission played in a window did not pass (status $pass_status)"
rm -f "$pass/RUZ.001"
(cd "$pass" && "$vorth" --headless --keys record.txt -- a b c >/dev/null)
pass_replay=$?
[ "$pass_replay" = 1 ] && [ -f "$pass/RUZ.001" ] || fail "the passed mission's record replayed headless to status $pass_replay"

# 8. No display: one clear line and a non-zero status.
errors=$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY "$vorth" -- a b c 2>&1 >/dev/null)
no_display_status=$?
[ "$no_display_status" != 0 ] || fail "vorth without a display exited 0"
[ "$(printf '%s\n' "$errors" | wc -l)" = 1 ] || fail "vorth without a display said: $errors"
echo "run_under_xvfb: without a display: status $no_display_status, \"$errors\""
# `vorth` alone, and a run with --record, leave the file system as they found it when no window opens:
# no game directory made or filled, no record created (no display named, or one that is not there).
for display in none :99999; do
    fresh="$work/fresh-$display"
    mkdir -p "$fresh"
    if [ "$display" = none ]; then unset_display=(-u DISPLAY); else unset_display=(DISPLAY="$display"); fi
    errors=$(cd "$fresh" && env -u WAYLAND_DISPLAY "${unset_display[@]}" XDG_DATA_HOME="$fresh/data-home" \
        "$vorth" --record record.keys 2>&1 >/dev/null)
    status=$?
    [ "$status" = 125 ] && [ "$(printf '%s\n' "$errors" | wc -l)" = 1 ] ||
        fail "vorth alone with display $display and no window: status $status, said: $errors"
    left=$(cd "$fresh" && find . -mindepth 1 | tr '\n' ' ')
    [ -z "$left" ] || fail "vorth alone with display $display and no window left behind: $left"
done

# The helper scripts below find vorth's window with this; a window that never shows is a failure of its
# own, said as such, rather than an empty window id handed to xdotool, xkill or xprop.
cat > "$work/find_window.sh" <<'FIND'
# wait_for SECONDS COMMAND...: polls until COMMAND succeeds; fails after SECONDS, a bound only (whatever
# is waited for comes long before it, however busy the machine).
wait_for() {
    local until=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$until" ] || return 1
        sleep 0.05
    done
}
# find_window TEXT: the id of the first window whose line in `xwininfo -root -tree` holds TEXT (the
# program's own window, inside a window manager's frame too), as soon as there is one and it is mapped;
# fails, saying so, when none shows within a minute.
window_id() { xwininfo -root -tree 2>/dev/null | awk -v text="$1" 'index($0, text) {print $1; exit}'; }
viewable() { local id; id=$(window_id "$1") && [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q IsViewable; }
find_window() {
    wait_for 60 viewable "$1" || { echo "find_window: no window $1 showed within a minute" >&2; return 1; }
    window_id "$1"
}
# The window's width as the X server has it.
window_width() { xwininfo -id "$1" 2>/dev/null | awk '/Width:/ { print $2 }'; }
width_is() { [ "$(window_width "$1")" = "$2" ]; }
FIND

# 8b. Alt+Enter on a display without a window manager cannot make the window fullscreen: the window and
#     its picture stay as they are (no picture sized for the whole screen and cropped), the player is told
#     once, and the settings file is not changed. Under a window manager (openbox, where installed) the
#     picture fills the screen and comes back. Each window's picture (Shift+F12) is kept to look at.
cat > "$work/fullscreen.sh" <<'FULL'
#!/usr/bin/env bash
# fullscreen.sh VORTH [WM]: the menu in a window, its picture, Alt+Enter, its picture, Alt+Enter, its
# picture; prints each picture's size.
# Each step waits for what it did to show: a picture file written, the window's size changed by the
# window manager, the one line said; keys that follow one another are taken in their order.
source "$(dirname "$0")/find_window.sh"
manager=
if [ -n "${2:-}" ]; then
    "$2" >/dev/null 2>&1 &
    manager=$!
    managed() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    wait_for 60 managed || { kill "$manager"; exit 3; }
fi
"$1" -- a >/dev/null 2>fullscreen.err &
pid=$!
id=$(find_window '"vorth') || { kill "$pid" $manager; wait "$pid"; exit 3; }
shot() { xdotool key --window "$id" shift+F12; wait_for 60 test -s "$1"; }
shot window0001.png
xdotool key --window "$id" alt+Return
if [ -n "$manager" ]; then
    wait_for 60 width_is "$id" 1280
else
    wait_for 60 grep -q 'no fullscreen' fullscreen.err
fi
shot window0002.png
xdotool key --window "$id" alt+Return
[ -z "$manager" ] || wait_for 60 width_is "$id" 960
shot window0003.png
xdotool key --window "$id" ctrl+F12
wait "$pid"
[ -n "$manager" ] && kill "$manager"
for shot in window0001.png window0002.png window0003.png; do
    file "$shot" 2>/dev/null | grep -o '[0-9]* x [0-9]*' || echo none
done
FULL
chmod +x "$work/fullscreen.sh"
plain="$work/fullscreen-plain"
mkdir -p "$plain" && cp "$work"/*.cpr "$work"/*.dat "$plain/"
sizes=$(cd "$plain" && XDG_CONFIG_HOME="$plain/config" timeout 60 "$with_xvfb" "$work/fullscreen.sh" "$vorth" |
    tr '\n' ' ')
[ "$sizes" = "960 x 720 960 x 720 960 x 720 " ] ||
    fail "Alt+Enter without a window manager: the window's pictures were $sizes"
[ "$(grep -c 'no fullscreen' "$plain/fullscreen.err")" = 1 ] ||
    fail "Alt+Enter without a window manager said: $(cat "$plain/fullscreen.err")"
[ ! -e "$plain/config/vorth/vorth.conf" ] || fail "a fullscreen that was not had was remembered"
if command -v openbox >/dev/null; then
    managed="$work/fullscreen-managed"
    mkdir -p "$managed" && cp "$work"/*.cpr "$work"/*.dat "$managed/"
    sizes=$(cd "$managed" && XDG_CONFIG_HOME="$managed/config" timeout 60 "$with_xvfb" \
        "$work/fullscreen.sh" "$vorth" openbox | tr '\n' ' ')
    [ "$sizes" = "960 x 720 1280 x 960 960 x 720 " ] ||
        fail "Alt+Enter under a window manager: the window's pictures were $sizes"
    grep -q '^fullscreen = no$' "$managed/config/vorth/vorth.conf" 2>/dev/null ||
        fail "fullscreen switched on and off under a window manager was not remembered"
fi
if [ -n "${VORTH_TEST_ARTIFACTS:-}" ]; then
    mkdir -p "$VORTH_TEST_ARTIFACTS"
    for shot in "$plain"/window000?.png "${managed:-/nonexistent}"/window000?.png; do
        [ -f "$shot" ] && cp "$shot" "$VORTH_TEST_ARTIFACTS/fullscreen-$(basename "$(dirname "$shot")")-$(basename "$shot")"
    done
fi

# 9. A window whose X connection another client kills, or that another client destroys, stops the run
#    with the window's closed status, 200, not with Xlib's 1.
cat > "$work/lose_window.sh" <<'LOSE'
#!/usr/bin/env bash
# lose_window.sh VORTH kill|destroy HELPER: runs the menu in a window and takes the window away.
source "$(dirname "$0")/find_window.sh"
"$1" -- a >/dev/null 2>lose.err &
pid=$!
id=$(find_window '"vorth"') || { kill "$pid"; wait "$pid"; exit 3; }
if [ "$2" = kill ]; then xkill -id "$id" >/dev/null; else "$3" "$id"; fi
wait "$pid"
LOSE
chmod +x "$work/lose_window.sh"
for how in kill destroy; do
    if [ "$how" = destroy ] && [ ! -x "$build/tests/x_destroy_window" ]; then
        fail "$build/tests/x_destroy_window was not built (is libx11-dev installed?)"
        continue
    fi
    (cd "$work" && timeout 120 "$with_xvfb" ./lose_window.sh "$vorth" "$how" "$build/tests/x_destroy_window")
    lost_status=$?
    case $how in
        kill) what="a window whose X connection another client killed" ;;
        *) what="a window that another X client destroyed" ;;
    esac
    echo "run_under_xvfb: $what: status $lost_status, \"$(cat "$work/lose.err")\""
    if [ "$lost_status" = 3 ]; then
        fail "$what: vorth's window never showed"
    elif [ "$lost_status" != 200 ]; then
        fail "$what: status $lost_status, not 200"
    fi
done

# 10. The window's class is the desktop file's StartupWMClass, whatever the executable is called, and its
#     icon (from the build's icon theme) keeps its transparent background.
wanted_class=$(sed -n 's/^StartupWMClass=//p' "$source_dir/packaging/org.vorth.vorth.desktop")
cp "$vorth" "$build/renamed-vorth"
cat > "$work/window_class.sh" <<'CLASS'
#!/usr/bin/env bash
# window_class.sh VORTH: prints the class and the icon's first pixel of the menu's window.
source "$(dirname "$0")/find_window.sh"
"$1" -- a >/dev/null 2>&1 &
pid=$!
id=$(find_window '"vorth') || { kill "$pid"; wait "$pid"; exit 3; }
has_icon() { xprop -id "$id" _NET_WM_ICON 2>/dev/null | grep -q '='; }
wait_for 60 has_icon
xprop -id "$id" WM_CLASS
xprop -id "$id" 32c _NET_WM_ICON | cut -d, -f1-3
# The window ends before the display does, so that no vorth is left behind on a display that went away.
kill "$pid"
wait "$pid" 2>/dev/null || true
CLASS
chmod +x "$work/window_class.sh"
for program in "$vorth" "$build/renamed-vorth"; do
    said=$(cd "$work" && timeout 60 "$with_xvfb" ./window_class.sh "$program")
    grep -q "^WM_CLASS(STRING) = \"$wanted_class\", \"$wanted_class\"\$" <<< "$said" ||
        fail "$(basename "$program")'s window is not of the class $wanted_class: $said"
done
rm -f "$build/renamed-vorth"
# The icon, as the window manager has it: width, height, then the top left pixel's ARGB, clear.
grep -q "_NET_WM_ICON(CARDINAL) = 64, 64, 0\$" <<< "$(cd "$work" && timeout 60 "$with_xvfb" ./window_class.sh "$vorth")" ||
    fail "the window's icon is not 64 x 64 with a clear corner"

# 11. Sound through a real PulseAudio server: the opening's beeps all heard, the mission on time.
"$(dirname "$0")/pulse_test.sh" "$build" || fail "the mission's sound through PulseAudio"

# 12. Statuses and signals: a --record that cannot be written is refused at the start and a snapshot that
#     cannot be written ends the session with vorth's own status, 125; SIGHUP closes the window as SIGTERM
#     does, with the record written. (--fresh: not at the moment an earlier closed window left.)
errors=$(cd "$work" && timeout 60 "$with_xvfb" "$vorth" --fresh --record "$work/no/such/record.keys" --keys quit.txt -- a 2>&1 >/dev/null)
record_status=$?
[ "$record_status" = 125 ] && grep -q "cannot create key record .*No such file or directory" <<< "$errors" ||
    fail "an unwritable --record: status $record_status, said: $errors"
printf '0.5 snap %s\n3 key Up\n+0.5 key Enter\n' "$work/no/such/snap.png" > "$work/bad_snap.keys"
errors=$(cd "$work" && timeout 60 "$with_xvfb" "$vorth" --fresh --keys bad_snap.keys -- a 2>&1 >/dev/null)
snap_status=$?
[ "$snap_status" = 125 ] && grep -q "bad_snap.keys:1: cannot write" <<< "$errors" ||
    fail "an unwritable snap: status $snap_status, said: $errors"
cat > "$work/signal_window.sh" <<'SIGNAL'
#!/usr/bin/env bash
# signal_window.sh VORTH SIGNAL: runs the menu in a window and sends it SIGNAL once it shows.
source "$(dirname "$0")/find_window.sh"
"$1" --fresh --record signal.keys -- a >/dev/null 2>&1 &
pid=$!
find_window '"vorth"' > /dev/null || { kill "$pid"; wait "$pid"; exit 3; }
kill -s "$2" "$pid"
wait "$pid"
SIGNAL
chmod +x "$work/signal_window.sh"
for signal in HUP TERM; do
    rm -f "$work/signal.keys"
    (cd "$work" && timeout 60 "$with_xvfb" ./signal_window.sh "$vorth" "$signal")
    signal_status=$?
    [ "$signal_status" = 200 ] && grep -q "^clock " "$work/signal.keys" ||
        fail "SIG$signal to a window: status $signal_status, record: $(head -c 100 "$work/signal.keys" 2>&1)"
done

# 13. The whole X session ended at once (SIGTERM to vorth and its X server together, as `timeout -s TERM
#     N with_xvfb.sh vorth` does), many times and at different moments: vorth never stays behind, whatever
#     its window was doing when the display went away.
left_behind=0
for attempt in $(seq 12); do
    rm -f "$work/teardown.pid"
    delay=$(awk -v a="$attempt" 'BEGIN { printf "%.2f", 1.2 + (a % 6) * 0.15 }')
    (cd "$work" && timeout -s TERM "$delay" "$with_xvfb" sh -c 'echo $$ > teardown.pid; exec "$0" --fresh -- a' "$vorth" \
        >/dev/null 2>&1)
    pid=$(cat "$work/teardown.pid" 2>/dev/null)
    [ -n "$pid" ] || continue
    for _ in $(seq 300); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        left_behind=$((left_behind + 1))
        kill -KILL "$pid" 2>/dev/null
    fi
done
[ "$left_behind" = 0 ] || fail "$left_behind of 12 vorths outlived their X session by 30 s"

if [ "$failures" != 0 ]; then
    echo "run_under_xvfb: $failures check(s) failed" >&2
    exit 1
fi
echo "run_under_xvfb: all passed"
