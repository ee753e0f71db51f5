#!/usr/bin/env bash
# deb_test.sh PACKAGE.deb: checks the Debian package: lintian --pedantic finds no error and no warning; it
# holds the games layout (/usr/games/vorth, its data in /usr/share/games/vorth, the man pages compressed,
# the binaries stripped and hardened); unpacked into a folder of its own (a moved prefix), it plays the
# golden menu walk headless and, in a window, a session of `vorth` alone that fills a fresh game directory
# from the games layout's data.
set -uo pipefail

deb=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
failures=0
fail() { echo "deb_test: FAILED: $*" >&2; failures=$((failures + 1)); }

report=$(lintian --pedantic --fail-on error,warning "$deb" 2>&1)
lintian_status=$?
report=$(grep -v 'running with root privileges' <<< "$report")
if [ "$lintian_status" != 0 ]; then
    fail "lintian --pedantic (status $lintian_status): $report"
elif [ -n "$report" ]; then
    echo "$report"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"
dpkg-deb -x "$deb" "$root" || { echo "deb_test: dpkg-deb -x failed" >&2; exit 1; }
for file in usr/games/vorth usr/games/vorth-cpr usr/share/doc/vorth/copyright usr/share/doc/vorth/changelog.gz \
            usr/share/man/man6/vorth.6.gz usr/share/man/man1/vorth-cpr.1.gz \
            usr/share/applications/org.vorth.vorth.desktop usr/share/metainfo/org.vorth.vorth.metainfo.xml \
            usr/share/icons/hicolor/64x64/apps/vorth.png; do
    [ -f "$root/$file" ] || fail "the package lacks /$file"
done
ls "$root"/usr/lib/*/vorth/vorth-window.so > /dev/null 2>&1 || fail "the package lacks the window module vorth-window.so"
[ "$(ls "$root/usr/share/games/vorth" | wc -l)" = 18 ] || fail "/usr/share/games/vorth does not hold the 18 data files"
[ ! -e "$root/usr/bin" ] || fail "the package has /usr/bin: $(ls "$root/usr/bin")"
for program in vorth vorth-cpr; do
    binary="$root/usr/games/$program"
    file "$binary" | grep -q 'pie executable.*, stripped' || fail "$program is not a stripped PIE: $(file -b "$binary")"
    readelf -d "$binary" | grep -q 'FLAGS.*BIND_NOW' || fail "$program is not linked with -z now"
    readelf -lW "$binary" | grep -q GNU_RELRO || fail "$program is not linked with -z relro"
done
grep -q '__.*_chk' <<< "$(nm -D "$root/usr/games/vorth")" || fail "vorth calls no fortified functions"
dpkg-deb -f "$deb" Depends | grep -q libsdl2 || fail "the package does not depend on SDL2"

# The unpacked package is a prefix moved away from /usr: vorth finds its data from its own folder.
vorth="$root/usr/games/vorth"
"$vorth" --version | grep -q '^vorth [0-9]' || fail "vorth --version: $("$vorth" --version 2>&1)"
"$root/usr/games/vorth-cpr" --version | grep -q "^vorth-cpr [0-9]" || fail "vorth-cpr --version"
mkdir -p "$work/run"
(cd "$work/run" && "$vorth" --headless --dir "$root/usr/share/games/vorth" \
    --keys "$source_dir/tests/golden/menu_walk.keys" --trace trace.txt -- menu > /dev/null 2>&1)
cmp -s "$work/run/trace.txt" "$source_dir/tests/golden/menu_walk.trace" ||
    fail "the golden menu walk from the package's data differs from tests/golden/menu_walk.trace"

run_window() {
    if [ -n "${DISPLAY:-}" ]; then "$@"; else "$source_dir/scripts/with_xvfb.sh" "$@"; fi
}
if [ -n "${DISPLAY:-}" ] || command -v Xvfb > /dev/null; then
    # Esc skips the introduction; in the menu, Up goes round to the last entry, which quits.
    printf '5 key Esc\n+1 key Esc\n+3 key Up\n+0.5 key Enter\n' > "$work/quit.keys"
    errors=$(cd "$work/run" && XDG_DATA_HOME="$work/xdg-data" XDG_CONFIG_HOME="$work/xdg-config" \
        SDL_AUDIODRIVER=dummy run_window timeout 120 "$vorth" --no-sound --keys "$work/quit.keys" 2>&1)
    status=$?
    [ "$status" = 0 ] && [ -z "$errors" ] || fail "the package's vorth played a session to status $status: $errors"
    got=$(ls "$work/xdg-data/vorth" 2>/dev/null | sort | tr '\n' ' ')
    want=$(ls "$root/usr/share/games/vorth" | sort | tr '\n' ' ')
    [ "$got" = "$want" ] || fail "the game directory holds '$got', not the data files '$want'"
else
    echo "deb_test: no display and no Xvfb, the window session is not played"
fi

if [ "$failures" != 0 ]; then
    echo "deb_test: $failures check(s) failed" >&2
    exit 1
fi
echo "deb_test: all passed"
