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
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run > /dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
else
    ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
fi
# The whole program in a real window: a key script played in it, its record replayed headless.
tests/window/run_under_xvfb.sh "$dir"
