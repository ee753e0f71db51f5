#!/usr/bin/env bash
# window_crawl.sh: CPU use and resident memory of the window host while the introduction's text crawl
# scrolls, and then while its lights flicker at the yes/no prompt, on a virtual X display. Targets: under
# 3 % of one core, under 20 MiB resident.
# Usage: bench/window_crawl.sh [BUILD_DIR] [SECONDS]   (defaults: build, 7: the two pages take about 7 s)
set -uo pipefail

bench=window_crawl
seconds=7
cpu_target=3
source "$(dirname "$0")/window_measure.sh"

# The introduction run mode: the animation and the clearing of the screen take about 12 s, the pages
# about 7 s more, then the prompt waits for Y or N.
settle=12
measure "vorth -- a b, the text crawl" "$build/vorth" -- a b
settle=20
measure "vorth -- a b, the lights at the yes/no prompt" "$build/vorth" -- a b
echo "$bench: targets: CPU under $cpu_target % of one core, resident under 20 MiB"
exit $outside
