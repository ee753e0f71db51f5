#!/usr/bin/env bash
# play.sh: builds vorth (release) and starts the game in its window.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
vorth_ensure_packages "${VORTH_PLAY_PACKAGES[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVORTH_TESTS=OFF -DVORTH_BENCHMARKS=OFF > /dev/null
cmake --build build -j "$(nproc)"
exec ./build/vorth "$@"
