#!/usr/bin/env bash
# test.sh [release|debug]: builds vorth and runs every test. "debug" is the build with AddressSanitizer and
# UndefinedBehaviorSanitizer. Warnings are errors.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
vorth_ensure_packages "${VORTH_TEST_PACKAGES[@]}"
preset="${1:-release}"
case "$preset" in
    release) dir=build ;;
    debug) dir=build-debug ;;
    *) echo "usage: ./test.sh [release|debug]" >&2; exit 2 ;;
esac
cmake --preset "$preset" -DVORTH_WERROR=ON -DVORTH_TESTS=ON -DVORTH_BENCHMARKS=ON > /dev/null
cmake --build "$dir" -j "$(nproc)"
# The window host is tested for real in a virtual X display, with SDL's dummy audio driver.
export SDL_AUDIODRIVER=dummy
if [ -z "${DISPLAY:-}" ] && command -v Xvfb > /dev/null; then
    scripts/with_xvfb.sh ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
else
    ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
fi
# The whole program in a real window: a key script played in it, its record replayed headless.
tests/window/run_under_xvfb.sh "$dir"
# The page in headless Chromium (release only): built with emscripten, played against the headless host.
if [ "$preset" = release ]; then
    if command -v emcmake > /dev/null && command -v chromium > /dev/null && command -v npm > /dev/null; then
        export NODE_PATH=/usr/share/nodejs  # where Debian's emscripten finds its JavaScript packages
        emcmake cmake -S src/web -B build-web -DCMAKE_BUILD_TYPE=Release -DVORTH_WERROR=ON \
            -DVORTH_WEB_DATA="$PWD/$dir/data" > /dev/null
        cmake --build build-web -j "$(nproc)"
        web_status=0
        tests/web/run.sh "$dir" build-web || web_status=$?
        if [ "$web_status" = 2 ]; then
            echo "web test skipped: its tools could not be set up (see above)"
        elif [ "$web_status" != 0 ]; then
            exit "$web_status"
        fi
    else
        echo "web test skipped: emscripten, chromium or npm is not installed (.ci/run installs them)"
    fi
fi
