#!/usr/bin/env bash
# web.sh: builds vorth for the browser into build-web/ and serves its site (build-web/site/).
# Usage: ./web.sh [--build-only] [--host ADDRESS] [PORT]   (default 127.0.0.1, port 8000; the page is vorth.html)
# The data files come from a native build (build/data), made first; the browser build needs Debian's
# emscripten, and serving it python3.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
vorth_ensure_packages "${VORTH_PLAY_PACKAGES[@]}" "${VORTH_WEB_PACKAGES[@]}"
serve=1
host=127.0.0.1
while [ $# -gt 0 ]; do
    case "$1" in
        --build-only) serve=0; shift ;;
        --host) [ $# -ge 2 ] || { echo "usage: ./web.sh [--build-only] [--host ADDRESS] [PORT]" >&2; exit 2; }
                host="$2"; shift 2 ;;
        *) break ;;
    esac
done
port="${1:-8000}"

# The data files, drawn by the native data generator. A build folder that has the tests keeps them (only
# the data is built here), so that they are never left behind, stale, for ctest to run.
options=(-DCMAKE_BUILD_TYPE=Release)
[ -f build/CMakeCache.txt ] || options+=(-DVORTH_TESTS=OFF -DVORTH_BENCHMARKS=OFF)
cmake -S . -B build "${options[@]}" > /dev/null
cmake --build build -j "$(nproc)" --target vorth-data
scripts/web_build.sh build-web "$PWD/build/data" -DCMAKE_BUILD_TYPE=Release
[ "$serve" = 1 ] || exit 0

shown="$host"
[ "$host" = 0.0.0.0 ] && shown=$(hostname -I 2>/dev/null | awk '{print $1}')
echo "Serving vorth at http://${shown:-$host}:$port/vorth.html (Ctrl+C stops)"
exec python3 -m http.server "$port" --bind "$host" --directory build-web/site
