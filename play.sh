#!/usr/bin/env bash
# play.sh: builds vorth (release) and starts the game in its window. The build shows its progress in one
# line; its whole log (build/play-build.log) is shown only when it fails.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
vorth_ensure_packages "${VORTH_PLAY_PACKAGES[@]}"
mkdir -p build
log=build/play-build.log
echo "Building vorth into build/ ..."
# On a terminal the line is rewritten with the build's progress; otherwise nothing more until it is done.
progress() {
    local line
    while IFS= read -r line; do
        if [ -t 1 ] && [[ $line =~ ^\[\ *([0-9]+)%\] ]]; then
            printf '\r\033[K[%3s%%] %.70s' "${BASH_REMATCH[1]}" "${line#*] }"
        fi
    done
    [ -t 1 ] && printf '\r\033[K'
    return 0
}
# A first build leaves the tests and benchmarks out; a build folder that has them (./test.sh made it) keeps
# them, so that they are never left behind, stale, for ctest to run.
options=(-DCMAKE_BUILD_TYPE=Release)
[ -f build/CMakeCache.txt ] || options+=(-DVORTH_TESTS=OFF -DVORTH_BENCHMARKS=OFF)
set +e
{
    cmake -S . -B build "${options[@]}" &&
        cmake --build build -j "$(nproc)"
} 2>&1 | tee "$log" | progress
status=${PIPESTATUS[0]}
set -e
if [ "$status" != 0 ]; then
    cat "$log"
    echo "play.sh: the build failed (its log is in $log)" >&2
    exit 1
fi
echo "Built. Starting the game."
exec ./build/vorth "$@"
