#!/usr/bin/env bash
# Proves a built package without installing it: lintian, the desktop entry and
# the AppStream metainfo, then the programs are unpacked into a temporary root
# and started from there, so a missing file or a wrong path fails.
#   scripts/check_package.sh build/vaskarol-klv-covid19_*.deb
set -euo pipefail
deb=$(realpath "${1:?usage: check_package.sh FILE.deb}")

echo "== lintian"
# Errors fail; warnings are shown. Running as root (CI) is fine for reading a .deb.
lintian --fail-on error --tag-display-limit 0 "$deb"

work=$(mktemp -d)
server_pid=''
cleanup() {
  if [ -n "$server_pid" ]; then kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
root="$work/root"
dpkg-deb -x "$deb" "$root"
bin="$root/usr/bin"

echo "== desktop entry and metainfo"
desktop="$root/usr/share/applications/org.vaskarol.KLVCovid19.desktop"
desktop-file-validate "$desktop"
# validate-tree checks the metainfo and that its desktop entry and icon are there.
appstreamcli validate-tree --no-net "$root"
# What the entry starts and shows must be in the package.
for cmd in $(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop"); do
  [ -x "$bin/$cmd" ] || { echo "the desktop entry starts $cmd, which the package lacks" >&2; exit 1; }
done
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || { echo "icon $icon missing" >&2; exit 1; }
unit="$root/usr/lib/systemd/system/vaskarol-localserver.service"
exec_path=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$unit")
[ -x "$root$exec_path" ] || { echo "the service starts $exec_path, which the package lacks" >&2; exit 1; }
service_user=$(sed -n 's/^User=//p' "$unit")
grep -q "^u $service_user " "$root/usr/lib/sysusers.d/vaskarol-localserver.conf" ||
  { echo "the service runs as $service_user, whom the package never creates" >&2; exit 1; }

echo "== service sandbox"
# systemd's own score of the unit's sandboxing: 2.0 or less (the threshold is in tenths).
systemd-analyze security --offline=yes --threshold=20 "$unit" | tail -n 1
for p in VaskarolCovid19 VaskarolConfigurar VaskarolLocalServer; do
  [ -f "$root/usr/share/man/man1/$p.1.gz" ] || { echo "no manual page for $p" >&2; exit 1; }
  if ldd "$bin/$p" | grep -q 'not found'; then ldd "$bin/$p" >&2; exit 1; fi
done

echo "== local server from the package"
umask 077
password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
printf '%s\n' "$password" >"$work/password"
mkfifo "$work/server.out"
"$bin/VaskarolLocalServer" --port 0 --db "$work/registry.sqlite" --user medico \
  --password-file "$work/password" <&- >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
exec 8<"$work/server.out"
line=''
read -r -t 30 line <&8 || true
[[ "$line" == "listening on http://127.0.0.1:"* ]] || { echo "the server did not start: $line" >&2; cat "$work/server.log" >&2; exit 1; }
url=${line#listening on }
port=${url##*:}
auth=$(printf '%s:%s' medico "$password" | base64 -w0)
exec 9<>"/dev/tcp/127.0.0.1/$port"
printf 'GET /datasnap/rest/TwsdmCadastro/Sistema/1 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic %s\r\nConnection: close\r\n\r\n' "$auth" >&9
reply=$(timeout 30 cat <&9 | tr -d '\r')
exec 9<&-
# The server names the package's own version (a Debian revision, if any, set apart).
version=$(dpkg-deb -f "$deb" Version)
version=${version%-*}
case "$reply" in
  "HTTP/1.1 200"*"\"valor\":\"$version\""*) echo "Sistema/1 answered" ;;
  *) echo "unexpected answer to Sistema/1:" >&2; echo "$reply" >&2; exit 1 ;;
esac

# Starts an unpacked program offscreen, waits until it shows its window, then ends
# its standard input, which closes the window; it must end with status 0.
start_and_close() {
  local program=$1 title=$2
  rm -f "$work/in" "$work/out"
  mkfifo "$work/in" "$work/out"
  # timeout bounds the wait below: a program that does not end fails with 124.
  env XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen VASKAROL_CLOSE_ON_STDIN_END=1 \
    timeout 90 "$bin/$program" <"$work/in" >"$work/out" 2>"$work/$program.err" &
  local pid=$! shown='' rest='' status=0
  exec 6>"$work/in" 7<"$work/out"
  read -r -t 60 shown <&7 || true
  exec 6>&-
  while read -r -t 30 rest <&7; do echo "$program: $rest"; done
  exec 7<&-
  wait "$pid" || status=$?
  if [[ "$shown" != "shown: $title "* ]] || [ "$status" -ne 0 ]; then
    echo "$program: shown '$shown', exit status $status" >&2
    cat "$work/$program.err" >&2
    exit 1
  fi
  echo "$program: $shown, closed, status 0"
}

mkdir -p "$work/config/Vaskarol"
printf '[General]\nServerBaseURL=%s\nServerUserName=medico\nServerPassword=%s\n' "$url" "$password" \
  >"$work/config/Vaskarol/KLV-COVID19.ini"

echo "== programs from the package"
start_and_close VaskarolCovid19 "Vaskarol KLV COVID-19"
# The program's version check reached the server through the settings.
[ "$(grep -c 'Sistema/1' "$work/server.log")" -ge 2 ] || { echo "the program never asked the server" >&2; cat "$work/server.log" >&2; exit 1; }
start_and_close VaskarolConfigurar "Configurar servidor"
echo "package checked: $deb"
