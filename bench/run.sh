#!/usr/bin/env bash
# bench/run.sh [--quick] [--rounds N] [--only SECTION,...] [--table FILE]: every performance figure of
# vorth beside its anchor, in one run, and one table of them (docs/PERFORMANCE.md says how to read it).
# It builds what it measures first: the release build with its benchmarks in build/, and the browser build
# in build-web/ when emscripten, chromium and npm are there (else the page's figures are left out, said
# so under the table). --quick measures every figure once over short stretches (about six minutes): to
# see that it works, not for figures. The sections: headless, codec, rewind, window, key, page.
# Packages are handled as for ./play.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
vorth_ensure_packages "${VORTH_BENCH_PACKAGES[@]}" > /dev/null
jobs=${VORTH_JOBS:-$(nproc)}
echo "bench: building (release, with the benchmarks; the log is build/bench-build.log)"
mkdir -p build
{
    cmake --preset release -DVORTH_TESTS=ON -DVORTH_BENCHMARKS=ON &&
        cmake --build build -j "$jobs"
} > build/bench-build.log 2>&1 || { tail -n 30 build/bench-build.log; exit 1; }
if command -v emcmake > /dev/null && command -v chromium > /dev/null && command -v npm > /dev/null; then
    VORTH_JOBS="$jobs" scripts/web_build.sh build-web "$PWD/build/data" -DCMAKE_BUILD_TYPE=Release \
        >> build/bench-build.log 2>&1 || { tail -n 30 build/bench-build.log; exit 1; }
fi
exec python3 bench/run.py "$@"
