#!/usr/bin/env bash
# run.sh: the web host in headless Chromium. Plays a key script in the page and in the headless host and
# compares their snapshots pixel for pixel, then the page's own keyboard, storage and reset; the same in a
# browser that cannot hand its canvas to a worker; the page's sound against the headless host's; then the
# page on a phone's touch screen, the page's buttons and marks beside the picture, rewind and resume, two
# tabs at once, key scripts refused, and the page installed and played offline; and the messages between
# the page and its worker against their table.
# Usage: tests/web/run.sh NATIVE_BUILD_DIR WEB_BUILD_DIR
# Needs chromium on PATH (or $CHROMIUM) and node; installs its npm packages into tests/web/node_modules.
# Exit status 2: the tools are missing (the caller skips the test), 1: a check failed.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
native=$(cd "${1:-build}" && pwd)
web=$(cd "${2:-build-web}" && pwd)
[ -d "$web/site" ] && web="$web/site"  # the build folder's site
chromium=${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
[ -n "$chromium" ] || { echo "web test: no chromium on PATH" >&2; exit 2; }
# The site's files: the service worker's list of what it keeps, and the service worker.
[ -e "$web/vorth-sw.js" ] || { echo "web test: $web/vorth-sw.js is missing (./web.sh builds it)" >&2; exit 2; }
files="$(sed -n "s/^const files = \[\(.*\)\];$/\1/p" "$web/vorth-sw.js" | tr -d "',") vorth-sw.js"
for file in $files; do
    [ -e "$web/$file" ] || { echo "web test: $web/$file is missing (./web.sh builds it)" >&2; exit 2; }
done
if [ ! -d "$here/node_modules/playwright-core" ] || [ ! -d "$here/node_modules/pngjs" ]; then
    (cd "$here" && npm ci --no-audit --no-fund --loglevel=error) || { echo "web test: npm ci failed" >&2; exit 2; }
fi

work=$(mktemp -d)
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The headless host's snapshots of the scripts: the menu walk in a fresh game directory, the menu of a
# qualified pilot in one that holds the qualification file.
mkdir -p "$work/game" "$work/qualified" "$work/headless" "$work/site"
cp -r "$native/data/." "$work/game/"
cp -r "$native/data/." "$work/qualified/"
: > "$work/qualified/RUZ.001"
headless() {
    (cd "$work/headless" && "$native/vorth" --headless --batch --dir "$1" --keys "$here/$2" --limit 25 > /dev/null)
    local status=$?
    [ "$status" = 124 ] || [ "$status" = 0 ] || { echo "web test: headless $2 ended with status $status" >&2; exit 1; }
}
headless "$work/game" menu_to_training.keys
headless "$work/qualified" qualified.keys

# The page, served from a folder of its own with the script beside it.
for file in $files; do mkdir -p "$(dirname "$work/site/$file")" && ln -s "$web/$file" "$work/site/$file"; done
cp "$here"/*.keys "$work/site/"
source "$here/static_server.sh"
started=0
start_static_server "$work/site" "$work/server.log" && started=1
server=$static_server_pid
[ "$started" = 1 ] || { echo "web test: the static server did not start" >&2; exit 1; }

url="http://127.0.0.1:$static_server_port/vorth.html"
status=0
# The messages between the page and its worker against their table in docs/WEB.md (no browser).
timeout 60 node "$here/protocol_test.mjs" || status=1
CHROMIUM="$chromium" timeout 300 node "$here/browser_test.mjs" "$url" "$here" "$work/headless" \
    "$native/web-test-failures" || status=1
# A browser that cannot hand the canvas to the worker: the page draws the rows the worker sends, and the CRT look.
CHROMIUM="$chromium" timeout 300 node "$here/fallback_test.mjs" "$url" "$work/headless" "$native/web-test-failures" ||
    status=1
# The page's sound against the headless host's WAV: whole, in time, asleep in silence.
CHROMIUM="$chromium" timeout 300 node "$here/sound_test.mjs" "$url" "$native" "$work" || status=1
# The phone: touch controls, their layout, and a session played by touch replayed in the headless host.
CHROMIUM="$chromium" timeout 300 node "$here/touch_test.mjs" "$url" "$native" "$work" "$native/web-test-failures" ||
    status=1
# The page's own buttons, its note and the rewind mark beside the picture, on pages of many shapes.
CHROMIUM="$chromium" timeout 300 node "$here/layout_test.mjs" "$url" || status=1
# Rewind and resume: a session run back with Backspace replayed in the headless host; a hidden tab reloaded.
CHROMIUM="$chromium" timeout 300 node "$here/rewind_test.mjs" "$url" "$native" "$work" "$native/web-test-failures" ||
    status=1
# Two tabs of one browser: neither undoes the files the other saved.
CHROMIUM="$chromium" timeout 300 node "$here/tabs_test.mjs" "$url" || status=1
# The page and the game's worker: files that cannot be loaded are told; every question gets an answer.
CHROMIUM="$chromium" timeout 300 node "$here/worker_test.mjs" "$url" || status=1
# A key script that cannot be played is refused as the native host refuses it, and nothing runs.
CHROMIUM="$chromium" timeout 300 node "$here/keys_test.mjs" "$web" "$native" "$work" || status=1
# The installable page: its manifest and icons, offline after one visit, a new build taken up.
CHROMIUM="$chromium" timeout 300 node "$here/offline_test.mjs" "$web" "$work" || status=1
exit "$status"
