#!/usr/bin/env bash
# window_idle.sh: CPU use and resident memory of the window host while the program waits at a prompt,
# on a virtual X display. Targets: under 2 % of one core, under 20 MiB resident.
# Usage: bench/window_idle.sh [BUILD_DIR] [SECONDS]   (defaults: build, 10)
# It measures `vorth -- a b c` waiting at the training mission's speed question, when that run mode waits
# there, `vorth -- a` blinking in the main menu, and the window test program waiting at a prompt twice: with the BIOS's tick vector, and with a
# tick handler of its own installed (as while a tune plays, when every tick must run on time).
set -uo pipefail

build=$(cd "${1:-build}" && pwd)
seconds=${2:-10}
settle=2
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
command -v Xvfb >/dev/null || { echo "window_idle: Xvfb is missing (apt-get install xvfb)" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid=
program_pid=
stop_program() {
    if [ -n "$program_pid" ]; then
        kill "$program_pid" 2>/dev/null
        wait "$program_pid" 2>/dev/null
        program_pid=
    fi
}
cleanup() {
    stop_program
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A display of our own, on a free number.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "window_idle: Xvfb did not start" >&2; exit 2; }
export DISPLAY=":$(cat "$work/display")"
[ -d "$build/data" ] && cp -r "$build/data/." "$work/"
cd "$work"

hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
status_kib() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }
outside=0

# measure WHAT COMMAND...: starts the command, lets it settle, measures it while it waits.
measure() {
    local what=$1
    shift
    "$@" >/dev/null 2>"$work/stderr" &
    program_pid=$!
    sleep "$settle"
    if ! kill -0 "$program_pid" 2>/dev/null; then
        wait "$program_pid" 2>/dev/null
        program_pid=
        echo "window_idle: $what: ended before it could be measured (not waiting at a prompt)"
        return 1
    fi
    local before after rss peak cpu rss_mib peak_mib
    before=$(cpu_ticks "$program_pid")
    sleep "$seconds"
    after=$(cpu_ticks "$program_pid")
    rss=$(status_kib "$program_pid" VmRSS)
    peak=$(status_kib "$program_pid" VmHWM)
    stop_program
    cpu=$(awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }')
    rss_mib=$(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')
    peak_mib=$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')
    local verdict="within the targets"
    awk -v c="$cpu" -v r="$rss_mib" 'BEGIN { exit !(c < 2 && r < 20) }' || { verdict="OUTSIDE the targets"; outside=1; }
    echo "window_idle: $what, ${seconds} s: CPU ${cpu} % of one core, resident ${rss_mib} MiB (peak ${peak_mib}): $verdict"
}

measure "vorth -- a b c at the speed question" "$build/vorth" -- a b c
# The main menu never blocks: it blinks its highlight and polls the keyboard between busy waits, so the
# host sleeps in every wait that runs ahead of wall time.
measure "vorth -- a in the main menu, blinking" "$build/vorth" -- a
idle=$((settle + seconds + 5))
for test in IdleAtPrompt IdleAtPromptWithTickHandler; do
    VORTH_IDLE_SECONDS=$idle measure "test_window $test" "$build/tests/test_window" \
        --gtest_also_run_disabled_tests --gtest_filter="*DISABLED_$test"
done
echo "window_idle: targets: CPU under 2 % of one core, resident under 20 MiB"
exit $outside
