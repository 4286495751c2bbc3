#!/usr/bin/env bash
# Pictures of every tab (empty and answered) and of every message window, taken
# from the real window under a virtual display against the local server, into
# docs/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)" --target VaskarolScreenshots VaskarolLocalServer

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
umask 077
export VASKAROL_SERVER_PASSWORD
VASKAROL_SERVER_PASSWORD=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')

# Starts a local server with its own database; sets `url`.
start_server() {
  local name=$1; shift
  mkfifo "$work/$name.out"
  "$build/localserver/VaskarolLocalServer" --port 0 --db "$work/$name.sqlite" --seed-demo "$@" \
    >"$work/$name.out" 2>"$work/$name.log" &
  pids+=($!)
  local line=''
  read -r -t 30 line <"$work/$name.out" || true
  [[ "$line" == "listening on "* ]] || { echo "the local server did not start" >&2; cat "$work/$name.log" >&2; exit 1; }
  url=${line#listening on }
}
start_server outdated --valor 1.0.9
outdated_url=$url
start_server registry
registry_url=$url

out=docs/screenshots
rm -f "$out"/*.png
mkdir -p "$out"
xvfb-run -a -s '-screen 0 1280x1024x24' \
  env QT_QPA_PLATFORM=xcb LC_ALL=pt_BR.UTF-8 LANG=pt_BR.UTF-8 \
  "$build/docs/driver/VaskarolScreenshots" "$out" "$registry_url" "$outdated_url"
echo "pictures in $out/"
