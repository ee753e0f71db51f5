# window_measure.sh: sourced by the window benchmarks: a virtual X display of their own, a work directory
# with the data files, a PulseAudio server with a null sink (when pulseaudio is installed), the bare SDL
# program (bench/bare_sdl.c) built as the yardstick, and `measure`, which takes a program's CPU use and
# resident memory over a stretch of its run. `for_each_driver COMMAND...` runs the command once with
# SDL's dummy audio driver and once through the PulseAudio null sink, $driver naming which. The sourcing script sets bench (its name), settle, seconds and cpu_target (per cent of one
# core), and may set rss_target (MiB, default 20), first; its arguments are [BUILD_DIR] [SECONDS].
build=$(cd "${1:-build}" && pwd)
seconds=${2:-$seconds}
rss_target=${rss_target:-20}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
command -v Xvfb >/dev/null || { echo "$bench: Xvfb is missing (apt-get install xvfb)" >&2; exit 2; }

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
pulse_pid=
cleanup() {
    stop_program
    [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null && wait "$pulse_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A display of our own, on a free number.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "$bench: Xvfb did not start" >&2; exit 2; }
export DISPLAY=":$(cat "$work/display")"
[ -d "$build/data" ] && cp -r "$build/data/." "$work/"

# A PulseAudio server of our own with a null sink, on a socket in the work folder.
pulse_server=
if command -v pulseaudio > /dev/null && command -v pactl > /dev/null; then
    mkdir -p "$work/pulse"
    chmod 700 "$work/pulse"
    HOME="$work/pulse" XDG_RUNTIME_DIR="$work/pulse" PULSE_RUNTIME_PATH="$work/pulse/run" \
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
        -L "module-null-sink sink_name=bench" \
        -L "module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" > "$work/pulse.log" 2>&1 &
    pulse_pid=$!
    for _ in $(seq 50); do PULSE_SERVER="unix:$work/pulse/native" pactl info > /dev/null 2>&1 && break; sleep 0.1; done
    PULSE_SERVER="unix:$work/pulse/native" pactl info > /dev/null 2>&1 && pulse_server="unix:$work/pulse/native"
fi
[ -n "$pulse_server" ] || echo "$bench: no PulseAudio server (apt-get install pulseaudio pulseaudio-utils): the dummy driver only"
for_each_driver() {
    local driver_env
    for driver in dummy pulseaudio; do
        if [ "$driver" = pulseaudio ]; then
            [ -n "$pulse_server" ] || continue
            SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="$pulse_server" "$@"
        else
            SDL_AUDIODRIVER=dummy "$@"
        fi
    done
}

# The bare SDL program.
bare=
if cc -O2 "$(dirname "${BASH_SOURCE[0]}")/bare_sdl.c" $(sdl2-config --cflags --libs) -o "$work/bare_sdl" 2>"$work/bare.err"; then
    bare="$work/bare_sdl"
else
    echo "$bench: the bare SDL program did not build: $(head -n 3 "$work/bare.err")"
fi
cd "$work"

hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
status_kib() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }
outside=0

# measure WHAT COMMAND...: starts the command, lets it settle for $settle seconds, then measures it for
# $seconds (the CPU figure also in $last_cpu). A bare program measured is not held to the targets.
measure() {
    local what=$1
    shift
    "$@" >/dev/null 2>"$work/stderr" &
    program_pid=$!
    sleep "$settle"
    if ! kill -0 "$program_pid" 2>/dev/null; then
        wait "$program_pid" 2>/dev/null
        local status=$?
        program_pid=
        echo "$bench: $what: ended before it could be measured (status $status: $(head -n 2 "$work/stderr" | tr '\n' ' '))"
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
    [ "$1" = "$bare" ] && verdict="the yardstick" || awk -v c="$cpu" -v t="$cpu_target" -v r="$rss_mib" -v m="$rss_target" 'BEGIN { exit !(c <= t && r <= m) }' || { verdict="OUTSIDE the targets"; outside=1; }
    echo "$bench: $what, ${seconds} s: CPU ${cpu} % of one core, resident ${rss_mib} MiB (peak ${peak_mib}): $verdict"
    last_cpu=$cpu
}

