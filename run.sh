#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target VaskarolCovid19 VaskarolLocalServer
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found. Run it under a virtual display, for example: xvfb-run -a ./run.sh" >&2
  exit 1
fi
exec build/app/VaskarolCovid19
