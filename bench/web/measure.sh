#!/usr/bin/env bash
# measure.sh: the page's figures in headless Chromium, beside a plain canvas page doing the same kind of
# work, each page in a browser of its own (bench/run.sh's page section: the blinking menu and the combat,
# sharp and CRT: the game's worker, the page's main thread, the compositor and all of the page's
# processes; the time to "click to start" and to the first picture; the page's size).
# Usage: bench/web/measure.sh [--quick] [WEB_BUILD_DIR]   (default build-web, made by ./web.sh)
#        bench/web/measure.sh --profile [WEB_BUILD_DIR]: a sampling profile of the page's main thread at the
#        blinking menu instead (profile.mjs); a build linked with --profiling-funcs names its WebAssembly
#        functions.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
quick=()
profile=0
while [ $# -gt 0 ]; do
    case $1 in
        --profile) profile=1; shift ;;
        --quick) quick=(--quick); shift ;;
        *) break ;;
    esac
done
web=$(cd "${1:-$root/build-web}" && pwd)
[ -d "$web/site" ] && web="$web/site"  # the build folder's site
if [ "$profile" = 0 ]; then
    exec python3 "$root/bench/run.py" "${quick[@]}" --only page --web "$web"
fi
chromium=${CHROMIUM:-$(command -v chromium || command -v chromium-browser)}
[ -d "$root/tests/web/node_modules/playwright-core" ] || (cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
source "$root/tests/web/static_server.sh"
site=$(mktemp -d)
for file in "$web"/vorth* "$web/icons"; do ln -s "$file" "$site/"; done
start_static_server "$site" "$site/server.log" || { echo "measure: the static server did not start" >&2; exit 1; }
trap 'kill $static_server_pid; rm -rf "$site"' EXIT
CHROMIUM="$chromium" node "$(dirname "$0")/profile.mjs" "http://127.0.0.1:$static_server_port/vorth.html"
