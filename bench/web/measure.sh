#!/usr/bin/env bash
# measure.sh: the web page's size, load-to-first-frame time and tab CPU while the menu blinks, measured in
# headless Chromium. Usage: bench/web/measure.sh [WEB_BUILD_DIR]   (default build-web, made by ./web.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
web=$(cd "${1:-$root/build-web}" && pwd)
chromium=${CHROMIUM:-$(command -v chromium || command -v chromium-browser)}
[ -d "$root/tests/web/node_modules/playwright-core" ] || (cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
source "$root/tests/web/static_server.sh"
log=$(mktemp)
start_static_server "$web" "$log" || { echo "measure: the static server did not start" >&2; exit 1; }
trap 'kill $static_server_pid; rm -f "$log"' EXIT
CHROMIUM="$chromium" node "$(dirname "$0")/measure.mjs" "http://127.0.0.1:$static_server_port/vorth.html" "$web"
