#!/usr/bin/env bash
# measure.sh: the web page's size, load-to-first-frame time and tab CPU while the menu blinks (beside a
# plain canvas page blinking the same bar as often), measured in headless Chromium.
# Usage: bench/web/measure.sh [--profile] [WEB_BUILD_DIR]   (default build-web, made by ./web.sh)
# --profile: instead, a sampling profile of the page's main thread at the blinking menu (profile.mjs); a
# build linked with --profiling-funcs names its WebAssembly functions.
set -euo pipefail
profile=0
if [ "${1:-}" = --profile ]; then profile=1; shift; fi
root=$(cd "$(dirname "$0")/../.." && pwd)
web=$(cd "${1:-$root/build-web}" && pwd)
chromium=${CHROMIUM:-$(command -v chromium || command -v chromium-browser)}
[ -d "$root/tests/web/node_modules/playwright-core" ] || (cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
source "$root/tests/web/static_server.sh"
# The page and the plain page beside it, served from one folder.
site=$(mktemp -d)
for file in "$web"/vorth* "$web/icons" "$root/bench/web/plain.html"; do ln -s "$file" "$site/"; done
log="$site/server.log"
start_static_server "$site" "$log" || { echo "measure: the static server did not start" >&2; exit 1; }
trap 'kill $static_server_pid; rm -rf "$site"' EXIT
if [ "$profile" = 1 ]; then
    CHROMIUM="$chromium" node "$(dirname "$0")/profile.mjs" "http://127.0.0.1:$static_server_port/vorth.html"
    exit
fi
CHROMIUM="$chromium" node "$(dirname "$0")/measure.mjs" "http://127.0.0.1:$static_server_port/vorth.html" "$web"
