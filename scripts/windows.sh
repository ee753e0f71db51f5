#!/usr/bin/env bash
# windows.sh: builds vorth for 64-bit Windows on Debian and its release: build-windows/vorth-VERSION-
# windows-x86_64/ (vorth.exe and vorth-cpr.exe, the data, README.txt for Windows players, the licences of
# vorth and of what is linked in) and the same folder as build-windows/vorth-VERSION-windows-x86_64.zip.
# The libraries come from scripts/windows_deps.sh (Debian's source packages, built once into its cache
# folder); the programs are cross-compiled with mingw-w64 (the `windows` preset), the data drawn by a native
# vorth-art (VORTH_HOST_ART, when set, is one already built; else the build makes its own). Run as root it
# installs the Debian packages it needs. VORTH_JOBS sets the build's parallel jobs. tests/windows/wine_test.sh
# plays the result under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
vorth_ensure_packages "${VORTH_WINDOWS_PACKAGES[@]}"
cache=$(scripts/windows_deps.sh)
cmake --preset windows -DVORTH_WINDOWS_DEPS="$cache" -DVORTH_HOST_ART="${VORTH_HOST_ART:-}" -DVORTH_WERROR=ON > /dev/null
cmake --build build-windows -j "${VORTH_JOBS:-$(nproc)}" > build-windows/build.log 2>&1 || { tail -60 build-windows/build.log; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
name=vorth-$version-windows-x86_64
folder=build-windows/$name
rm -rf "$folder" "$folder.zip"
mkdir -p "$folder/data/icons/hicolor/64x64/apps" "$folder/licences"
for program in vorth vorth-cpr; do
    x86_64-w64-mingw32-strip -o "$folder/$program.exe" "build-windows/$program.exe"
done
# The game's data files, and the window's icon where vorth looks for it.
cp build-windows/data/*.cpr build-windows/data/*.dat "$folder/data/"
cp build-windows/data/icons/hicolor/64x64/apps/vorth.png "$folder/data/icons/hicolor/64x64/apps/"
# Text for Notepad: Windows line ends.
windows_text() { sed 's/\r$//; s/$/\r/' "$1" > "$2"; }
sources=$(sed 's/^/Debian'"'"'s /' "$cache/prefix/versions.txt" | paste -sd, - | sed 's/,/, /g')
sed "s/@VERSION@/$version/; s/@SOURCES@/vorth $version with $sources/" packaging/windows/README.txt > "$folder/README.tmp"
windows_text "$folder/README.tmp" "$folder/README.txt"
rm "$folder/README.tmp"
windows_text LICENSE "$folder/LICENSE.txt"
for licence in "$cache"/prefix/licences/*.txt; do windows_text "$licence" "$folder/licences/$(basename "$licence")"; done
windows_text /usr/share/doc/mingw-w64-x86-64-dev/copyright "$folder/licences/mingw-w64-runtime.txt"
windows_text /usr/share/doc/gcc-mingw-w64-base/copyright "$folder/licences/gcc-runtime.txt"
(cd build-windows && cmake -E tar cf "$name.zip" --format=zip "$name")
echo "Built build-windows/$name.zip ($(du -k "$folder.zip" | cut -f1) KiB)"
