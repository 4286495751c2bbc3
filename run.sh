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

# A settings file of the user's own is used as it is. Without one, the local
# registry server is started on a free loopback port and a settings file is
# written for it; that file carries the marker below, so the next run knows it
# may restart the server and rewrite the file (the port changes each run).
marker='; written by run.sh for the local server'
config_dir="${XDG_CONFIG_HOME:-$HOME/.config}/Vaskarol"
settings="$config_dir/KLV-COVID19.ini"
if [ -e "$settings" ] && ! grep -qxF -- "$marker" "$settings"; then
  exec build/app/VaskarolCovid19
fi

umask 077
data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/Vaskarol"
mkdir -p "$data_dir" "$config_dir"
password_file="$data_dir/localserver.password"
if [ ! -s "$password_file" ]; then
  # 128 random bits as hex: nothing that needs quoting in the INI file.
  head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$password_file"
fi
chmod 600 "$password_file"
user=medico

fifo="$(mktemp -u "${TMPDIR:-/tmp}/vaskarol-server.XXXXXX")"
mkfifo -m 600 "$fifo"
build/localserver/VaskarolLocalServer --listen 127.0.0.1 --port 0 \
  --db "$data_dir/localserver.sqlite" --user "$user" --password-file "$password_file" \
  --seed-demo >"$fifo" 2>>"$data_dir/localserver.log" &
server_pid=$!
stop_server() {
  kill -TERM "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
exec 3<"$fifo"
rm -f "$fifo"
line=''
if ! read -r -t 30 line <&3 || [[ "$line" != "listening on http://127.0.0.1:"* ]]; then
  echo "The local server did not start; see $data_dir/localserver.log" >&2
  exit 1
fi

tmp="$settings.tmp.$$"
{
  echo "$marker"
  echo '[General]'
  echo "ServerBaseURL=${line#listening on }"
  echo "ServerUserName=$user"
  echo "ServerPassword=$(cat "$password_file")"
} >"$tmp"
chmod 600 "$tmp"
mv -f "$tmp" "$settings"

status=0
build/app/VaskarolCovid19 || status=$?
exit "$status"
