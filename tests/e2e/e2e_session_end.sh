#!/bin/bash
# The end of a session in the middle of a drill, with real keys under Xvfb: after three
# answers the program is ended from outside, and the grade file credits exactly those three.
#   TERM, HUP, INT   taken as a close: stored, then ended
#   x-server         the X server goes away (Qt ends the program): stored first
#   KILL             nothing can be stored: the journal beside the grade file has the
#                    answers, and the next start's drill of the file stores them
#   bash e2e_session_end.sh <program dir> <output dir>
set -u

E2E_NAME=session_end
source "$(dirname "$0")/lib.sh"
e2e_setup "${1:-}" "${2:-}" nosamples

HEADER="[これは【ＴＱおぼえ道場】のデータ―ファイルです。]"
# Every answer is the same: any key is a right answer, so three answers give 100100100.
printf '%s\n' "$HEADER" "[答えはいつも「はい」]" "[ 1116 * 372 ]0" "問1*はい" "問2*はい" "問3*はい" "問4*はい" "問5*はい" "問6*はい" |
    write_cp932 "$WORK/おなじ答え.tqd"
THREE="100100100000000000\\* 4"

# The program, its signals at their defaults (a script's background jobs ignore INT).
start_program() {
    (cd "$WORK" && QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy LANG=C.UTF-8 \
        exec env --default-signal=INT,HUP,TERM "./$MAIN") >>"$OUT/$E2E_NAME-program.log" 2>&1 &
    APP_PID=$!
}

# A new X server after the last one was killed (as e2e_setup starts one).
restart_display() {
    local numberfile="$WORK/.display"
    : >"$numberfile"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numberfile" >>"$OUT/$E2E_NAME-xvfb.log" 2>&1 &
    XVFB_PID=$!
    wait_until 10 test -s "$numberfile" || fail "Xvfb did not start again"
    export DISPLAY=":$(head -n1 "$numberfile" | tr -dc '0-9')"
    wait_until 10 xdotool getdisplaygeometry >/dev/null || fail "Xvfb did not start again on $DISPLAY"
    # The helper of the display that went away ends with it.
    kill "$XSYNC_PROC" 2>/dev/null
    wait "$XSYNC_PROC" 2>/dev/null
    start_xsync
}

# The record line of the data file in hana's grade file ("" without one).
record_line() { read_cp932 "$WORK/hana.obe" | grep -A1 -x "\[おなじ答え.tqd\]" | sed -n 2p; }
credits_three() { record_line | grep -Eqx "$THREE"; }

# Starts the program and opens the drill of the first file from the selection screen.
open_drill() {
    start_program
    SEL=$(wait_window "選択画面") || fail "the selection window did not open$1"
    focus "$SEL"
    click_in "$SEL" 60 "$(list_row_y 0)"
    click_in "$SEL" $SEL_INPUT_X $SEL_INPUT_Y
    DRILL=$(wait_window "^おなじ答え.tqd$") || fail "入力 did not open the drill$1"
}

# A fresh user, the drill of the file opened from the selection screen, three answers.
drill_three() {
    rm -f "$WORK/hana.obe" "$WORK/hana.obe.jnl" "$WORK/hana.obe.qid"
    register_user hana
    write_settings hana 10
    open_drill
    focus "$DRILL"
    wait_colour "$DRILL" $HIGHLIGHT_BOX "$WHITE" || fail "the drill is not asking"
    for key in 1 2 3; do
        answer "$DRILL" $key
    done
    [ -z "$(record_line)" ] || fail "the grade file holds a record before the end: $(record_line)"
}

for end in TERM HUP INT x-server KILL; do
    scenario "$end"
    step "$end: three answers"
    drill_three
    step "$end: the end"
    case $end in
    x-server)
        kill "$XVFB_PID"
        wait "$XVFB_PID" 2>/dev/null
        wait_app_exit || fail "the program outlived its X server"
        grep -q "X11 connection broke" "$OUT/$E2E_NAME-program.log" || fail "the program did not end for the lost display"
        restart_display
        ;;
    KILL)
        kill -KILL "$APP_PID"
        wait_app_exit || fail "the program outlived KILL"
        ;;
    *)
        kill -s "$end" "$APP_PID"
        wait_app_exit || fail "the program did not end after $end"
        ;;
    esac
    if [ "$end" = KILL ]; then
        [ -z "$(record_line)" ] || fail "a killed program stored a record: $(record_line)"
        [ -s "$WORK/hana.obe.jnl" ] || fail "no journal beside the grade file after the kill"
        step "KILL: the next start's drill of the file stores the journal"
        open_drill " after the kill"
        credits_three || fail "the journal was not stored when the drill opened: '$(record_line)'"
        [ -e "$WORK/hana.obe.jnl" ] && fail "the journal stayed after it was stored"
        shot after-kill
        step "KILL: 終了 from the drill"
        focus "$DRILL"
        click_in "$DRILL" 270 "$(drill_button_y "$DRILL")"
        wait_app_exit || fail "終了 did not end the program"
    fi
    credits_three || fail "after $end the grade file holds '$(record_line)', not three answers"
    [ -e "$WORK/hana.obe.jnl" ] && fail "a journal stayed after $end"
    echo "e2e_$E2E_NAME: $end: $(record_line)"
done

echo "e2e_$E2E_NAME: ok in $(elapsed)s"
