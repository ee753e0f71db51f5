#!/usr/bin/env bash
# window_idle.sh: CPU use and resident memory of the window host while the program waits at a prompt,
# on a virtual X display. Targets: the blinking menu at most 0.5 % of one core (1 % in the CRT look) and
# 16 MiB resident, the waits at a prompt under 2 % and 20 MiB.
# Usage: bench/window_idle.sh [BUILD_DIR] [SECONDS]   (defaults: build, 10)
# It measures `vorth -- a b c` waiting at the training mission's speed question, when that run mode waits
# there, `vorth -- a` blinking in the main menu, and the window test program waiting at a prompt twice: with the BIOS's tick vector, and with a
# tick handler of its own installed (as while a tune plays, when every tick must run on time); each with
# SDL's dummy audio driver and through a PulseAudio null sink, beside the bare SDL program blinking a cursor.
set -uo pipefail

bench=window_idle
seconds=10
settle=2
cpu_target=2
rss_target=20
source "$(dirname "$0")/window_measure.sh"

idle_round() {
    cpu_target=2 rss_target=20
    rm -f vorth.resume
    measure "$driver: vorth -- a b c at the speed question" "$build/vorth" -- a b c
    # The main menu never blocks: it blinks its highlight and polls the keyboard between busy waits, so
    # the host sleeps in every wait that runs ahead of wall time.
    cpu_target=0.5 rss_target=16
    rm -f vorth.resume
    measure "$driver: vorth -- a in the main menu, blinking" "$build/vorth" --look sharp -- a
    # In the CRT look the bar's rows are shown again at each refresh while they fade; its tables and the
    # glowing picture take some 2 MiB more.
    cpu_target=1 rss_target=18
    rm -f vorth.resume
    measure "$driver: vorth --look crt -- a in the main menu, blinking" "$build/vorth" --look crt -- a
    [ -n "$bare" ] && measure "$driver: the bare SDL program, a cursor blinking" "$bare" idle
    cpu_target=2 rss_target=20
    idle=$((settle + seconds + 5))
    for test in IdleAtPrompt IdleAtPromptWithTickHandler; do
        VORTH_IDLE_SECONDS=$idle measure "$driver: test_window $test" "$build/tests/test_window" \
            --gtest_also_run_disabled_tests --gtest_filter="*DISABLED_$test"
    done
}
for_each_driver idle_round
echo "window_idle: targets: the menu at most 0.5 % of one core (1 % in the CRT look) and 16 MiB, the prompts under 2 % and 20 MiB"
exit $outside
