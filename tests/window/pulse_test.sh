#!/usr/bin/env bash
# pulse_test.sh BUILD_DIR: the window host's sound through a real PulseAudio server (a null sink, started
# here, that suspends when idle as a desktop's does): the golden mission is played in a window under Xvfb while
# parec records the sink's monitor. The four beeps of the opening must all be in the recording, whole and
# at their spacing (the sound server never holds up the game), and the mission must pass.
# Prints "skipped" and exits 0 when the tools are missing or no server can be started.
set -uo pipefail

build=$(cd "${1:-build}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
skip() { echo "pulse_test: skipped: $*"; exit 0; }
fail() { echo "pulse_test: FAILED: $*" >&2; exit 1; }
for tool in pulseaudio parec pactl Xvfb xauth; do
    command -v "$tool" > /dev/null || skip "$tool is missing (apt-get install pulseaudio pulseaudio-utils xvfb xauth)"
done

work=$(mktemp -d)
server_pid=
capture_pid=
cleanup() {
    [ -n "$capture_pid" ] && kill "$capture_pid" 2>/dev/null && wait "$capture_pid" 2>/dev/null
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A server of our own (as root too: -n loads no default configuration, only these modules), on a socket
# in the work folder, anonymous.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" PULSE_RUNTIME_PATH="$work/run/pulse"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export PULSE_SERVER="unix:$work/run/native"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
    -L "module-null-sink sink_name=vorth_test rate=48000" \
    -L "module-native-protocol-unix socket=$work/run/native auth-anonymous=1" \
    -L "module-suspend-on-idle timeout=1" > "$work/server.log" 2>&1 &
server_pid=$!
# wait_for SECONDS COMMAND...: polls until COMMAND succeeds; fails after SECONDS (only a bound: a server
# that starts at all starts long before it, however busy the machine).
wait_for() {
    local bound=$1
    shift
    local until=$((SECONDS + bound))
    until "$@"; do
        [ "$SECONDS" -lt "$until" ] || return 1
        sleep 0.05
    done
}
server_up() { pactl info > /dev/null 2>&1; }
wait_for 60 server_up || skip "no PulseAudio server could be started: $(tail -n 3 "$work/server.log")"

cp -r "$build/data/." "$work/"
keys="$source_dir/tests/golden/mission_pass.keys"
# The mission's length in virtual time, from its golden trace.
length=$(awk 'END { print $1 }' "$source_dir/tests/golden/mission_pass.trace")

parec -d vorth_test.monitor --latency-msec=20 --raw --format=s16le --rate=48000 --channels=1 > "$work/capture.raw" 2>"$work/parec.err" &
capture_pid=$!
# The mission starts once the recording has begun, so that its first beep is in it.
recording() { [ -s "$work/capture.raw" ]; }
wait_for 60 recording || fail "parec recorded nothing: $(cat "$work/parec.err")"
cat > "$work/play.sh" <<'PLAY'
#!/usr/bin/env bash
# play.sh VORTH KEYS: plays the mission and prints its status and its wall time in seconds.
start=$EPOCHREALTIME
"$1" --keys "$2" -- a b c > /dev/null 2> play.err
status=$?
end=$EPOCHREALTIME
echo "$status $(( ${end/./} - ${start/./} ))"
PLAY
chmod +x "$work/play.sh"
read -r status micros < <(cd "$work" && SDL_AUDIODRIVER=pulseaudio timeout 300 "$source_dir/scripts/with_xvfb.sh" ./play.sh "$build/vorth" "$keys")
kill "$capture_pid" 2>/dev/null
wait "$capture_pid" 2>/dev/null
capture_pid=

[ "${status:-}" = 1 ] || fail "the mission ended with status ${status:-none}, not the pass (1): $(cat "$work/play.err")"
[ -z "$(cat "$work/play.err")" ] || fail "vorth said: $(cat "$work/play.err")"
late=$(awk -v m="$micros" -v l="$length" 'BEGIN { printf "%.2f", m / 1e6 - l }')
# Told, not judged: opening the window and the audio device is in that time, and so is whatever a busy
# machine holds the game up by. A server that held up the game's thread would show in the sounds below.
echo "pulse_test: the mission took ${late} s longer in wall time than its ${length} virtual seconds"

# The sounds of the recording: 10 ms windows, loud when their mean level passes 1/64 of full scale; a
# sound is a run of loud windows (gaps up to 20 ms bridged). Prints the start and length of each, in ms.
sounds=$(od -An -v -t d2 -w960 "$work/capture.raw" | awk '
    { sum = 0; for (i = 1; i <= NF; ++i) sum += ($i < 0 ? -$i : $i); loud = NF && sum / NF > 512
      t = (NR - 1) * 10
      if (loud) { if (!on) { if (on_end && t - on_end <= 30) { on = 1 } else { if (on_end) print start, on_end - start; start = t; on = 1 } } }
      else if (on) { on = 0; on_end = t } }
    END { if (on) on_end = (NR) * 10; if (on_end) print start, on_end - start }')
echo "pulse_test: sounds in the recording (start ms, length ms): $(head -n 6 <<< "$sounds" | tr '\n' ';')"
# The opening's four beeps: 150 ms each, 761 ms apart, the first sounds of the mission.
read -r -a beeps <<< "$(head -n 4 <<< "$sounds" | tr '\n' ' ')"
[ "${#beeps[@]}" = 8 ] || fail "the recording holds $(grep -c . <<< "$sounds") sounds, not the four beeps and more"
for i in 0 1 2 3; do
    length_ms=${beeps[$((2 * i + 1))]}
    [ "$length_ms" -ge 120 ] && [ "$length_ms" -le 190 ] || fail "beep $((i + 1)) lasts $length_ms ms, not 150"
    if [ "$i" -gt 0 ]; then
        spacing=$(( beeps[2 * i] - beeps[2 * i - 2] ))
        [ "$spacing" -ge 730 ] && [ "$spacing" -le 790 ] || fail "beep $((i + 1)) comes $spacing ms after the one before, not 761"
    fi
done
echo "pulse_test: all passed"
