#!/usr/bin/env bash
# fuzz/run.sh SECONDS: builds the picture decoder's fuzz target with clang (AddressSanitizer,
# UndefinedBehaviorSanitizer, libFuzzer) in build-fuzz and runs it for SECONDS seconds. A crash leaves its
# input in build-fuzz/findings and ends with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
case "$seconds" in
    ''|*[!0-9]*) echo "usage: fuzz/run.sh SECONDS" >&2; exit 2 ;;
esac
dir=build-fuzz
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" -DVORTH_SANITIZE=ON -DVORTH_FUZZ=ON \
    -DVORTH_TESTS=OFF -DVORTH_BENCHMARKS=OFF > /dev/null
cmake --build "$dir" -j "$(nproc)" --target picture_decoder_fuzz
corpus="$dir/corpus/picture_decoder"
findings="$dir/findings"
mkdir -p "$corpus" "$findings"
# A few seeds: an all-zero picture, every operation kind, a column crossing and a damaged tail.
printf '\xa1\x80\x3e\x00\x00' > "$corpus/seed-zero"
printf '\xc3\x11\x22\x33\x40\x03\x01\x02\x03\x60\x02\x00\x04\x05\x82\x03\xaa\x55\xa1\x05\x00\x77\x00' > "$corpus/seed-kinds"
printf '\xa1\xc7\x00\x00\xc3\x11\x22\x33\x21' > "$corpus/seed-crossing"
printf '\xc1\x11\x60\xff\x7f\x01\x02' > "$corpus/seed-cut"
"$dir/picture_decoder_fuzz" "$corpus" -max_total_time="$seconds" -max_len=66000 -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$findings/" -print_final_stats=1
