#!/usr/bin/env bash
# wine_test.sh: the Windows build under Wine, against the Linux build. The golden runs headless (traces,
# screenshots, WAVs, console output and the files the program wrote, byte for byte); the same statuses and
# messages for refused options and unwritable outputs; Ctrl+C headless; the picture tool round-tripping
# every data file (through files and pipes); names outside ASCII; a link planted where a file is written
# and a full disk (a small Wine drive on a tmpfs): no torn file; a whole mission played in a window (Xvfb,
# SDL's dummy audio) to the Linux window's end and record; a window stopped by Ctrl+C and one closed as
# Windows closes it, each leaving its record and resume file; and `vorth.exe` alone filling its game
# directory in %APPDATA%\vorth, where the settings go too.
# Usage: tests/windows/wine_test.sh NATIVE_BUILD_DIR WINDOWS_FOLDER
# WINDOWS_FOLDER is the Windows build folder, the release folder or the release's zip (unpacked here).
# Exit status 2: the tools are missing (the caller skips the test), 1: a check failed.
set -uo pipefail
# Nothing here reads the terminal: the programs run with no input.
exec < /dev/null

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
native=$(cd "${1:-build}" && pwd)
windows=${2:-build-windows}
for tool in wine wineserver Xvfb xwininfo xdotool; do
    command -v "$tool" > /dev/null || { echo "wine test: $tool is missing" >&2; exit 2; }
done

failures=0
fail() { echo "wine test: FAILED: $*" >&2; failures=$((failures + 1)); }
started=$(date +%s.%N)
section_started=$started
section() {
    local now
    now=$(date +%s.%N)
    [ -n "${section_name:-}" ] && awk -v name="$section_name" -v a="$section_started" -v b="$now" \
        'BEGIN { printf "wine test: %s: %.1f s\n", name, b - a }'
    true
    section_name=$1
    section_started=$now
}

