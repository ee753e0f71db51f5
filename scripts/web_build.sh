#!/usr/bin/env bash
# web_build.sh DIR DATA [CMAKE_OPTION...]: the browser build, the whole project configured with Debian's
# emscripten into DIR, packing the data files of a native build's DATA folder; its site is DIR/site.
# VORTH_JOBS: the build's jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
dir="$1" data="$2"
shift 2
# A folder configured from src/web alone (the browser build before it was part of the one build) cannot
# be configured from the top: it is made afresh.
if grep -qs '^CMAKE_HOME_DIRECTORY:INTERNAL=.*/src/web$' "$dir/CMakeCache.txt"; then rm -rf "$dir"; fi
# Debian's emscripten finds its JavaScript packages there.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B "$dir" -DVORTH_WEB_DATA="$data" "$@" > /dev/null
cmake --build "$dir" -j "${VORTH_JOBS:-$(nproc)}"
