#!/usr/bin/env bash
# window_mission.sh: CPU use and resident memory of the window host while the training mission is played
# in standard speed, on a virtual X display: the golden mission's keys (three targets shot, the grid
# landed) replayed in the window, sharp and in the CRT look, measured over the combat from the first frame to the last target.
# Each with SDL's dummy audio driver and through a PulseAudio null sink, beside the bare SDL program.
# Targets: at most 2 % of one core with the dummy driver, 3 % through PulseAudio (1 % more in the CRT
# look), under 20 MiB resident. Also prints the frame rates of both speeds.
# Usage: bench/window_mission.sh [BUILD_DIR]   (default: build)
set -uo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
bench=window_mission
# The combat runs from about 5 s (after the speed question and the opening) to the third target at 12.5 s.
from=5.5
to=12.5
seconds=$(awk -v a="$from" -v b="$to" 'BEGIN { print b - a }')
source "$source_dir/bench/window_measure.sh"
cp "$source_dir/tests/golden/mission_pass.keys" keys.txt

# combat LOOK TARGET: plays the mission in a window in that look and measures its combat.
combat() {
    local look=$1 target=$2
    "$build/vorth" --look "$look" --keys keys.txt -- a b c >/dev/null 2>"$work/stderr" &
    program_pid=$!
    sleep "$from"
    local before after rss peak status cpu rss_mib peak_mib verdict
    before=$(cpu_ticks "$program_pid")
    sleep "$seconds"
    after=$(cpu_ticks "$program_pid")
    rss=$(status_kib "$program_pid" VmRSS)
    peak=$(status_kib "$program_pid" VmHWM)
    wait "$program_pid"
    status=$?
    program_pid=
    rm -f RUZ.001 vorth.resume
    cpu=$(awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }')
    rss_mib=$(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')
    peak_mib=$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')
    verdict="within the targets"
    awk -v c="$cpu" -v t="$target" -v r="$rss_mib" 'BEGIN { exit !(c <= t && r < 20) }' || { verdict="OUTSIDE the targets"; outside=1; }
    echo "window_mission: $driver: combat in standard speed, look $look, ${from}..${to} s: CPU ${cpu} % of one core (target $target), resident ${rss_mib} MiB (peak ${peak_mib}): $verdict"
    [ "$status" = 1 ] || { echo "window_mission: the mission ended with status $status, not the pass (1)"; outside=1; }
}
# With the dummy driver the sound costs less than through a sound server: at most 2 % there, 3 %
# through PulseAudio; the CRT look 1 % more. Beside it the bare SDL program drawing a third of the
# window 18 times a second while a tone plays.
mission_round() {
    local target=2
    [ "$driver" = pulseaudio ] && target=3
    combat sharp "$target"
    combat crt "$((target + 1))"
    settle=2
    [ -n "$bare" ] && measure "$driver: the bare SDL program, frames and a tone" "$bare" combat
}
for_each_driver mission_round

# The frame rates, counted in virtual time by the mission's tests.
"$build/tests/test_mission" --gtest_filter='Pace.*' 2>/dev/null | grep 'frames a second' | sed 's/^/window_mission: /'
exit $outside
