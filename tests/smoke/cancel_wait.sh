#!/usr/bin/env bash
# Real X input on the built program: under a virtual display of its own, the
# program starts against a server that accepts connections and never answers;
# the wait window's "Cancelar" is clicked with the mouse, and the program must go
# on at once (long before the client's 30 s time-outs): the consent gate answers
# a click on a tab, the consent is given with a click, and the program closes.
# Usage: cancel_wait.sh PATH/TO/VaskarolCovid19
# Exits 0 when all went as it should, 77 (skipped) without an Xvfb binary, 1 otherwise.
set -euo pipefail

program=${1:?usage: cancel_wait.sh PATH/TO/VaskarolCovid19}
readonly program

if ! command -v Xvfb >/dev/null; then
    echo "SKIP: no Xvfb binary on this machine (scripts/packages.txt lists xvfb)"
    exit 77
fi
for tool in xdotool python3; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/packages.txt lists it)" >&2; exit 1; }
done
[[ -x $program ]] || { echo "FAIL: no program at $program" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for f in program.out program.err; do
        [[ -s $work/$f ]] && { echo "--- $f" >&2; cat "$work/$f" >&2; }
    done
    exit 1
}

# wait_for SECONDS COMMAND...: true once COMMAND succeeds, false when the time is up.
wait_for() {
    local limit=$1
    shift
    local end=$((SECONDS + limit))
    until "$@"; do
        ((SECONDS < end)) || return 1
        sleep 0.1
    done
}

now_ms() { date +%s%3N; }

# A display of our own; Xvfb picks a free number and tells it on fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
pids+=($!)
wait_for 15 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.err")"
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

# A loopback server that accepts connections and never answers; it ends by itself.
python3 -u - >"$work/port" <<'EOF' &
import socket, time
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(16)
listener.settimeout(0.5)
print(listener.getsockname()[1])
held = []
end = time.monotonic() + 180
while time.monotonic() < end:
    try:
        held.append(listener.accept()[0])
    except socket.timeout:
        pass
EOF
pids+=($!)
wait_for 10 test -s "$work/port" || fail "the silent server did not start"
port=$(head -n 1 "$work/port")

# The program's settings, readable by their owner alone.
mkdir -p "$work/config/Vaskarol"
(
    umask 077
    printf '[General]\nServerBaseURL=http://127.0.0.1:%s\nServerUserName=medico\nServerPassword=senha\n' \
        "$port" >"$work/config/Vaskarol/KLV-COVID19.ini"
)
chmod 600 "$work/config/Vaskarol/KLV-COVID19.ini"

# Its standard input stays open until the test closes it: then the program
# closes its window as the close box does (the close probe).
mkfifo "$work/stdin"
env -u http_proxy -u https_proxy -u all_proxy -u HTTPS_PROXY -u ALL_PROXY \
    QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" \
    no_proxy=127.0.0.1,localhost VASKAROL_CLOSE_ON_STDIN_END=1 ASAN_OPTIONS=detect_leaks=0 \
    "$program" <"$work/stdin" >"$work/program.out" 2>"$work/program.err" &
program_pid=$!
pids+=("$program_pid")
exec 4>"$work/stdin"

# The first shown window whose title matches; nothing when there is none.
visible() { { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; } | head -n 1; }
shown() { [[ -n $(visible "$1") ]]; }
not_shown() { [[ -z $(visible "$1") ]]; }

# The version check waits on the silent server: the wait window comes up.
wait_for 30 shown '^Aguarde$' || fail "no window \"Aguarde\" within 30 s"
wait_window=$(visible '^Aguarde$')
eval "$(xdotool getwindowgeometry --shell "$wait_window")"
# "Cancelar" sits in the window's lower right corner, inside the layout's margins.
xdotool mousemove --window "$wait_window" $((WIDTH - 51)) $((HEIGHT - 22))
clicked=$(now_ms)
xdotool click 1
wait_for 10 not_shown '^Aguarde$' || fail "the window \"Aguarde\" is still there 10 s after the click on \"Cancelar\""
echo "wait window gone $(($(now_ms) - clicked)) ms after the click on \"Cancelar\""
kill -0 "$program_pid" 2>/dev/null || fail "the program ended after the cancelled version check"

# The program goes on: a click on the tab "Identificação" without consent brings
# up the consent message.
wait_for 10 shown '^Vaskarol KLV COVID-19$' || fail "no main window"
main_window=$(visible '^Vaskarol KLV COVID-19$')
xdotool mousemove --window "$main_window" 180 16 click 1
wait_for 10 shown '^Termo de aceite$' || fail "a click on \"Identificação\" brought no consent message"
message=$(visible '^Termo de aceite$')
timeout 10 xdotool windowfocus --sync "$message" || fail "the consent message did not take the focus"
xdotool key Return
wait_for 10 not_shown '^Termo de aceite$' || fail "the consent message did not close on Enter"

# Consent given with a click on "Concordo e aceito.", the same tab opens without the message.
xdotool mousemove --window "$main_window" 60 482 click 1
xdotool mousemove --window "$main_window" 180 16 click 1
if wait_for 3 shown '^Termo de aceite$'; then fail "the consent message came up although consent was given"; fi

# Closed as the close box closes it; it must end, and well.
exec 4>&-
wait_for 15 eval '! kill -0 "$program_pid" 2>/dev/null' || fail "the program did not end 15 s after its close"
status=0
wait "$program_pid" || status=$?
((status == 0)) || fail "the program ended with status $status"
grep -q '^shown: Vaskarol KLV COVID-19 ' "$work/program.out" || fail "the program never showed its window"
echo "the program went on after \"Cancelar\" and closed normally"
