#!/usr/bin/env bash
# headless_start.sh: how fast a headless vorth starts and plays, side by side with a bare C++ program
# (compiled here: one printf, the C++ runtime linked) in the same run: `vorth --version`, and a whole
# headless session as `vorth --headless --batch` plays it (title, introduction with the theme and the crawl,
# N at the prompt, the golden menu walk, quit), taken in turn RUNS times each. Prints the medians (and the
# spread) of the wall time, the shared objects a headless run maps, and the session's virtual seconds a
# wall second. Targets: start-up within 1.5 times the bare program, at most a dozen shared objects, the
# session at 10,000 virtual seconds a wall second or more.
# Usage: bench/headless_start.sh [BUILD_DIR] [RUNS]   (defaults: build, 200)
set -uo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
runs=${2:-200}
vorth="$build/vorth"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '#include <cstdio>\n#include <string>\nint main(int, char** argv) { std::string name(argv[0]);\n  std::printf("%%zu\\n", name.size()); }\n' > "$work/bare.cpp"
${CXX:-c++} -O2 "$work/bare.cpp" -o "$work/bare" || { echo "headless_start: the bare program did not build" >&2; exit 2; }
cp -r "$build/data/." "$work/"
cd "$work"
# The session's keys: the golden title run's, then the golden menu walk's from 2.5 s after the prompt.
{ grep -v '^#' "$source_dir/tests/golden/title_intro.keys"
  grep -v -e '^#' -e snap "$source_dir/tests/golden/menu_walk.keys" | sed '1s/^[0-9.]*/+2.5/'; } > walk.keys
virtual=$("$vorth" --headless --batch --keys walk.keys --trace - | awk 'END { print $1 }')
libraries=$(LD_DEBUG=libs "$vorth" --headless --batch --keys walk.keys 2>&1 >/dev/null | grep -c 'calling init:')

# One wall time in microseconds per line into FILE for each run of COMMAND.
time_run() {
    local file=$1 start end
    shift
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    end=$EPOCHREALTIME
    echo $(( (${end/./} - ${start/./}) )) >> "$file"
}
for _ in $(seq "$runs"); do
    time_run bare.times ./bare
    time_run version.times "$vorth" --version
    time_run walk.times "$vorth" --headless --batch --keys walk.keys
done
# median and spread (10th to 90th percentile) in milliseconds
stats() { sort -n "$1" | awk '{ v[NR] = $1 } END { printf "%.2f ms (%.2f to %.2f)", v[int(NR/2)+1]/1000, v[int(NR/10)+1]/1000, v[int(NR*9/10)]/1000 }'; }
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int(NR/2)+1] }'; }
bare=$(median bare.times)
version=$(median version.times)
walk=$(median walk.times)
echo "headless_start: $runs runs each, in turn; median wall time (10th to 90th percentile):"
echo "headless_start:   bare C++ program   $(stats bare.times)"
echo "headless_start:   vorth --version    $(stats version.times), $(awk -v a="$version" -v b="$bare" 'BEGIN { printf "%.2f", a / b }') times the bare program"
echo "headless_start:   headless session   $(stats walk.times): $virtual virtual seconds, $(awk -v v="$virtual" -v w="$walk" 'BEGIN { printf "%.0f", v / (w / 1e6) }') virtual seconds a wall second"
echo "headless_start:   shared objects initialised by a headless run: $libraries"
