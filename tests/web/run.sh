#!/usr/bin/env bash
# run.sh: the web host in headless browsers: Chromium, Firefox and WebKit, each through its own driver
# (engines.mjs), the three at once. Plays a key script in the page and in the headless host and compares
# their snapshots pixel for pixel, then the page's own keyboard, storage and reset; the same in a browser
# that cannot hand its canvas to a worker; the page's sound against the headless host's; then the page on a
# phone's touch screen, the page's buttons and marks beside the picture, rewind and resume, slow motion and
# fast-forward, the run kept as play goes, the browser's keys left to it and thumb-sized targets, two tabs
# at once, key scripts refused, and the page installed and played offline; and, once, the messages between
# the page and its worker against their table.
# Usage: tests/web/run.sh NATIVE_BUILD_DIR WEB_BUILD_DIR [ENGINE...] [-- SUITE...]
# ENGINEs: chromium, firefox, webkit (default: each that is installed; one missing is skipped with a line
# saying so); SUITEs: the suites' names (browser, fallback, sound, touch, layout, rewind, assists, kept_run,
# manners, tabs, worker, keys, offline; default: all). Needs node and the browsers (chromium, firefox-esr,
# WebKitWebDriver with its MiniBrowser and Xvfb: Debian's chromium, firefox-esr, webkit2gtk-driver, xvfb; or $CHROMIUM, $FIREFOX,
# $WEBKIT_WEBDRIVER); installs its npm packages into tests/web/node_modules. Each engine's output goes to
# WEB_BUILD_DIR/web-test-ENGINE.log, printed whole when it fails; pictures that differ go to
# NATIVE_BUILD_DIR/web-test-failures-ENGINE.
# Exit status 2: no engine or none of the tools (the caller skips the test), 1: a check failed.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
native=$(cd "${1:-build}" && pwd)
web=$(cd "${2:-build-web}" && pwd)
logs=$web  # each engine's log
[ -d "$web/site" ] && web="$web/site"  # the build folder's site
shift 2 2> /dev/null || shift $#
engines=()
suites=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do engines+=("$1"); shift; done
[ "${1:-}" = -- ] && shift
suites=("$@")
[ ${#suites[@]} -gt 0 ] || suites=(browser fallback sound touch layout rewind assists kept_run manners tabs worker keys offline)

chromium=${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
firefox=${FIREFOX:-$(command -v firefox-esr || command -v firefox || true)}
webdriver=${WEBKIT_WEBDRIVER:-$(command -v WebKitWebDriver || true)}
# Which engines run: those asked for, or every one installed; one that is not is told.
available() {
    case "$1" in
        chromium) [ -n "$chromium" ] || { echo "web test: chromium skipped: no chromium on PATH" >&2; return 1; } ;;
        firefox) [ -n "$firefox" ] || { echo "web test: firefox skipped: no firefox-esr on PATH" >&2; return 1; } ;;
        webkit)
            [ -n "$webdriver" ] || { echo "web test: webkit skipped: no WebKitWebDriver on PATH" >&2; return 1; }
            command -v Xvfb > /dev/null || { echo "web test: webkit skipped: no Xvfb for its window" >&2; return 1; } ;;
        *) echo "web test: no engine $1 (chromium, firefox, webkit)" >&2; exit 2 ;;
    esac
}
asked=("${engines[@]}")
[ ${#asked[@]} -gt 0 ] || asked=(chromium firefox webkit)
engines=()
for engine in "${asked[@]}"; do available "$engine" && engines+=("$engine"); done
[ ${#engines[@]} -gt 0 ] || { echo "web test: no browser to run it in" >&2; exit 2; }

# The site's files: the service worker's list of what it keeps, and the service worker.
[ -e "$web/vorth-sw.js" ] || { echo "web test: $web/vorth-sw.js is missing (./web.sh builds it)" >&2; exit 2; }
files="$(sed -n "s/^const files = \[\(.*\)\];$/\1/p" "$web/vorth-sw.js" | tr -d "',") vorth-sw.js"
for file in $files; do
    [ -e "$web/$file" ] || { echo "web test: $web/$file is missing (./web.sh builds it)" >&2; exit 2; }
done
lock_stamp="$here/node_modules/.package-lock.json"
if [ ! -e "$lock_stamp" ] || [ "$here/package-lock.json" -nt "$lock_stamp" ]; then
    (cd "$here" && npm ci --no-audit --no-fund --loglevel=error) || { echo "web test: npm ci failed" >&2; exit 2; }
fi

work=$(mktemp -d)
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    for pid in "$work"/*/pulse/pid; do [ -e "$pid" ] && kill "$(cat "$pid")" 2> /dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

# The headless host's snapshots of the scripts: the menu walk in a fresh game directory, the menu of a
# qualified pilot in one that holds the qualification file.
mkdir -p "$work/game" "$work/qualified" "$work/headless" "$work/site"
cp -r "$native/data/." "$work/game/"
cp -r "$native/data/." "$work/qualified/"
: > "$work/qualified/RUZ.001"
headless() {
    (cd "$work/headless" && "$native/vorth" --headless --batch --dir "$1" --keys "$here/$2" --limit 25 > /dev/null)
    local status=$?
    [ "$status" = 124 ] || [ "$status" = 0 ] || { echo "web test: headless $2 ended with status $status" >&2; exit 1; }
}
headless "$work/game" menu_to_training.keys
headless "$work/qualified" qualified.keys

# The page, served from a folder of its own with the script beside it.
for file in $files; do mkdir -p "$(dirname "$work/site/$file")" && ln -s "$web/$file" "$work/site/$file"; done
cp "$here"/*.keys "$work/site/"
source "$here/static_server.sh"
started=0
start_static_server "$work/site" "$work/server.log" && started=1
server=$static_server_pid
[ "$started" = 1 ] || { echo "web test: the static server did not start" >&2; exit 1; }

url="http://127.0.0.1:$static_server_port/vorth.html"

# A sound server of the engine's own: Firefox plays through PulseAudio, and without one its audio context
# never runs (the page then says so); WebKit plays through GStreamer without one. A null sink, anonymous, on
# a socket in `$1`; sets PULSE_SERVER, or says why there is none.
sound_server() {
    command -v pulseaudio > /dev/null && command -v pactl > /dev/null ||
        { echo "# no PulseAudio server (apt-get install pulseaudio pulseaudio-utils): the page has no sound output"; return 0; }
    mkdir -p "$1/home" "$1/run" && chmod 700 "$1/run"
    HOME="$1/home" XDG_RUNTIME_DIR="$1/run" PULSE_RUNTIME_PATH="$1/run/pulse" \
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
        -L "module-null-sink sink_name=vorth_web rate=48000" \
        -L "module-native-protocol-unix socket=$1/native auth-anonymous=1" > "$1/server.log" 2>&1 &
    echo $! > "$1/pid"
    export PULSE_SERVER="unix:$1/native"
    local _
    for _ in $(seq 100); do pactl info > /dev/null 2>&1 && return 0; sleep 0.1; done
    echo "# the PulseAudio server did not start: $(tail -n 2 "$1/server.log")"
}

# One engine's suites, one after another, in a work folder of its own; its output to its log.
run_engine() {
    local engine=$1 out="$work/$1" failures="$native/web-test-failures-$1" status=0 suite started engine_started=$SECONDS
    mkdir -p "$out"
    export VORTH_BROWSER=$engine CHROMIUM="$chromium" FIREFOX="$firefox" WEBKIT_WEBDRIVER="$webdriver"
    [ "$engine" = firefox ] && sound_server "$out/pulse"
    for suite in "${suites[@]}"; do
        local args=()
        case "$suite" in
            browser) args=("$url" "$here" "$work/headless" "$failures") ;;
            fallback) args=("$url" "$work/headless" "$failures") ;;
            sound) args=("$url" "$native" "$out") ;;
            touch | rewind | assists) args=("$url" "$native" "$out" "$failures") ;;
            layout | tabs | worker | kept_run) args=("$url") ;;
            manners) args=("$url" "$native/web-test-snapshots-$engine") ;;
            keys) args=("$web" "$native" "$out") ;;
            offline) args=("$web" "$out") ;;
            *) echo "web test: no suite $suite"; status=1; continue ;;
        esac
        started=$SECONDS
        echo "== $engine: $suite"
        local tries
        for tries in 1 2; do
            timeout 600 node --test-reporter=spec "$here/${suite}_test.mjs" "${args[@]}" > "$out/$suite.out" 2>&1
            local suite_status=$?
            cat "$out/$suite.out"
            [ "$suite_status" = 0 ] && break
            # WebKitGTK's page (its worker thread) now and then crashes under load, and its WebDriver now and
            # then fails a script with no reason given while the page loads, or gives no answer for minutes
            # on a machine kept busy: one more try, told.
            if [ "$tries" = 1 ] && grep -q "page crash or hang" "$out/$suite.out"; then
                echo "# $engine: $suite: the browser's page crashed, the suite runs once more"
                continue
            fi
            if [ "$tries" = 1 ] && [ "$engine" = webkit ] && grep -qE 'WebDriverError: @$|UND_ERR_HEADERS_TIMEOUT' "$out/$suite.out"; then
                echo "# $engine: $suite: WebKit's WebDriver failed a script without a reason or did not answer, the suite runs once more"
                continue
            fi
            status=1
            echo "== $engine: $suite FAILED"
            break
        done
        echo "== $engine: $suite took $((SECONDS - started)) s"
    done
    [ -e "$out/pulse/pid" ] && kill "$(cat "$out/pulse/pid")" 2> /dev/null
    echo "$((SECONDS - engine_started))" > "$work/$engine.seconds"
    return "$status"
}

pids=()
for engine in "${engines[@]}"; do
    log="$logs/web-test-$engine.log"
    if [ "$engine" = webkit ]; then
        # WebKitGTK draws in a window: a virtual display of its own. Its DMA-BUF renderer, without a graphics
        # card, crashes the page's compositor thread now and then: the shared-memory one instead.
        (export -f run_engine sound_server; export here native web work url chromium firefox webdriver
         export suites_list="${suites[*]}"
         VORTH_XVFB_SCREEN=2560x1600x24 WEBKIT_DISABLE_DMABUF_RENDERER=1 "$here/../../scripts/with_xvfb.sh" bash -c 'suites=($suites_list); run_engine webkit') > "$log" 2>&1 &
    else
        run_engine "$engine" > "$log" 2>&1 &
    fi
    pids+=($!)
done
status=0
# The messages between the page and its worker against their table in docs/WEB.md (no browser).
timeout 60 node "$here/protocol_test.mjs" || status=1
for i in "${!engines[@]}"; do
    engine=${engines[$i]}
    log="$logs/web-test-$engine.log"
    if wait "${pids[$i]}"; then
        echo "web test: $engine passed in $(cat "$work/$engine.seconds") s ($(sed -n 's/^== [a-z]*: \(.*\) took \(.*\)/\1 \2/p' "$log" | paste -sd, | sed 's/,/, /g'))"
        grep -E '^# .*(skipped|crashed|once more|PulseAudio|did not)' "$log" | sed "s/^# /web test: /"
    else
        echo "web test: $engine FAILED; its log ($log):"
        cat "$log"
        status=1
    fi
done
exit "$status"
