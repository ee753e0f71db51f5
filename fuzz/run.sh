#!/usr/bin/env bash
# fuzz/run.sh SECONDS [TARGET...]: builds the libFuzzer targets with clang (AddressSanitizer,
# UndefinedBehaviorSanitizer, libFuzzer) in build-fuzz and runs each for SECONDS seconds (all of them when no
# TARGET is named), starting from the seeds in fuzz/corpus/TARGET. A crash leaves its input in
# build-fuzz/findings and ends with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
case "$seconds" in
    ''|*[!0-9]*) echo "usage: fuzz/run.sh SECONDS [TARGET...]" >&2; exit 2 ;;
esac
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(picture_decoder key_script png_reader dissolve_order resume_decoder take_up settings)
dir=build-fuzz
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" -DVORTH_SANITIZE=ON -DVORTH_FUZZ=ON \
    -DVORTH_TESTS=OFF -DVORTH_BENCHMARKS=OFF > /dev/null
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]/%/_fuzz}"
findings="$dir/findings"
mkdir -p "$findings"
for target in "${targets[@]}"; do
    # The seeds stay as they are in the repository; what the fuzzer adds goes to the build's corpus.
    corpus="$dir/corpus/$target"
    mkdir -p "$corpus"
    cp fuzz/corpus/"$target"/* "$corpus/"
    echo "== fuzzing $target for $seconds s"
    "$dir/${target}_fuzz" "$corpus" -max_total_time="$seconds" -max_len=66000 -timeout=10 \
        -rss_limit_mb=512 -malloc_limit_mb=64 -artifact_prefix="$findings/$target-" -print_final_stats=1
done
