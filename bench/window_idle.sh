#!/usr/bin/env bash
# window_idle.sh: CPU use and resident memory of the window host while the program waits at a prompt,
# on a virtual X display. Targets: under 2 % of one core, under 20 MiB resident.
# Usage: bench/window_idle.sh [BUILD_DIR] [SECONDS]   (defaults: build, 10)
# It measures `vorth -- a b c` at the training mission's speed question; while that run mode is not
# there yet (the program ends at once), it measures the window test program waiting at a prompt.
set -uo pipefail

build=$(cd "${1:-build}" && pwd)
seconds=${2:-10}
settle=2
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
command -v Xvfb >/dev/null || { echo "window_idle: Xvfb is missing (apt-get install xvfb)" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A display of our own, on a free number.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "window_idle: Xvfb did not start" >&2; exit 2; }
export DISPLAY=":$(cat "$work/display")"

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
status_kib() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }

start_program() {
    "$@" >/dev/null 2>"$work/stderr" &
    program_pid=$!
    sleep "$settle"
    kill -0 "$program_pid" 2>/dev/null
}

[ -d "$build/data" ] && cp -r "$build/data/." "$work/"
what="vorth -- a b c (the speed question)"
cd "$work"
start_program "$build/vorth" -- a b c || {
    what="the window test program waiting at a prompt"
    VORTH_IDLE_SECONDS=$((settle + seconds + 5)) start_program "$build/tests/test_window" \
        --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_IdleAtPrompt' ||
        { echo "window_idle: nothing to measure:" >&2; cat "$work/stderr" >&2; exit 1; }
}

hz=$(getconf CLK_TCK)
before=$(cpu_ticks "$program_pid")
sleep "$seconds"
after=$(cpu_ticks "$program_pid")
rss=$(status_kib "$program_pid" VmRSS)
peak=$(status_kib "$program_pid" VmHWM)

cpu=$(awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }')
rss_mib=$(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')
peak_mib=$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')
echo "window_idle: $what, ${seconds} s idle"
echo "window_idle: CPU ${cpu} % of one core (target < 2 %)"
echo "window_idle: resident ${rss_mib} MiB, peak ${peak_mib} MiB (target < 20 MiB)"
awk -v c="$cpu" -v r="$rss_mib" 'BEGIN { exit !(c < 2 && r < 20) }' && echo "window_idle: within targets" ||
    { echo "window_idle: OUTSIDE the targets"; exit 1; }
