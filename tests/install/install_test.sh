#!/usr/bin/env bash
# install_test.sh BUILD_DIR: installs the build into a temporary prefix, moves the prefix away (so nothing
# can lean on the build tree or on the path it was installed to), checks the desktop files and man pages,
# plays the golden menu walk headless from the installed data, plays a session in a window (when a display
# is there) in a fresh game directory; then installs into a prefix laid out as a home directory's ~/.local
# and checks that a screenshot and the qualification file land in the game directory only.
set -uo pipefail

build=$(cd "${1:-build}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
failures=0
fail() { echo "install_test: FAILED: $*" >&2; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/staged" > /dev/null || { echo "install_test: cmake --install failed" >&2; exit 1; }
mv "$work/staged" "$work/prefix"
prefix="$work/prefix"

for file in bin/vorth lib/vorth/vorth-window.so bin/vorth-cpr share/applications/org.vorth.vorth.desktop \
            share/metainfo/org.vorth.vorth.metainfo.xml share/man/man6/vorth.6.gz share/man/man1/vorth-cpr.1.gz \
            share/icons/hicolor/48x48/apps/vorth.png share/icons/hicolor/256x256/apps/vorth.png; do
    [ -f "$prefix/$file" ] || fail "$file is not installed"
done
data="$prefix/share/games/vorth"
data_files=$(ls "$data" | wc -l)
[ "$data_files" = 18 ] || fail "share/games/vorth holds $data_files files, not the 18 data files"
desktop-file-validate "$prefix/share/applications/org.vorth.vorth.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/org.vorth.vorth.metainfo.xml" > /dev/null ||
    fail "appstreamcli validate"
for page in "$prefix/share/man/man6/vorth.6.gz" "$prefix/share/man/man1/vorth-cpr.1.gz"; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
    [ -z "$warnings" ] || fail "man $page: $warnings"
done

# The installed program, headless, in the installed (shared, read-only for a player) data folder.
mkdir -p "$work/run"
(cd "$work/run" && "$prefix/bin/vorth" --headless --dir "$data" \
    --keys "$source_dir/tests/golden/menu_walk.keys" --trace trace.txt -- menu > /dev/null 2>&1)
status=$?
[ "$status" = 1 ] || fail "the golden menu walk from the installed data ended with status $status"
cmp -s "$work/run/trace.txt" "$source_dir/tests/golden/menu_walk.trace" ||
    fail "the golden menu walk from the installed data differs from tests/golden/menu_walk.trace"
[ "$(ls "$data" | wc -l)" = 18 ] || fail "a headless run wrote into the data folder"
# Playing a session in the data folder itself is refused before anything is written.
errors=$("$prefix/bin/vorth" --dir "$data/" 2>&1)
status=$?
[ "$status" = 125 ] && grep -q "is the folder of the installed data files" <<< "$errors" ||
    fail "vorth --dir DATA played in the installed data folder (status $status): $errors"

# A whole session in a window: the game directory is made and given exactly the data files.
if [ -n "${DISPLAY:-}" ]; then
    # Esc skips the introduction; in the menu, Up goes round to the last entry, which quits.
    printf '5 key Esc\n+1 key Esc\n+3 key Up\n+0.5 key Enter\n' > "$work/quit.keys"
    errors=$(cd "$work/run" && XDG_DATA_HOME="$work/xdg-data" XDG_CONFIG_HOME="$work/xdg-config" \
        SDL_AUDIODRIVER=dummy timeout 120 "$prefix/bin/vorth" --no-sound --keys "$work/quit.keys" 2>&1)
    status=$?
    [ "$status" = 0 ] || fail "the installed vorth played a session to status $status: $errors"
    [ -z "$errors" ] || fail "the installed vorth said: $errors"
    got=$(ls "$work/xdg-data/vorth" 2>/dev/null | sort | tr '\n' ' ')
    want=$(ls "$data" | sort | tr '\n' ' ')
    [ "$got" = "$want" ] || fail "the game directory holds '$got', not the data files '$want'"
else
    echo "install_test: no display, the window session is not played"
fi

# The README's install into ~/.local, here a home directory of the test's own: the data go into
# ~/.local/share/games/vorth, the game directory is ~/.local/share/vorth, and what the player makes lands
# there only: a screenshot (F12, sent to the window) in a session of `vorth` alone, the qualification file
# of a mission passed in that game directory, which the next session's menu then finds.
home="$work/home"
cmake --install "$build" --prefix "$home/.local" > /dev/null || fail "cmake --install --prefix ~/.local"
home_data="$home/.local/share/games/vorth"
game="$home/.local/share/vorth"
[ "$(ls "$home_data" 2>/dev/null | wc -l)" = 18 ] || fail "~/.local/share/games/vorth does not hold the 18 data files"
[ ! -e "$game" ] || fail "the install into ~/.local wrote into the game directory $game"
installed_before=$(cd "$home/.local" && find . | sort)
as_player() { (cd "$home" && env -u XDG_DATA_HOME HOME="$home" XDG_CONFIG_HOME="$home/.config" SDL_AUDIODRIVER=dummy "$@"); }
if [ -n "${DISPLAY:-}" ] && command -v xdotool > /dev/null; then
    # Esc twice skips the introduction; the script's snapshot tells that the menu is up. F12 is sent then,
    # and once its screenshot is written, Up goes round to the quit entry and Enter quits: each step waits
    # for what the program did, with two minutes as a bound only.
    printf '5 key Esc\n+1 key Esc\n+2 snap %s\n' "$work/menu.png" > "$work/shot.keys"
    as_player timeout 120 "$home/.local/bin/vorth" --no-sound --keys "$work/shot.keys" > "$work/shot.out" 2>&1 &
    session=$!
    until_file() { for _ in $(seq 1200); do compgen -G "$1" > /dev/null && return 0; sleep 0.1; done; return 1; }
    window=$(timeout 30 xdotool search --sync --name '^vorth' 2>/dev/null | head -n 1)
    [ -n "$window" ] && until_file "$work/menu.png" && xdotool windowfocus --sync "$window" key F12 2>/dev/null &&
        until_file "$game/shot*.png" && xdotool windowfocus --sync "$window" key Up Return 2>/dev/null
    wait "$session"
    status=$?
    [ "$status" = 0 ] || fail "the session in ~/.local ended with status $status: $(cat "$work/shot.out")"
    shots=$(ls "$game"/shot*.png 2>/dev/null | wc -l)
    [ "$shots" = 1 ] || fail "the game directory holds $shots screenshots, not 1: $(cat "$work/shot.out")"
else
    echo "install_test: no display or no xdotool, the screenshot is not taken"
fi
mkdir -p "$game"
[ -f "$game/rnd.dat" ] || as_player cp "$home_data"/* "$game/"
as_player "$home/.local/bin/vorth" --headless --dir "$game" --keys "$source_dir/tests/golden/mission_pass.keys" \
    -- a b c > /dev/null 2>&1
[ -f "$game/RUZ.001" ] || fail "the mission passed in the game directory left no RUZ.001 there"
if [ -n "${DISPLAY:-}" ]; then
    # The menu's main-mission entry, with the qualification file there, ends the session after its notice.
    printf '5 key Esc\n+1 key Esc\n+4 key Down\n+0.4 key Down\n+0.4 key Down\n+0.4 key Enter\n+2 key Enter\n' \
        > "$work/main.keys"
    as_player timeout 60 "$home/.local/bin/vorth" --no-sound --keys "$work/main.keys" > /dev/null 2>&1
    status=$?
    [ "$status" = 0 ] || fail "the next session did not find RUZ.001 in the game directory (status $status)"
fi
installed_after=$(cd "$home/.local" && find . -path ./share/vorth -prune -o -print | sort)
[ "$installed_after" = "$installed_before" ] || fail "the sessions changed the installed files: $(diff \
    <(echo "$installed_before") <(echo "$installed_after"))"
[ ! -e "$home_data/RUZ.001" ] && ! ls "$home_data"/shot* > /dev/null 2>&1 || fail "the player's files landed in the data"

if [ "$failures" != 0 ]; then
    echo "install_test: $failures check(s) failed" >&2
    exit 1
fi
echo "install_test: all passed"
