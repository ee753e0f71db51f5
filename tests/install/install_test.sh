#!/usr/bin/env bash
# install_test.sh BUILD_DIR: installs the build into a temporary prefix, moves the prefix away (so nothing
# can lean on the build tree or on the path it was installed to), checks the desktop files and man pages,
# plays the golden menu walk headless from the installed data, plays a session in a window (when a display
# is there) in a fresh game directory, and builds the Debian package.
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

for file in bin/vorth bin/vorth-cpr share/applications/org.vorth.vorth.desktop \
            share/metainfo/org.vorth.vorth.metainfo.xml share/man/man6/vorth.6 share/man/man1/vorth-cpr.1 \
            share/icons/hicolor/48x48/apps/vorth.png share/icons/hicolor/256x256/apps/vorth.png; do
    [ -f "$prefix/$file" ] || fail "$file is not installed"
done
data_files=$(ls "$prefix/share/vorth" | wc -l)
[ "$data_files" = 18 ] || fail "share/vorth holds $data_files files, not the 18 data files"
desktop-file-validate "$prefix/share/applications/org.vorth.vorth.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/org.vorth.vorth.metainfo.xml" > /dev/null ||
    fail "appstreamcli validate"
for page in "$prefix/share/man/man6/vorth.6" "$prefix/share/man/man1/vorth-cpr.1"; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
    [ -z "$warnings" ] || fail "man $page: $warnings"
done

# The installed program, headless, in the installed (shared, read-only for a player) data folder.
mkdir -p "$work/run"
(cd "$work/run" && "$prefix/bin/vorth" --headless --dir "$prefix/share/vorth" \
    --keys "$source_dir/tests/golden/menu_walk.keys" --trace trace.txt -- menu > /dev/null 2>&1)
status=$?
[ "$status" = 1 ] || fail "the golden menu walk from the installed data ended with status $status"
cmp -s "$work/run/trace.txt" "$source_dir/tests/golden/menu_walk.trace" ||
    fail "the golden menu walk from the installed data differs from tests/golden/menu_walk.trace"
[ "$(ls "$prefix/share/vorth" | wc -l)" = 18 ] || fail "a headless run wrote into the data folder"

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
    want=$(ls "$prefix/share/vorth" | sort | tr '\n' ' ')
    [ "$got" = "$want" ] || fail "the game directory holds '$got', not the data files '$want'"
else
    echo "install_test: no display, the window session is not played"
fi

# The Debian package.
if command -v cpack > /dev/null && command -v dpkg-deb > /dev/null; then
    if (cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" > cpack.log 2>&1); then
        deb=$(ls "$work"/deb/*.deb 2>/dev/null | head -n 1)
        if [ -z "$deb" ]; then
            fail "cpack -G DEB made no .deb"
        else
            contents=$(dpkg-deb -c "$deb")
            for file in ./usr/bin/vorth ./usr/share/vorth/rnd.dat ./usr/share/applications/org.vorth.vorth.desktop; do
                grep -q " $file\$" <<< "$contents" || fail "the .deb lacks $file"
            done
            dpkg-deb -f "$deb" Depends | grep -q libsdl2 || fail "the .deb does not depend on SDL2"
            ! dpkg-deb -f "$deb" Description | grep -q ';' || fail "the .deb's description has a list separator in it"
        fi
    else
        fail "cpack -G DEB: $(tail -n 5 "$work/cpack.log")"
    fi
fi

if [ "$failures" != 0 ]; then
    echo "install_test: $failures check(s) failed" >&2
    exit 1
fi
echo "install_test: all passed"
