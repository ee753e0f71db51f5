# static_server.sh: sourced by the web test and benchmark. start_static_server DIR LOG serves DIR on a
# free port of 127.0.0.1 with python3's http.server, in the background; sets static_server_pid and
# static_server_port, or returns 1 when the server did not start.
start_static_server() {
    python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$1" > "$2" 2>&1 &
    static_server_pid=$!
    static_server_port=""
    local _
    for _ in $(seq 100); do
        static_server_port=$(sed -n 's/.*port \([0-9][0-9]*\).*/\1/p' "$2" | head -n 1)
        [ -n "$static_server_port" ] && return 0
        sleep 0.1
    done
    return 1
}
