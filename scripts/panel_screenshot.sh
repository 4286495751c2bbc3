#!/usr/bin/env bash
# A picture of the researchers' panel over demonstration data, taken by headless
# Chromium, into docs/screenshots/painel-pesquisa.png.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake --build "$build" -j"$(nproc)" --target VaskarolLocalServer >/dev/null
server="$build/localserver/VaskarolLocalServer"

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
researcher_password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')

"$server" --db "$work/db.sqlite" demo-data 3000 2>/dev/null
echo "$researcher_password" | "$server" --db "$work/db.sqlite" account add --researcher pesquisa 2>/dev/null

mkfifo "$work/out"
"$server" --port 0 --db "$work/db.sqlite" >"$work/out" 2>"$work/log" &
pids+=($!)
line=''
read -r -t 30 line <"$work/out" || true
[[ "$line" == "listening on "* ]] || { echo "the local server did not start" >&2; cat "$work/log" >&2; exit 1; }
url=${line#listening on }

# The browser's login prompt stands aside: a loopback proxy adds the researcher's credentials.
mkfifo "$work/proxy"
UPSTREAM=$url AUTH=$(printf 'pesquisa:%s' "$researcher_password" | base64 -w0) python3 - >"$work/proxy" <<'PY' &
import http.server, os, sys, urllib.request
class P(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        req = urllib.request.Request(os.environ["UPSTREAM"] + self.path, headers={"Authorization": "Basic " + os.environ["AUTH"]})
        try:
            r = urllib.request.urlopen(req, timeout=30)
        except urllib.error.HTTPError as e:
            r = e
        body = r.read()
        self.send_response(r.status)
        for k, v in r.headers.items():
            if k.lower() not in ("content-length", "connection", "transfer-encoding"):
                self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *a): pass
s = http.server.ThreadingHTTPServer(("127.0.0.1", 0), P)
print(s.server_address[1], flush=True)
s.serve_forever()
PY
pids+=($!)
port=''
read -r -t 30 port <"$work/proxy" || true
[[ -n "$port" ]] || { echo "the proxy did not start" >&2; exit 1; }

mkdir -p docs/screenshots
timeout 120 chromium --headless --no-sandbox --disable-gpu --no-proxy-server --no-first-run \
  --user-data-dir="$work/profile" --hide-scrollbars --window-size=1400,2600 --virtual-time-budget=15000 \
  --screenshot="$PWD/docs/screenshots/painel-pesquisa.png" "http://127.0.0.1:$port/painel/" 2>/dev/null
echo "docs/screenshots/painel-pesquisa.png"
