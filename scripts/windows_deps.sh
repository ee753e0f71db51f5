#!/usr/bin/env bash
# windows_deps.sh: builds the libraries of the Windows build (SDL2, zlib, libpng, inih; CLI11's headers)
# for x86-64 Windows with mingw-w64, static, from Debian's own source packages (apt-get source), into a
# cache folder, and prints the folder to give the `windows` preset (-DVORTH_WINDOWS_DEPS=...). Built once:
# the folder is named by what builds it (this script, the toolchain file, the compiler), so that a later call
# finds it built and only prints it, and builds by other versions of the script stand beside it. The cache
# is $VORTH_WINDOWS_CACHE, else ${XDG_CACHE_HOME:-~/.cache}/vorth/windows-deps, whose `current` is the
# latest folder built (where cmake/mingw-w64-x86_64.cmake looks when it is given none).
#
# apt-get source needs a deb-src line for the archive the packages come from: as root, one is added for
# each Debian archive in /etc/apt/sources.list.d/*.sources (in /etc/apt/sources.list.d/vorth-deb-src.sources)
# and the lists updated; otherwise the script says what to add.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cache=${VORTH_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorth/windows-deps}
target=x86_64-w64-mingw32
jobs=${VORTH_JOBS:-$(nproc)}
# The source packages, by name.
sources=(zlib libpng1.6 libsdl2 libinih cli11)

say() { echo "windows_deps: $*" >&2; }

if ! command -v "$target-g++-posix" > /dev/null; then
    say "the mingw-w64 cross compiler is not installed (apt-get install g++-mingw-w64-x86-64-posix)"
    exit 2
fi
# What the libraries are built by: this script and the toolchain file (their contents, wherever the
# source tree lies) and the compiler.
key=$({ cat "$0" "$here/cmake/mingw-w64-x86_64.cmake"; "$target-g++-posix" --version; } | sha256sum | cut -c1-16)
built_dir=$cache/$key
prefix=$built_dir/prefix
built() { [ -f "$prefix/.built" ]; }
done_here() {
    ln -sfn "$key" "$cache/.current.new" && mv -T "$cache/.current.new" "$cache/current"
    echo "$built_dir"
    exit 0
}
built && done_here
# One build at a time in the cache: another one waits for it, then finds the libraries built.
mkdir -p "$cache"
exec 9> "$cache/.lock"
flock 9
built && done_here

# The source packages, fetched once into $cache/src.
have_sources() { apt-cache showsrc "${sources[0]}" 2> /dev/null | grep '^Package:' > /dev/null; }
if [ ! -f "$cache/src/.fetched" ]; then
    if ! have_sources; then
        if [ "$(id -u)" -ne 0 ]; then
            say "apt has no deb-src line: add one for the Debian archive (Types: deb-src beside Types: deb) and run apt-get update"
            exit 2
        fi
        list=/etc/apt/sources.list.d/vorth-deb-src.sources
        say "adding the deb-src lines of the Debian archives in $list"
        : > "$list.new"
        for file in /etc/apt/sources.list.d/*.sources; do
            [ "$file" = "$list" ] && continue
            # Each stanza of a Debian archive again, as sources.
            awk 'BEGIN { RS = ""; ORS = "\n\n" }
                 /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/ && /(^|\n)URIs:[^\n]*debian/ {
                     sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$file" >> "$list.new"
        done
        if [ -f /etc/apt/sources.list ]; then
            sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' /etc/apt/sources.list > /etc/apt/sources.list.d/vorth-deb-src.list
            [ -s /etc/apt/sources.list.d/vorth-deb-src.list ] || rm -f /etc/apt/sources.list.d/vorth-deb-src.list
        fi
        if [ -s "$list.new" ]; then mv "$list.new" "$list"; else rm -f "$list.new"; fi
        # Once more if another apt-get held the lists meanwhile.
        apt-get update -q > /dev/null || { sleep 10; apt-get update -q > /dev/null; }
        have_sources || { sleep 10; apt-get update -q > /dev/null; }
        have_sources || { say "apt-get source still finds no source packages"; exit 2; }
    fi
    rm -rf "$cache/src"
    mkdir -p "$cache/src"
    (cd "$cache/src" && apt-get source -q "${sources[@]}" > fetch.log 2>&1) || { cat "$cache/src/fetch.log" >&2; exit 1; }
    touch "$cache/src/.fetched"
fi
source_dir() { find "$cache/src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | sort | tail -1; }

work=$built_dir/work
rm -rf "$prefix" "$work"
mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$prefix/licences" "$work"
log=$work/build.log
cmake_for_windows() {
    cmake -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
        -DVORTH_WINDOWS_DEPS="$built_dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >> "$log" 2>&1
}
fail() { say "$1 failed; the end of $log:"; tail -40 "$log" >&2; exit 1; }
# The licence of what is linked in, for the release folder.
licence() { cp "$(source_dir "$1")/debian/copyright" "$prefix/licences/$2.txt"; }

say "zlib"
zlib=$(source_dir zlib)
# Its own library alone, compiled as its Makefile does (Debian's source has no Windows makefile).
mkdir -p "$work/zlib"
(cd "$work/zlib" &&
 for part in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees \
             uncompr zutil; do "$target-gcc-posix" -O3 -D_LARGEFILE64_SOURCE=1 -c "$zlib/$part.c" -o "$part.o" || exit 1; done &&
 "$target-ar" rcs "$prefix/lib/libz.a" ./*.o && cp "$zlib/zlib.h" "$zlib/zconf.h" "$prefix/include/") >> "$log" 2>&1 || fail zlib
licence zlib zlib

say "libpng"
png=$(source_dir libpng1.6)
cmake_for_windows -S "$png" -B "$work/libpng" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DZLIB_ROOT="$prefix" || fail "libpng's configuration"
cmake --build "$work/libpng" -j "$jobs" --target install >> "$log" 2>&1 || fail libpng
licence libpng1.6 libpng

say "SDL2"
sdl=$(source_dir libsdl2)
cmake_for_windows -S "$sdl" -B "$work/sdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    || fail "SDL2's configuration"
cmake --build "$work/sdl2" -j "$jobs" --target install >> "$log" 2>&1 || fail SDL2
licence libsdl2 SDL2

say "inih"
inih=$(source_dir libinih)
(cd "$work" && "$target-gcc-posix" -O2 -c "$inih/ini.c" -o ini.o && "$target-ar" rcs "$prefix/lib/libinih.a" ini.o &&
 cp "$inih/ini.h" "$prefix/include/") >> "$log" 2>&1 || fail inih
cat > "$prefix/lib/pkgconfig/inih.pc" <<PC
prefix=$prefix
Name: inih
Description: simple .INI file parser
Version: $(basename "$inih" | sed 's/^libinih-//')
Libs: -L\${prefix}/lib -linih
Cflags: -I\${prefix}/include
PC
licence libinih inih

say "CLI11"
cli11=$(source_dir cli11)
cmake_for_windows -S "$cli11" -B "$work/cli11" -DCLI11_BUILD_TESTS=OFF -DCLI11_BUILD_EXAMPLES=OFF \
    -DCLI11_BUILD_DOCS=OFF || fail "CLI11's configuration"
cmake --build "$work/cli11" --target install >> "$log" 2>&1 || fail CLI11
licence cli11 CLI11

# The versions built, for the release folder's README.
for name in "${sources[@]}"; do basename "$(source_dir "$name")"; done > "$prefix/versions.txt"
date -u > "$prefix/.built"
rm -rf "$work"
done_here
