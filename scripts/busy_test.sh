#!/usr/bin/env bash
# busy_test.sh [--together] [RUN...]: shows that the tests do not depend on how fast the machine is. Each
# RUN is one whole ./test.sh:
#   busy-release, busy-debug   ./test.sh or ./test.sh debug while stress-ng keeps the machine busy: two
#                              CPU hogs a core, at the tests' own priority, as other builds would be
#   pinned                     ./test.sh on two cores only (taskset -c 0,1), as a small CI machine
# With no RUN: busy-release busy-debug three times over, then pinned, one after another in this checkout.
# --together runs them all at once, each in a checkout of its own (a git worktree of HEAD, built afresh,
# under build/busy-test/): the pinned runs on cores 0 and 1, the busy runs and their hogs on the others.
# Prints each run's result and how long it took, keeps each run's output (and, together, its test.log) in
# build/busy-test/, and exits 1 when any run failed.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

together=0
[ "${1:-}" = --together ] && { together=1; shift; }
runs=("$@")
[ ${#runs[@]} -gt 0 ] || runs=(busy-release busy-debug busy-release busy-debug busy-release busy-debug pinned)
for run in "${runs[@]}"; do
    case $run in
        busy-release | busy-debug | pinned) ;;
        *) echo "usage: scripts/busy_test.sh [--together] [busy-release|busy-debug|pinned]..." >&2; exit 2 ;;
    esac
done
command -v stress-ng > /dev/null || vorth_ensure_packages stress-ng || exit 2
command -v taskset > /dev/null || { echo "busy_test: taskset (util-linux) is missing" >&2; exit 2; }

out=$PWD/build/busy-test
mkdir -p "$out"
cores=$(nproc)
stress_pid=
trees=()
cleanup() {
    if [ -n "$stress_pid" ]; then
        kill "$stress_pid" 2>/dev/null
        wait "$stress_pid" 2>/dev/null
        stress_pid=
    fi
    for tree in "${trees[@]}"; do git worktree remove --force "$tree" 2>/dev/null; done
    trees=()
}
trap cleanup EXIT
elapsed() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }

# The command of a run, on the cores given (empty: all of them).
command_of() {
    local run=$1 busy_cores=$2
    case $run in
        busy-*) [ -n "$busy_cores" ] && printf 'taskset -c %s ' "$busy_cores"; echo "./test.sh ${run#busy-}" ;;
        pinned) echo "taskset -c 0,1 ./test.sh" ;;
    esac
}

# report NUMBER WHAT LOG STATUS SECONDS
report() {
    if [ "$4" = 0 ]; then
        echo "busy_test: $1. $2: passed in $(elapsed "$5")"
    else
        echo "busy_test: $1. $2: FAILED (status $4) in $(elapsed "$5"); its output:"
        sed 's/^/    /' "$3"
        return 1
    fi
}

failed=0
if [ "$together" = 1 ]; then
    [ "$cores" -ge 4 ] || { echo "busy_test: --together needs four cores or more" >&2; exit 2; }
    others="2-$((cores - 1))"
    hogs=$((2 * (cores - 2)))
    taskset -c "$others" stress-ng --cpu "$hogs" --quiet > "$out/stress.log" 2>&1 &
    stress_pid=$!
    echo "busy_test: $hogs CPU hogs on cores $others, from $(date -u +%H:%M) UTC"
    pids=()
    number=0
    for run in "${runs[@]}"; do
        number=$((number + 1))
        tree="$out/tree-$number"
        git worktree remove --force "$tree" 2>/dev/null
        git worktree add --detach "$tree" HEAD > /dev/null 2>&1 || { echo "busy_test: no worktree at $tree" >&2; exit 1; }
        trees+=("$tree")
        command=$(command_of "$run" "$others")
        echo "busy_test: $number. $command (in $tree)"
        (
            start=$SECONDS
            cd "$tree" && $command > "$out/$number-$run.out" 2>&1
            echo "$? $((SECONDS - start))" > "$out/$number-$run.status"
            # The run's whole log outlives its checkout.
            for log in build/test.log build-debug/test.log; do [ -e "$log" ] && cp "$log" "$out/$number-$run.log"; done
        ) &
        pids+=($!)
    done
    wait "${pids[@]}"
    number=0
    for run in "${runs[@]}"; do
        number=$((number + 1))
        read -r status took < "$out/$number-$run.status"
        report "$number" "$(command_of "$run" "$others")" "$out/$number-$run.out" "$status" "$took" || failed=1
    done
    exit $failed
fi

number=0
for run in "${runs[@]}"; do
    number=$((number + 1))
    log="$out/$number-$run.out"
    if [[ $run == busy-* ]]; then
        stress-ng --cpu $((2 * cores)) --quiet > "$out/stress.log" 2>&1 &
        stress_pid=$!
    fi
    command=$(command_of "$run" "")
    echo "busy_test: $number. $command${stress_pid:+ beside $((2 * cores)) CPU hogs}, from $(date -u +%H:%M) UTC"
    start=$SECONDS
    $command > "$log" 2>&1
    status=$?
    cleanup
    report "$number" "$command" "$log" "$status" $((SECONDS - start)) || failed=1
done
exit $failed