work=$(mktemp -d)
mounted=""
cleanup() {
    # The test's own Wine server only (with the processes of its prefix), never another prefix's.
    [ -d "$work/wine" ] && WINEPREFIX="$work/wine" wineserver -k 2> /dev/null
    [ -n "$mounted" ] && umount "$mounted" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT
if [[ "$windows" == *.zip ]]; then
    [ -f "$windows" ] || { echo "wine test: $windows is missing (scripts/windows.sh builds it)" >&2; exit 2; }
    zip=$(realpath "$windows")
    mkdir -p "$work/release" && (cd "$work/release" && cmake -E tar xf "$zip")
    windows=$(find "$work/release" -mindepth 1 -maxdepth 1 -type d | head -n 1)
fi
windows=$(cd "$windows" && pwd)
for file in "$native/vorth" "$native/vorth-cpr" "$windows/vorth.exe" "$windows/vorth-cpr.exe" "$windows/data/rnd.dat"; do
    [ -e "$file" ] || { echo "wine test: $file is missing (scripts/windows.sh builds it)" >&2; exit 2; }
done
# A Wine of its own for the test: its own prefix (so its own server and processes), 64-bit only, quiet,
# in a UTF-8 locale (command-line arguments reach the program as the locale encodes them).
export WINEPREFIX="$work/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/no-config"
vorth_exe="$windows/vorth.exe"
cpr_exe="$windows/vorth-cpr.exe"
with_xvfb="$source_dir/scripts/with_xvfb.sh"
# A folder with the game's data files.
game_folder() {
    mkdir -p "$1" && cp "$windows"/data/*.cpr "$windows"/data/*.dat "$1/"
}

section "Wine's first start"
wineboot -i > /dev/null 2>&1 || { echo "wine test: wineboot failed" >&2; exit 2; }
wine "$vorth_exe" --version > "$work/version.txt" 2>&1
[ "$(cat "$work/version.txt")" = "$("$native/vorth" --version)" ] || fail "vorth.exe --version said: $(cat "$work/version.txt")"
for data in "$windows"/data/*.cpr "$windows"/data/*.dat; do
    cmp -s "$data" "$native/data/$(basename "$data")" || fail "$(basename "$data") is not drawn as on Linux"
done

# 1. The golden runs headless: every output and every file left in the directory the same bytes.
section "golden runs headless"
golden=("menu_walk|menu|1" "title_intro||3" "mission_pass|a b c|1")
for entry in "${golden[@]}"; do
    IFS='|' read -r name arguments wanted <<< "$entry"
    for side in linux windows; do
        dir="$work/golden-$name/$side"
        game_folder "$dir"
        cp "$source_dir/tests/golden/$name.keys" "$dir/keys.txt"
        outputs=(--keys keys.txt --trace trace.txt --screenshot end.png --wav sound.wav --console console.txt)
        # shellcheck disable=SC2086  # the program's arguments are words
        if [ "$side" = linux ]; then
            (cd "$dir" && "$native/vorth" --headless "${outputs[@]}" -- $arguments > stdout.txt 2> stderr.txt)
        else
            (cd "$dir" && wine "$vorth_exe" --headless "${outputs[@]}" -- $arguments > stdout.txt 2> stderr.txt)
        fi
        echo $? > "$dir/status"
    done
    linux="$work/golden-$name/linux"
    win="$work/golden-$name/windows"
    [ "$(cat "$win/status")" = "$wanted" ] || fail "$name: vorth.exe ended with $(cat "$win/status"), not $wanted"
    cmp -s "$win/trace.txt" "$source_dir/tests/golden/$name.trace" || fail "$name: the trace is not the golden one"
    listing_linux=$(cd "$linux" && ls -A | tr '\n' ' ')
    listing_windows=$(cd "$win" && ls -A | tr '\n' ' ')
    [ "$listing_linux" = "$listing_windows" ] || fail "$name: files left: $listing_windows; on Linux: $listing_linux"
    for file in $(cd "$linux" && ls -A); do
        cmp -s "$linux/$file" "$win/$file" || fail "$name: $file differs from the Linux build's"
    done
done
# Standard output carries the same bytes too (no carriage returns).
dir="$work/golden-mission_pass/windows"
rm -f "$dir/RUZ.001"
(cd "$dir" && wine "$vorth_exe" --headless --keys keys.txt --trace - -- a b c > trace-stdout.txt 2> /dev/null)
cmp -s "$dir/trace-stdout.txt" "$source_dir/tests/golden/mission_pass.trace" || fail "--trace - differs from the golden trace"

# 1b. The same command line, statuses and messages: refused options and outputs that cannot be written.
section "the same messages"
dir="$work/messages"
game_folder "$dir"
cases=("--bogus" "--headless --keys missing.keys -- a" "--headless --dir nowhere -- a"
    "--headless --trace no/such/trace.txt -- a" "--headless --record no/such/record.keys -- a"
    "--headless --screenshot no/such/end.png --limit 1 -- a" "--headless --wav no/such/sound.wav -- a"
    "--headless --limit 0 -- a" "--headless --clock 25:00:00.00 -- a" "--headless --limit 2 -- a" "--fullscreen --headless -- a")
for arguments in "${cases[@]}"; do
    # shellcheck disable=SC2086  # the arguments are words
    linux=$(cd "$dir" && "$native/vorth" $arguments 2>&1)
    linux_status=$?
    # shellcheck disable=SC2086
    windows_said=$(cd "$dir" && wine "$vorth_exe" $arguments 2>&1)
    windows_status=$?
    [ "$windows_said" = "$linux" ] && [ "$windows_status" = "$linux_status" ] ||
        fail "vorth.exe $arguments: status $windows_status, said '$windows_said'; on Linux $linux_status, '$linux'"
done

# 2. Ctrl+C (Wine turns SIGINT into the console's Ctrl+C) stops a headless run with its record written,
#    and vorth ends as Ctrl+C ends a Windows program (0xC000013A, of which a POSIX parent sees 0x3A).
section "Ctrl+C headless"
dir="$work/interrupted"
game_folder "$dir"
# The key script's snapshot at the first virtual second tells that the run is being played; a minute is
# only the bound of a failure.
printf '1 snap running.png\n' > "$dir/running.keys"
(cd "$dir" && exec wine "$vorth_exe" --headless --limit 10000000 --keys running.keys --record record.keys -- a \
    > /dev/null 2> stderr.txt) &
pid=$!
for _ in $(seq 600); do
    [ -e "$dir/running.png" ] && break
    sleep 0.1
done
kill -INT "$pid"
wait "$pid"
status=$?
[ "$status" = 58 ] || fail "Ctrl+C headless: status $status, not 58 (0xC000013A): $(cat "$dir/stderr.txt")"
[ "$(head -n 1 "$dir/record.keys" 2> /dev/null)" = "clock 00:00:00.00" ] || fail "Ctrl+C headless: no record written"

# 3. The picture tool round-trips every picture: decoded to the Linux tool's PNG, encoded back to the
#    same file, also through standard input and output, and as the raw CGA image.
section "the picture tool"
dir="$work/cpr"
game_folder "$dir"
for picture in "$dir"/*.cpr; do
    name=$(basename "$picture" .cpr)
    (cd "$dir" && "$native/vorth-cpr" --quiet decode "$name.cpr" "$name.linux.png" &&
        wine "$cpr_exe" --quiet decode "$name.cpr" "$name.png" && wine "$cpr_exe" --quiet encode "$name.png" "$name.again.cpr" &&
        wine "$cpr_exe" --quiet --raw decode "$name.cpr" "$name.raw" &&
        wine "$cpr_exe" --quiet --raw encode "$name.raw" "$name.raw.cpr") 2> "$dir/stderr.txt" ||
        { fail "vorth-cpr.exe on $name.cpr: $(cat "$dir/stderr.txt")"; continue; }
    cmp -s "$dir/$name.png" "$dir/$name.linux.png" || fail "vorth-cpr.exe decoded $name.cpr otherwise than on Linux"
    cmp -s "$dir/$name.again.cpr" "$picture" || fail "$name.cpr decoded and encoded again is not the same file"
    cmp -s "$dir/$name.raw.cpr" "$picture" || fail "$name.cpr as a raw image and back is not the same file"
done
(cd "$dir" && wine "$cpr_exe" --quiet decode menu1.cpr - | wine "$cpr_exe" --quiet encode - piped.cpr) 2> "$dir/stderr.txt"
cmp -s "$dir/piped.cpr" "$dir/menu1.cpr" || fail "menu1.cpr through a pipe is not the same file: $(cat "$dir/stderr.txt")"

# 4. Names outside ASCII: the folder, the key script and every output, found under the same names.
section "names outside ASCII"
place="$work/spiel-äöü ß-日本語"
game_folder "$place"
# The key script's snapshot named outside ASCII too.
sed 's/snap menu_walk.png/snap schnappschuss-ö.png/' "$source_dir/tests/golden/menu_walk.keys" > "$place/tästen.keys"
(cd "$work" && wine "$vorth_exe" --headless --dir "$place" --keys "$place/tästen.keys" --trace "$place/spur-é.txt" \
    --screenshot "$place/bild-ü.png" -- menu > /dev/null 2> "$work/ascii.err")
status=$?
[ "$status" = 1 ] || fail "a folder named outside ASCII: status $status: $(cat "$work/ascii.err")"
cmp -s "$place/spur-é.txt" "$source_dir/tests/golden/menu_walk.trace" || fail "the trace under a name outside ASCII"
cmp -s "$place/bild-ü.png" "$work/golden-menu_walk/linux/end.png" || fail "the screenshot under a name outside ASCII"
cmp -s "$work/schnappschuss-ö.png" "$work/golden-menu_walk/linux/menu_walk.png" || fail "the snapshot named outside ASCII"
bad_name="$work/nichts-ö/tästen.keys"
said=$(wine "$vorth_exe" --headless --keys "$bad_name" -- menu 2>&1 > /dev/null)
grep -qF "$bad_name" <<< "$said" || fail "a missing key script outside ASCII was named so: $said"

# 5. A link planted where the program writes: replaced by the file, never written through; the target
#    and everything else stay as they were.
section "a planted link"
dir="$work/link"
game_folder "$dir"
cp "$source_dir/tests/golden/mission_pass.keys" "$dir/keys.txt"
printf 'not to be written\n' > "$work/outside.txt"
ln -s "$work/outside.txt" "$dir/RUZ.001"
(cd "$dir" && wine "$vorth_exe" --headless --keys keys.txt -- a b c > /dev/null 2> "$dir/stderr.txt")
status=$?
[ "$status" = 1 ] || fail "the mission with a link at RUZ.001: status $status: $(cat "$dir/stderr.txt")"
[ "$(cat "$work/outside.txt")" = "not to be written" ] || fail "the program wrote through a link planted at RUZ.001"
[ -f "$dir/RUZ.001" ] && [ ! -L "$dir/RUZ.001" ] && cmp -s "$dir/RUZ.001" "$work/golden-mission_pass/linux/RUZ.001" ||
    fail "RUZ.001 did not replace the link planted there"
left=$(cd "$dir" && ls -A | grep -c '\.tmp$')
[ "$left" = 0 ] || fail "a planted link left $left temporary files"

# 6. A full disk: a small tmpfs as Wine's drive D:, filled up. The menu walk's snapshot cannot be written:
#    vorth says so and ends with its own status, as on Linux; the old picture of that name stays whole, and
#    no temporary file is left behind.
section "a full disk"
small="$work/small"
mkdir -p "$small"
if mount -t tmpfs -o size=1m tmpfs "$small" 2> /dev/null; then
    mounted=$small
    ln -sfn "$small" "$WINEPREFIX/dosdevices/d:"
    cp "$source_dir/tests/golden/menu_walk.keys" "$windows"/data/*.cpr "$windows"/data/*.dat "$small/"
    printf 'the old picture\n' > "$small/menu_walk.png"
    cp "$small/menu_walk.png" "$work/old-picture"
    dd if=/dev/zero of="$small/filler" bs=1k 2> /dev/null
    # Started in the drive's folder, which Wine gives the program as D:\.
    (cd "$small" && wine "$vorth_exe" --headless --dir 'D:\' --keys 'D:\menu_walk.keys' -- menu > /dev/null 2> "$work/full.err")
    status=$?
    [ "$status" = 125 ] || fail "the menu walk on a full disk: status $status: $(cat "$work/full.err")"
    grep -q "cannot write menu_walk.png: No space left on device$" "$work/full.err" ||
        fail "the menu walk on a full disk said: $(cat "$work/full.err")"
    cmp -s "$small/menu_walk.png" "$work/old-picture" || fail "a full disk tore menu_walk.png"
    left=$(cd "$small" && ls -A | grep -c '\.tmp$')
    [ "$left" = 0 ] || fail "a full disk left $left temporary files"
    rm -f "$WINEPREFIX/dosdevices/d:"
    umount "$small" && mounted=""
else
    echo "wine test: a full disk skipped: no tmpfs could be mounted (it needs root)"
fi

# 7. A whole mission in a window, under Wine and in the Linux build's window at the same time: the same
#    end, the same RUZ.001 and the same record.
section "a mission in a window"
# Wine's desktop process, started by the headless runs above without a display, cannot show windows.
wineserver -k 2> /dev/null
wineserver -w 2> /dev/null
for side in linux windows; do
    game_folder "$work/window-$side"
    cp "$source_dir/tests/golden/mission_pass.keys" "$work/window-$side/keys.txt"
done
(cd "$work/window-linux" && timeout 300 "$with_xvfb" "$native/vorth" --keys keys.txt --record record.keys -- a b c \
    > /dev/null 2> stderr.txt; echo $? > status) &
linux_window=$!
(cd "$work/window-windows" && timeout 300 "$with_xvfb" wine "$vorth_exe" --keys keys.txt --record record.keys -- a b c \
    > /dev/null 2> stderr.txt; echo $? > status)
wait "$linux_window"
[ "$(cat "$work/window-windows/status")" = 1 ] ||
    fail "the mission in a window under Wine ended with $(cat "$work/window-windows/status"): $(cat "$work/window-windows/stderr.txt")"
[ "$(cat "$work/window-windows/status")" = "$(cat "$work/window-linux/status")" ] || fail "the Linux window ended otherwise"
cmp -s "$work/window-windows/record.keys" "$work/window-linux/record.keys" || fail "the window's record differs from Linux's"
cmp -s "$work/window-windows/RUZ.001" "$work/golden-mission_pass/linux/RUZ.001" || fail "the window's RUZ.001 differs"

# 8. A window stopped: Ctrl+C (SIGINT, which Wine makes the console's Ctrl+C) and closed as Windows closes
#    a program's windows (taskkill without /F: WM_CLOSE). Each ends with the closed window's 200 and
#    leaves the record and the resume file.
section "a window stopped"
cat > "$work/stop_window.sh" << 'STOP'
#!/usr/bin/env bash
# stop_window.sh VORTH.EXE int|close: the menu in a window under Wine, stopped once its window shows.
wine "$1" --fresh --record stopped.keys -- a > /dev/null 2> stderr.txt &
pid=$!
shown=""
for _ in $(seq 300); do
    xwininfo -root -tree 2> /dev/null | grep -q '"vorth": ("vorth.exe"' && { shown=yes; break; }
    sleep 0.1
done
[ -n "$shown" ] || { kill "$pid"; wait "$pid"; exit 3; }
# The run is being played once the window's events are served: F12, sent again every two seconds until
# then, has written its screenshot (a minute as a bound only).
id=$(xwininfo -root -tree 2> /dev/null | awk '/"vorth": \("vorth.exe"/ { print $1; exit }')
for i in $(seq 600); do
    compgen -G 'shot*.png' > /dev/null && break
    [ $((i % 20)) = 1 ] && xdotool key --window "$id" F12 2> /dev/null
    sleep 0.1
done
if [ "$2" = int ]; then kill -INT "$pid"; else wine taskkill /im vorth.exe > /dev/null 2>&1; fi
wait "$pid"
status=$?
wineserver -k
exit "$status"
STOP
chmod +x "$work/stop_window.sh"
for how in int close; do
    dir="$work/stop-$how"
    game_folder "$dir"
    (cd "$dir" && timeout 120 "$with_xvfb" "$work/stop_window.sh" "$vorth_exe" "$how")
    status=$?
    [ "$status" = 200 ] || fail "a window stopped by $how: status $status: $(grep -v 'X connection' "$dir/stderr.txt")"
    [ "$(head -n 1 "$dir/stopped.keys" 2> /dev/null)" = "clock 00:00:00.00" ] || fail "a window stopped by $how: no record"
    [ -s "$dir/vorth.resume" ] || fail "a window stopped by $how: no resume file"
done

# 9. `vorth.exe` alone: the batch loop in a window, its game directory in %APPDATA%\vorth (made and filled
#    from the data folder beside the executable), and F11 remembered in the settings file there.
section "vorth.exe alone"
appdata=$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -type d -path '*/AppData/Roaming' | head -n 1)
printf '1 snap running.png\n11 key Space\n+4 key Up\n+0.5 key Enter\n' > "$work/batch.keys"
cat > "$work/batch_window.sh" << 'BATCH'
#!/usr/bin/env bash
# batch_window.sh VORTH.EXE: `vorth.exe` alone with a key script; F11 pressed in its window once the
# script's snapshot says that the run is being played (a minute as a bound only).
wine "$1" --keys batch.keys > /dev/null 2> batch.err &
pid=$!
for _ in $(seq 600); do
    id=$(xwininfo -root -tree 2> /dev/null | awk '/"vorth": \("vorth.exe"/ { print $1; exit }')
    [ -n "$id" ] && [ -e running.png ] && break
    sleep 0.1
done
[ -n "$id" ] && xdotool key --window "$id" F11 2> /dev/null
wait "$pid"
status=$?
wineserver -k
exit "$status"
BATCH
chmod +x "$work/batch_window.sh"
(cd "$work" && timeout 120 "$with_xvfb" ./batch_window.sh "$vorth_exe")
status=$?
[ "$status" = 0 ] || fail "vorth.exe alone: status $status: $(grep -v 'X connection' "$work/batch.err")"
if [ -z "$appdata" ]; then
    fail "the Wine prefix has no AppData\\Roaming folder"
else
    [ "$(ls "$appdata/vorth"/*.cpr "$appdata/vorth"/*.dat 2> /dev/null | wc -l)" = 18 ] ||
        fail "vorth.exe alone did not fill %APPDATA%\\vorth: $(ls "$appdata/vorth" 2>&1 | tr '\n' ' ')"
    grep -q '^sound = no$' "$appdata/vorth/vorth.conf" 2> /dev/null ||
        fail "F11 was not remembered in %APPDATA%\\vorth\\vorth.conf: $(cat "$appdata/vorth/vorth.conf" 2>&1)"
fi

section ""
awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "wine test: the whole Windows test: %.1f s\n", b - a }'
if [ "$failures" != 0 ]; then
    echo "wine test: $failures check(s) failed" >&2
    exit 1
fi
echo "wine test: all passed"
