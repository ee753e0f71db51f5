#!/usr/bin/env bash
# busy_test.sh [RUN...]: shows that the tests do not depend on how fast the machine is. Each RUN is one
# whole ./test.sh:
#   busy-release, busy-debug   ./test.sh or ./test.sh debug while stress-ng keeps the machine busy: two
#                              CPU hogs a core, at the tests' own priority, as other builds would be
#   pinned                     ./test.sh on two cores only (taskset -c 0,1), as a small CI machine
# With no RUN: busy-release busy-debug three times over, then pinned. Prints each run's result and how long
# it took, keeps each run's output in build/busy-test/, and exits 1 when any run failed.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

runs=("$@")
[ ${#runs[@]} -gt 0 ] || runs=(busy-release busy-debug busy-release busy-debug busy-release busy-debug pinned)
for run in "${runs[@]}"; do
    case $run in
        busy-release | busy-debug | pinned) ;;
        *) echo "usage: scripts/busy_test.sh [busy-release|busy-debug|pinned]..." >&2; exit 2 ;;
    esac
done
command -v stress-ng > /dev/null || vorth_ensure_packages stress-ng || exit 2
command -v taskset > /dev/null || { echo "busy_test: taskset (util-linux) is missing" >&2; exit 2; }

out=build/busy-test
mkdir -p "$out"
stress_pid=
stop_stress() {
    [ -n "$stress_pid" ] || return 0
    kill "$stress_pid" 2>/dev/null
    wait "$stress_pid" 2>/dev/null
    stress_pid=
}
trap stop_stress EXIT
cores=$(nproc)

elapsed() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }
failed=0
number=0
for run in "${runs[@]}"; do
    number=$((number + 1))
    log="$out/$number-$run.out"
    case $run in
        busy-*)
            stress-ng --cpu $((2 * cores)) --quiet > "$out/stress.log" 2>&1 &
            stress_pid=$!
            command=(./test.sh "${run#busy-}")
            what="./test.sh ${run#busy-}, busy ($((2 * cores)) CPU hogs on $cores cores)"
            ;;
        pinned)
            command=(taskset -c 0,1 ./test.sh)
            what="./test.sh on cores 0 and 1"
            ;;
    esac
    start=$SECONDS
    echo "busy_test: $number. $what, started $(date -u +%H:%M) UTC"
    "${command[@]}" > "$log" 2>&1
    status=$?
    stop_stress
    took=$(elapsed $((SECONDS - start)))
    if [ "$status" = 0 ]; then
        echo "busy_test: $number. passed in $took"
    else
        failed=1
        echo "busy_test: $number. FAILED (status $status) in $took; its output:"
        sed 's/^/    /' "$log"
    fi
done
exit $failed
