#!/bin/sh
# windows_icon.sh OUT.ico PNG...: a Windows icon file holding the PNG pictures as they are (each at most
# 256 x 256; Windows reads PNG-compressed icon images since Vista), for the executables' resources.
set -eu
out=$1
shift
# A number as little-endian bytes.
bytes() {
    value=$1 count=$2
    while [ "$count" -gt 0 ]; do
        printf "\\$(printf '%03o' $((value & 255)))"
        value=$((value >> 8))
        count=$((count - 1))
    done
}
# A PNG's width and height: the IHDR chunk's first two 32-bit big-endian words.
dimension() { od -An -tu1 -j "$2" -N4 "$1" | awk '{ print ($1 * 16777216) + ($2 * 65536) + ($3 * 256) + $4 }'; }
{
    bytes 0 2
    bytes 1 2
    bytes $# 2
    offset=$((6 + 16 * $#))
    for png in "$@"; do
        width=$(dimension "$png" 16)
        height=$(dimension "$png" 20)
        size=$(wc -c < "$png")
        [ "$width" -le 256 ] && [ "$height" -le 256 ] || { echo "windows_icon: $png is larger than 256 x 256" >&2; exit 1; }
        bytes $((width & 255)) 1
        bytes $((height & 255)) 1
        bytes 0 2
        bytes 1 2
        bytes 32 2
        bytes "$size" 4
        bytes "$offset" 4
        offset=$((offset + size))
    done
    cat "$@"
} > "$out.new"
# Left as it is when it holds the same, so that nothing is linked again for nothing.
if cmp -s "$out.new" "$out"; then rm "$out.new"; else mv "$out.new" "$out"; fi
