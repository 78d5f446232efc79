#!/bin/bash
# One running copy per program folder, with real processes under Xvfb:
#   second    a second start brings the running copy's window forward and ends at once,
#             writing nothing; the help viewer (a program of its own) is not held back
#   stopped   a running copy that does not answer: the second start says so and ends
#   crash     a copy killed outright leaves no lock behind: the next start runs
#   end       after 終了 the next start runs (the help viewer of the killed copy, still
#             open, holds no lock)
#   bash e2e_single_copy.sh <program dir> <output dir>
set -u

E2E_NAME=single_copy
source "$(dirname "$0")/lib.sh"
e2e_setup "${1:-}" "${2:-}"

FIRST_PID=""
SECOND_PID=""
trap 'kill -CONT $FIRST_PID 2>/dev/null; kill $FIRST_PID $SECOND_PID 2>/dev/null; e2e_cleanup' EXIT

register_user hana
write_settings hana 10

# A further start of the program in the same folder; its pid in SECOND_PID.
start_second() {
    (cd "$WORK" && QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy LANG=C.UTF-8 exec "./$MAIN") \
        >>"$OUT/$E2E_NAME-program.log" 2>&1 &
    SECOND_PID=$!
}

# Waits up to 10 seconds for the second start to end; its exit status in SECOND_STATUS.
wait_second_exit() {
    for _ in $(seq 50); do
        if ! kill -0 "$SECOND_PID" 2>/dev/null; then
            wait "$SECOND_PID"
            SECOND_STATUS=$?
            SECOND_PID=""
            return 0
        fi
        sleep 0.2
    done
    return 1
}

# True when the first window lies above the second. The display has no window manager,
# so the windows are the root window's children, listed from the top down.
on_top() {
    xwininfo -root -children | grep -oE '^ +0x[0-9a-f]+' | {
        while read -r id; do
            case $(( id )) in
                "$1") exit 0 ;;
                "$2") exit 1 ;;
            esac
        done
        exit 1
    }
}

folder_sum() { cat "$WORK/ＴＱおぼえ道場.ini" "$WORK/hana.obe" | md5sum; }
selection_windows() { xdotool search --onlyvisible --name "選択画面" 2>/dev/null | wc -l; }

# ---------------------------------------------------------------- second
scenario second
step "the first copy starts"
start_app
FIRST_PID=$APP_PID
SEL=$(wait_window "選択画面") || fail "the selection window did not open"
focus "$SEL"
shot 01-first

step "??? starts the help viewer beside it"
click_in "$SEL" $SEL_HELP_X $SEL_ROW_Y
HW=$(wait_window "^ＴＱヘルプ$") || fail "the help viewer did not open while the program runs"
HELP_PID=$(xdotool getwindowpid "$HW") || fail "the help window names no process"
focus "$HW"
on_top "$HW" "$SEL" || fail "the help window is not in front"
shot 02-help-in-front

step "a second start brings the first copy's window forward"
before=$(folder_sum)
watch_maps_start
start_second
second=$SECOND_PID
wait_second_exit || fail "the second start is still running"
[ "$SECOND_STATUS" = 0 ] || fail "the second start ended with status $SECOND_STATUS"
[ "$(selection_windows)" = 1 ] || fail "$(selection_windows) selection windows are shown"
wait_until 5 on_top "$SEL" "$HW" || fail "the first copy's window did not come forward"
# The second start has done its part and ended: none of the windows mapped meanwhile
# may be its own (one whose owner was gone before it could be read counts as its own).
shown=$(watch_maps_stop)
echo "$shown" | awk -v p="$second" '$2 == p || $2 == "-"' | grep -q . &&
    fail "the second start showed a window: $(echo "$shown" | awk -v p="$second" '$2 == p || $2 == "-"')"
[ "$(folder_sum)" = "$before" ] || fail "the second start wrote into the folder"
kill -0 "$FIRST_PID" 2>/dev/null || fail "the first copy ended"
shot 03-first-forward

# ---------------------------------------------------------------- stopped
scenario stopped
step "a second start while the first copy does not answer is told so"
kill -STOP "$FIRST_PID"
start_second
answer_box "ＴＱおぼえ道場" 01-already-running
wait_second_exit || fail "the second start did not end after its message"
[ "$SECOND_STATUS" = 0 ] || fail "the second start ended with status $SECOND_STATUS"
kill -CONT "$FIRST_PID"
[ "$(folder_sum)" = "$before" ] || fail "the second start wrote into the folder"

# ---------------------------------------------------------------- crash
scenario crash
step "the first copy is killed outright"
kill -KILL "$FIRST_PID"
wait "$FIRST_PID" 2>/dev/null
FIRST_PID=""
APP_PID=""
wait_gone "選択画面" || fail "the killed copy's window stays"
# The viewer answers after the copy is gone, or its window went with it.
app_sync "$HW"
kill -0 "$HELP_PID" 2>/dev/null || fail "the help viewer ended with the program"

step "the next start runs"
start_app
SEL=$(wait_window "選択画面") || fail "no start after a crash: the lock stayed"
focus "$SEL"
shot 01-after-crash

# ---------------------------------------------------------------- end
scenario end
step "終了, then the next start runs"
click_in "$SEL" $SEL_EXIT_X $SEL_ROW_Y
wait_app_exit || fail "終了 did not end the program"
start_app
SEL=$(wait_window "選択画面") || fail "no start after 終了: the lock stayed"
focus "$SEL"
shot 01-after-end
click_in "$SEL" $SEL_EXIT_X $SEL_ROW_Y
wait_app_exit || fail "終了 did not end the program"

echo "e2e_single_copy: PASS ($(elapsed)s)"
