#!/usr/bin/env bash
# Builds the Debian package into the build folder (build/ unless BUILD_DIR says
# otherwise; the one test.sh uses, so CI builds nothing twice).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)" --target VaskarolCovid19 VaskarolConfigurar VaskarolLocalServer packaging_files
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/*.deb)
echo "$deb"
