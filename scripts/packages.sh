#!/usr/bin/env bash
# packages.sh: makes sure the Debian packages a build needs are installed. Sourced by play.sh, test.sh and
# .ci/run. As root it installs what is missing; otherwise it prints the one apt-get line needed and fails.

vorth_ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -q && apt-get install -y -q "${missing[@]}"
    else
        echo "Missing packages. Install them with:"
        echo "  sudo apt-get install -y ${missing[*]}"
        return 1
    fi
}

# What building and playing needs.
VORTH_PLAY_PACKAGES=(g++ cmake make pkg-config libsdl2-dev libpng-dev libinih-dev libcli11-dev)
# What building and running every test needs besides.
VORTH_TEST_PACKAGES=("${VORTH_PLAY_PACKAGES[@]}" googletest libgtest-dev libgmock-dev libbenchmark-dev
                     xvfb xauth x11-utils xdotool clang libclang-rt-dev desktop-file-utils appstream dpkg-dev
                     man-db lintian file pulseaudio pulseaudio-utils openbox clang-format)
# What bench/run.sh needs besides (the key-to-picture client sends its keys through XTest; busy_test.sh's
# load).
VORTH_BENCH_PACKAGES=("${VORTH_TEST_PACKAGES[@]}" libxtst-dev python3 stress-ng)
# What the browser build (./web.sh) needs besides, and what its tests in Chromium, Firefox and WebKit need.
VORTH_WEB_PACKAGES=(emscripten)
VORTH_WEB_TEST_PACKAGES=(chromium firefox-esr webkit2gtk-driver)
# npm installs the web tests' driver packages: Debian's nodejs comes without it (a nodejs that carries its
# own npm conflicts with Debian's npm, and needs none).
command -v npm > /dev/null || VORTH_WEB_TEST_PACKAGES+=(npm)
# What the Windows build (scripts/windows.sh) needs besides the native tools that draw its data.
VORTH_WINDOWS_PACKAGES=(g++ cmake make pkg-config libpng-dev libinih-dev libcli11-dev g++-mingw-w64-x86-64-posix dpkg-dev)
# What its test under Wine (tests/windows/wine_test.sh) needs besides.
VORTH_WINE_PACKAGES=(wine wine64 xvfb xauth x11-utils xdotool)
