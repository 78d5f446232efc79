#!/bin/bash
# Runs a test program on a Wayland compositor of its own: weston's headless backend on a
# socket that no other run uses, in $XDG_RUNTIME_DIR. weston ends with the test; its log
# is shown when the test fails.
#   bash with_weston.sh <test program> [arguments...]
set -u

fail() {
    echo "with_weston: $*" >&2
    exit 1
}

command -v weston >/dev/null || fail "weston is missing (run scripts/setup.sh)"
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
    fail "XDG_RUNTIME_DIR is no folder"
fi
[ $# -ge 1 ] || fail "usage: with_weston.sh <test program> [arguments...]"

LOG=$(mktemp /tmp/tq-weston-XXXXXX.log)
WESTON_PID=""
cleanup() {
    [ -n "$WESTON_PID" ] && kill "$WESTON_PID" 2>/dev/null && wait "$WESTON_PID" 2>/dev/null
    rm -f "$LOG"
}
trap cleanup EXIT

# The socket is named after this shell's process, which no other running test shares;
# weston refuses a name another compositor still holds (a left-over of a run whose process
# number came round again), and the next name is taken then. weston is ready once its
# socket is there: it listens before it loads its shell, and answers clients only after.
SOCKET=""
for n in $(seq 0 9); do
    name="tq-wayland-$$-$n"
    weston --backend=headless-backend.so --socket="$name" --idle-time=0 --no-config \
        --width=1024 --height=768 >"$LOG" 2>&1 &
    WESTON_PID=$!
    for _ in $(seq 100); do
        [ -S "$XDG_RUNTIME_DIR/$name" ] && { SOCKET=$name; break 2; }
        kill -0 "$WESTON_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill "$WESTON_PID" 2>/dev/null
    wait "$WESTON_PID" 2>/dev/null
    WESTON_PID=""
done
[ -n "$SOCKET" ] || { cat "$LOG" >&2; fail "weston did not start"; }

WAYLAND_DISPLAY="$SOCKET" QT_QPA_PLATFORM=wayland "$@"
rc=$?
kill -0 "$WESTON_PID" 2>/dev/null || echo "with_weston: weston ended before the test did" >&2
if [ $rc -ne 0 ]; then
    echo "with_weston: the test failed (exit $rc); weston's log:" >&2
    cat "$LOG" >&2
fi
exit $rc
