#!/usr/bin/env bash
# deb.sh: builds the Debian package into build-deb/: the games layout under /usr (/usr/games/vorth, its
# data in /usr/share/games/vorth), compiled with the hardening flags Debian builds with (dpkg-buildflags:
# fortify, stack protector, relro, bindnow; PIE is the compiler's default), stripped by cpack. Then
# tests/install/deb_test.sh checks it with lintian and plays it from the games layout.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
vorth_ensure_packages "${VORTH_PLAY_PACKAGES[@]}" dpkg-dev lintian
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
# CMake takes no CPPFLAGS: the preprocessor's flags (_FORTIFY_SOURCE) go with the compiler's.
cmake --preset deb -DVORTH_WERROR=ON -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" -DCMAKE_MODULE_LINKER_FLAGS="$LDFLAGS" -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    > /dev/null
cmake --build build-deb -j "$(nproc)" > build-deb/build.log 2>&1 || { cat build-deb/build.log; exit 1; }
rm -f build-deb/*.deb
(cd build-deb && cpack -G DEB > cpack.log 2>&1) || { cat build-deb/cpack.log; exit 1; }
deb=$(ls "$PWD"/build-deb/*.deb)
echo "Built $deb"
tests/install/deb_test.sh "$deb"
