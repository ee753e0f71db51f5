#!/usr/bin/env bash
# web.sh: builds vorth for the browser into build-web/ and serves it.
# Usage: ./web.sh [--build-only] [PORT]   (default port 8000; the page is build-web/vorth.html)
# The data files come from a native build (build/data), made first; the browser build needs Debian's
# emscripten.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
vorth_ensure_packages "${VORTH_PLAY_PACKAGES[@]}" "${VORTH_WEB_PACKAGES[@]}"
serve=1
if [ "${1:-}" = "--build-only" ]; then serve=0; shift; fi
port="${1:-8000}"

# The data files, drawn by the native data generator. A build folder that has the tests keeps them (only
# the data is built here), so that they are never left behind, stale, for ctest to run.
options=(-DCMAKE_BUILD_TYPE=Release)
[ -f build/CMakeCache.txt ] || options+=(-DVORTH_TESTS=OFF -DVORTH_BENCHMARKS=OFF)
cmake -S . -B build "${options[@]}" > /dev/null
cmake --build build -j "$(nproc)" --target vorth-data
# Debian's emscripten finds its JavaScript packages there.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S src/web -B build-web -DCMAKE_BUILD_TYPE=Release -DVORTH_WEB_DATA="$PWD/build/data" > /dev/null
cmake --build build-web -j "$(nproc)"
[ "$serve" = 1 ] || exit 0

echo "Serving vorth at http://127.0.0.1:$port/vorth.html (Ctrl+C stops)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web
