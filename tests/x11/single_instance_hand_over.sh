#!/usr/bin/env bash
# The hand-over's message on the real socket: a second start writes its launch tokens, only those that are
# tokens, and an empty message when it has none; the running game reads a message to its end, and what
# any other process sends (bytes that are no message, far too many bytes, connections that never end)
# neither stops nor ends it: the next second start still brings it forward.
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/xvfb.sh"
begin_display_test
mkdir "$work/game"
cd "$work/game"
socket="$XDG_RUNTIME_DIR/zorvandika-$(stat -c %d-%i .)"
holder=""
before_cleanup() { [[ -n "$holder" ]] && kill "$holder"; }

# Waits up to 10 seconds for the file given to hold a line and prints its first line.
first_line() {
    local i
    for ((i = 0; i < 100; ++i)); do
        [[ -s "$1" ]] && { head -n1 "$1"; return 0; }
        sleep 0.1
    done
    return 1
}

# 1. What a second start sends, read by a stand-in for the running game that holds the runtime lock and
#    listens on the socket. The stand-in prints each message it gets as Python's repr.
python3 - "$socket" >"$work/received" <<'PY' &
import fcntl, os, socket, sys
path = sys.argv[1]
lock = os.open(path + ".lock", os.O_RDWR | os.O_CREAT, 0o600)
fcntl.flock(lock, fcntl.LOCK_EX)
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
server.listen()
print("listening", flush=True)
while True:
    connection, _ = server.accept()
    message = b""
    while chunk := connection.recv(4096):
        message += chunk
    connection.close()
    print(repr(message), flush=True)
PY
holder=$!
[[ "$(first_line "$work/received")" == listening ]] || fail "the stand-in did not listen"
# A start's activation token, its startup id, and the message the stand-in gets from it: both tokens;
# only the startup id where the activation token has a space, which no token has; no line forged by a
# line break in a token; a token at its longest, and none a character longer; no tokens at all.
long="$(printf 'a%.0s' {1..255})"
activation=("9f3c-41d0" "with space" $'x\nDESKTOP_STARTUP_ID=forged' "$long" "")
startup=("launcher-42-host-zorvandika-0_TIME12345" "id_TIME1" "" "${long}b" "")
expected=(
    "b'XDG_ACTIVATION_TOKEN=9f3c-41d0\\nDESKTOP_STARTUP_ID=launcher-42-host-zorvandika-0_TIME12345\\n'"
    "b'DESKTOP_STARTUP_ID=id_TIME1\\n'"
    "b''"
    "b'XDG_ACTIVATION_TOKEN=${long}\\n'"
    "b''"
)
for i in "${!expected[@]}"; do
    XDG_ACTIVATION_TOKEN="${activation[i]}" DESKTOP_STARTUP_ID="${startup[i]}" "$app" 2>"$work/said" &
    second=$!
    wait_for_exit "$second"
    [[ "$status" == 0 ]] || fail "start $i: ended with status $status"
    [[ ! -s "$work/said" ]] || fail "start $i said: $(cat "$work/said")"
    for ((j = 0; j < 100; ++j)); do
        (($(wc -l <"$work/received") >= i + 2)) && break
        sleep 0.1
    done
    got="$(sed -n "$((i + 2))p" "$work/received")"
    [[ "$got" == "${expected[i]}" ]] || fail "start $i: the stand-in got $got, not ${expected[i]}"
done
kill "$holder"
wait "$holder" 2>/dev/null || true
holder=""
rm -f "$socket" "$socket.lock"

# 2. The game itself.
"$app" &
pid=$!
wid="$(wait_for_main_window)" || fail "the game's window did not appear"

# A message read to its end: the game ends the connection only once it has read it all, so the
# sender sees the end of the stream, not a reset. So are bytes that are no message. A message of
# megabytes is cut off: the game stops reading it, and the sender sees a reset.
python3 - "$socket" <<'PY' || fail "the game did not read as it should"
import socket, sys
def send(data):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(20)
    s.connect(sys.argv[1])
    try:
        s.sendall(data)
        s.shutdown(socket.SHUT_WR)
        return "end" if s.recv(1) == b"" else "more"
    except (BrokenPipeError, ConnectionResetError):
        return "reset"
    finally:
        s.close()
outcomes = [send(b"XDG_ACTIVATION_TOKEN=9f3c-41d0\nDESKTOP_STARTUP_ID=id_TIME1\n"),
            send(b"\0\xff\n=\n\x1b[2J" * 20),
            send(b"DESKTOP_STARTUP_ID=" + b"x" * 4 * 1024 * 1024)]
if outcomes != ["end", "end", "reset"]:
    sys.exit("the senders saw %s" % outcomes)
PY
kill -0 "$pid" 2>/dev/null || fail "the game ended after the messages"

# Twenty connections that send part of a line and never end, more than the game reads at once; a
# second start after them still brings the game forward.
python3 - "$socket" >"$work/held" <<'PY' &
import signal, socket, sys
held = []
for _ in range(20):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(sys.argv[1])
    try:
        s.send(b"DESKTOP_STARTUP_ID=never")
    except OSError:
        pass  # one the game let go of at once
    held.append(s)
print("held", flush=True)
signal.pause()
PY
holder=$!
[[ "$(first_line "$work/held")" == held ]] || fail "the connections were not made"
cover_game "$wid"
"$app" 2>"$work/said" &
second=$!
wait_for_exit "$second"
[[ "$status" == 0 ]] || fail "the start after the held connections ended with status $status"
[[ ! -s "$work/said" ]] || fail "the start after the held connections said: $(cat "$work/said")"
expect_forward "$wid" "a start after the held connections"
[[ "$(main_windows | wc -l)" == 1 ]] || fail "$(main_windows | wc -l) main windows are shown"
kill "$holder"
wait "$holder" 2>/dev/null || true
holder=""

click_exit "$wid"
wait_for_exit "$pid"
[[ "$status" == 0 ]] || fail "the game ended with status $status"
pid=""
echo "hand-over test passed"
