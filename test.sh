#!/usr/bin/env bash
# test.sh [release|debug]: builds vorth and runs every test. "debug" is the build with AddressSanitizer and
# UndefinedBehaviorSanitizer. Warnings are errors.
#
# What it prints is a line or two a stage: what runs, then how it went and how long it took. Everything the
# tools say goes into one log file, named at the start and at the end; a stage that fails prints what it
# said in full (less the lines of the checks that passed). A failed build stops the run; a failed test stage
# does not, and the run ends with the list of the stages that failed.
#
# VORTH_JOBS sets the parallel jobs of the build and of ctest (default: the number of cores).
#
# A section is a few calls of `stage NAME COMMAND...` (or `skipped NAME WHY`); `stage --may-skip NAME
# COMMAND...` is for a command that exits with 2 when its tools are missing: its stage shows as skipped.
set -uo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh

preset="${1:-release}"
case "$preset" in
    release) dir=build ;;
    debug) dir=build-debug ;;
    *) echo "usage: ./test.sh [release|debug]" >&2; exit 2 ;;
esac
jobs=${VORTH_JOBS:-$(nproc)}
mkdir -p "$dir"
log="$PWD/$dir/test.log"
: > "$log"
run_start=$SECONDS
failed_stages=()
# npm's own notices (a newer npm, funding, audits) stay out of the run.
export npm_config_update_notifier=false npm_config_fund=false npm_config_audit=false npm_config_loglevel=error

elapsed() {
    local s=$(($1))
    if [ "$s" -ge 60 ]; then printf '%d min %02d s' $((s / 60)) $((s % 60)); else printf '%d s' "$s"; fi
}

# The lines of a stage's output worth showing when it fails: all but the progress of the build and the
# lines of the checks that passed (ctest's, gtest's, and node's TAP with its timings and counts).
failure_lines() {
    grep -vE '^\[ *[0-9]+%\] (Building|Linking|Built target|Generating)|^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +|^\[ +(RUN|OK) +\]|^\[----------\] |^ *ok [0-9]+ |^ *# Subtest: |^ *(---|\.\.\.)$|^ *(duration_ms|type): |^ *# (tests|suites|pass|fail|cancelled|skipped|todo|duration_ms) |^ *1\.\.[0-9]+$|^TAP version' "$1"
}

# stage [--may-skip] NAME COMMAND...: runs COMMAND with its output into the log; prints NAME, then ok,
# skipped or FAILED with the time taken (and, when it fails, what it said). Returns the command's status.
stage() {
    local may_skip=0
    [ "$1" = --may-skip ] && { may_skip=1; shift; }
    local name=$1
    shift
    local out start status took
    out=$(mktemp)
    start=$SECONDS
    printf '%-40s ' "$name"
    { echo; echo "==== $name: $*"; } >> "$log"
    # Into the log as it comes (tail -f follows a stage), and kept apart for the report of a failure.
    "$@" < /dev/null 2>&1 | tee -a "$log" > "$out"
    status=${PIPESTATUS[0]}
    took=$(elapsed $((SECONDS - start)))
    if [ "$status" = 2 ] && [ "$may_skip" = 1 ]; then
        echo "skipped ($took): $(tail -n 1 "$out")"
    elif [ "$status" = 0 ]; then
        echo "ok ($took)$(stage_summary "$out")"
    else
        echo "FAILED ($took, status $status)"
        echo "---- $name: what it said (all of it is in $log)"
        failure_lines "$out" | sed 's/^/    /'
        echo "----"
        failed_stages+=("$name")
    fi
    rm -f "$out"
    return "$status"
}

# The count of tests, where ctest prints one; the browsers' times and what they skipped, where the page's
# tests ran (each skip's reason is in the log).
stage_summary() {
    sed -nE 's/^100% tests passed, 0 tests failed out of ([0-9]+)$/, \1 tests/p' "$1" | tail -n 1
    sed -nE 's/^web test: ([a-z]+) passed in ([0-9]+ s).*/, \1 \2/p' "$1" | tr -d '\n'
    local skips
    skips=$(grep -c '^web test: .*skipped' "$1")
    [ "$skips" = 0 ] || printf ', %s skipped (see the log)' "$skips"
}

skipped() { printf '%-40s skipped: %s\n' "$1" "$2"; echo "==== $1: skipped: $2" >> "$log"; }

finish() {
    echo
    if [ ${#failed_stages[@]} -eq 0 ]; then
        echo "All tests passed in $(elapsed $((SECONDS - run_start))). Log: $log"
        exit 0
    fi
    echo "FAILED in $(elapsed $((SECONDS - run_start))): ${failed_stages[*]}. Log: $log"
    exit 1
}

echo "vorth tests, $preset build in $dir/ ($jobs jobs); the tools' output goes to $log"

# ---- Packages and the build
stage "Debian packages" vorth_ensure_packages "${VORTH_TEST_PACKAGES[@]}" || finish
stage "Configure ($preset)" cmake --preset "$preset" -DVORTH_WERROR=ON -DVORTH_TESTS=ON -DVORTH_BENCHMARKS=ON ||
    finish
stage "Build" cmake --build "$dir" -j "$jobs" || finish

# ---- The test programs, the golden traces and the scripts run by ctest. The window host is tested for
# real in a virtual X display, with SDL's dummy audio driver.
export SDL_AUDIODRIVER=dummy
if [ -z "${DISPLAY:-}" ] && command -v Xvfb > /dev/null; then
    stage "Test programs (ctest)" scripts/with_xvfb.sh ctest --test-dir "$dir" --output-on-failure -j "$jobs"
else
    stage "Test programs (ctest)" ctest --test-dir "$dir" --output-on-failure -j "$jobs"
fi

# ---- The whole program in a real window: key scripts played in it, records replayed headless, sound
# through a PulseAudio server of its own.
stage --may-skip "The window under Xvfb" tests/window/run_under_xvfb.sh "$dir"

# ---- The page in headless Chromium, Firefox and WebKit, the three at once (release only): built with
# emscripten, played against the headless host. An engine that is not installed is left out, told.
web_tests() {
    stage "Browser build (emscripten)" env VORTH_JOBS="$jobs" scripts/web_build.sh build-web "$PWD/$dir/data" \
        -DCMAKE_BUILD_TYPE=Release -DVORTH_WERROR=ON || return
    stage --may-skip "The page in three browsers" tests/web/run.sh "$dir" build-web
}
if [ "$preset" = release ]; then
    if command -v emcmake > /dev/null && command -v npm > /dev/null; then
        web_tests
    else
        skipped "The page in three browsers" "emscripten or npm is not installed (.ci/run installs them)"
    fi
fi

# ---- The Windows build under Wine (release only): cross-built with mingw-w64 (its libraries from Debian's
# source packages, built once into a cache folder), its zip played against this build.
windows_tests() {
    local start=$SECONDS zip
    stage "Windows build and zip (mingw-w64)" env VORTH_HOST_ART="$PWD/$dir/vorth-art" scripts/windows.sh || return
    zip=$(ls -t build-windows/vorth-*-windows-x86_64.zip | head -n 1)
    stage --may-skip "The Windows zip under Wine" tests/windows/wine_test.sh "$dir" "$zip"
    printf '%-40s %s\n' "The Windows stage in all" "$(elapsed $((SECONDS - start)))"
}
if [ "$preset" = release ]; then
    if command -v x86_64-w64-mingw32-g++-posix > /dev/null && command -v wine > /dev/null; then
        windows_tests
    else
        skipped "The Windows zip under Wine" "the mingw-w64 cross compiler or wine is not installed (.ci/run installs them)"
    fi
fi

finish
