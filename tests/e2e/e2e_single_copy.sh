#!/bin/bash
# One running copy per program folder, with real processes under Xvfb:
#   second    a second start brings the running copy's window forward and ends at once,
#             writing nothing; the help viewer (a program of its own) is not held back
#   stopped   a running copy that does not answer: the second start says so and ends
#   crash     a copy killed outright leaves no lock behind: the next start runs
#   end       after 終了 the next start runs (the help viewer of the killed copy, still
#             open, holds no lock)
#   socket    without a runtime folder the socket lies in a folder of the user's own (a
#             socket file of another user at the shared name is no matter), is gone after
#             終了; a folder others can enter is not used, and a later start says so
#   nolock    a link at the lock's name: the program says so and writes nothing
#   outside   a grade file opened from two program folders at once: the second is told
#             and ends, and the file keeps the first one's progress
#   bash e2e_single_copy.sh <program dir> <output dir>
set -u

E2E_NAME=single_copy
source "$(dirname "$0")/lib.sh"
e2e_setup "${1:-}" "${2:-}"

FIRST_PID=""
SECOND_PID=""
OTHER=""
BACKUP=""
trap 'kill -CONT $FIRST_PID 2>/dev/null; kill $FIRST_PID $SECOND_PID 2>/dev/null; rm -rf "$OTHER" "$BACKUP"; e2e_cleanup' EXIT

register_user hana
write_settings hana 10

# A further start of the program in the same folder; its pid in SECOND_PID.
start_second() {
    (cd "$WORK" && QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy LANG=C.UTF-8 exec "./$MAIN") \
        >>"$OUT/$E2E_NAME-program.log" 2>&1 &
    SECOND_PID=$!
}

# A start of the program in another folder, with arguments; its pid in SECOND_PID.
start_in() {
    local folder=$1
    shift
    (cd "$folder" && QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy LANG=C.UTF-8 exec "./$MAIN" "$@") \
        >>"$OUT/$E2E_NAME-program.log" 2>&1 &
    SECOND_PID=$!
}

# Presses 終了 and answers every box the program shows until it has ended.
end_answering() {
    local box
    click_in "$1" $SEL_EXIT_X $SEL_ROW_Y
    for _ in $(seq 50); do
        process_ended "$APP_PID" && { wait "$APP_PID" 2>/dev/null; APP_PID=""; return 0; }
        box=$(xdotool search --onlyvisible --name "^$MAIN\$" 2>/dev/null | tail -1)
        [ -n "$box" ] && { focus "$box"; xdotool key Return; }
        sleep 0.2
    done
    return 1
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

# ---------------------------------------------------------------- socket
scenario socket
step "without a runtime folder the socket goes into a folder of the user's own"
export TMPDIR="$WORK/tmp"
unset XDG_RUNTIME_DIR
mkdir -p "$TMPDIR"
key=$(printf '%s\0%s' "$(cd "$WORK" && pwd -P)" "$(id -u)" | sha256sum | cut -c1-24)
own="$TMPDIR/tqoboe-$(id -u)"
# Another user's socket file where earlier versions put theirs.
/usr/bin/python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$TMPDIR/tqoboe-$key" ||
    fail "no socket file could be made"
chown 65534:65534 "$TMPDIR/tqoboe-$key"
start_app
FIRST_PID=$APP_PID
SEL=$(wait_window "選択画面") || fail "the selection window did not open"
wait_until 5 test -S "$own/$key" || fail "no socket in $own"
[ "$(stat -c '%a %u' "$own")" = "700 $(id -u)" ] || fail "the socket folder is $(stat -c '%a %u' "$own")"
focus "$SEL"

step "a second start brings the first forward"
start_second
wait_second_exit || fail "the second start is still running"
[ "$SECOND_STATUS" = 0 ] || fail "the second start ended with status $SECOND_STATUS"
[ "$(selection_windows)" = 1 ] || fail "$(selection_windows) selection windows are shown"

step "終了 removes the socket file, and only its own"
end_answering "$SEL" || fail "終了 did not end the program"
FIRST_PID=""
[ ! -e "$own/$key" ] || fail "the socket file stays after 終了"
[ -S "$TMPDIR/tqoboe-$key" ] || fail "another user's socket file was touched"

step "a socket folder others can enter is not used: a later start says the program runs"
chmod 755 "$own"
start_app
FIRST_PID=$APP_PID
SEL=$(wait_window "選択画面") || fail "the selection window did not open"
start_second
answer_box "$MAIN" 01-already-running
wait_second_exit || fail "the second start did not end after its message"
[ "$SECOND_STATUS" = 0 ] || fail "the second start ended with status $SECOND_STATUS"
[ ! -e "$own/$key" ] || fail "a socket was made in a folder others can enter"
end_answering "$SEL" || fail "終了 did not end the program"
FIRST_PID=""
chmod 700 "$own"

# ---------------------------------------------------------------- nolock
scenario nolock
step "a link at the lock's name: said, and nothing is written"
lock="$WORK/.ＴＱおぼえ道場.lock"
echo mine >"$TMPDIR/diary.txt"
rm -f "$lock"
ln -s "$TMPDIR/diary.txt" "$lock"
before=$(folder_sum)
start_app
answer_box "$MAIN" 01-no-lock
SEL=$(wait_window "選択画面") || fail "the program did not go on after its message"
focus "$SEL"
shot 02-running-without-lock
end_answering "$SEL" || fail "終了 did not end the program"
[ "$(folder_sum)" = "$before" ] || fail "the program wrote without a lock"
[ "$(cat "$TMPDIR/diary.txt")" = mine ] || fail "the link's target was written"
rm -f "$lock"

# ---------------------------------------------------------------- outside
scenario outside
step "a grade file from elsewhere, opened by a first copy"
OTHER=$(mktemp -d /tmp/tq-e2e-other-XXXXXX)
BACKUP=$(mktemp -d /tmp/tq-e2e-backup-XXXXXX)
cp "$WORK/$MAIN" "$OTHER/"
printf '[ゆきのＴＱおぼえ道場の成績]\n[これは【ＴＱおぼえ道場】の成績ファイルです。]\n' | write_cp932 "$BACKUP/ゆき.obe"
start_app "$BACKUP/ゆき.obe"
FIRST_PID=$APP_PID
SEL=$(wait_window "選択画面") || fail "the selection window did not open"
grades=$(md5sum <"$BACKUP/ゆき.obe")

step "a copy of another program folder asking for it is told and ends"
start_in "$OTHER" "$BACKUP/ゆき.obe"
answer_box "$MAIN" 01-in-use
wait_second_exit || fail "the other folder's copy did not end after its message"
[ "$SECOND_STATUS" = 0 ] || fail "the other folder's copy ended with status $SECOND_STATUS"
[ "$(md5sum <"$BACKUP/ゆき.obe")" = "$grades" ] || fail "the grade file was written by the other copy"

step "once the first has ended, the other folder's copy opens it"
end_answering "$SEL" || fail "終了 did not end the program"
FIRST_PID=""
start_in "$OTHER" "$BACKUP/ゆき.obe"
APP_PID=$SECOND_PID
SECOND_PID=""
SEL=$(wait_window "選択画面") || fail "the other folder's copy did not open the grade file"
focus "$SEL"
shot 02-other-folder
end_answering "$SEL" || fail "終了 did not end the program"

echo "e2e_single_copy: PASS ($(elapsed)s)"
