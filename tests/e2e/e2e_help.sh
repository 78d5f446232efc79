#!/bin/bash
# The help viewer and the end of the program in a real window under Xvfb: ??? starts ヘルプ
# as a process of its own; a chapter and a section are clicked; "■ 終了" ends the viewer
# while the main program runs on. 終了 on the selection screen ends the program, which
# leaves its 31-line settings file; a second start counts the launches.
#   bash e2e_help.sh <program dir> <output dir>
set -u

E2E_NAME=help
source "$(dirname "$0")/lib.sh"
e2e_setup "${1:-}" "${2:-}"

register_user hana
write_settings hana 10
[ -x "$WORK/$HELP" ] || fail "no help viewer at $PROGRAM_DIR/$HELP"
[ -f "$WORK/ヘルプ2/Tqoboe.tqh" ] || fail "no help file at $PROGRAM_DIR/ヘルプ2/Tqoboe.tqh"

start_app
scenario help

step "??? starts the help viewer"
SEL=$(wait_window "選択画面") || fail "the selection window did not open"
focus "$SEL"
click_in "$SEL" $SEL_HELP_X $SEL_ROW_Y
HW=$(wait_window "^ＴＱヘルプ$") || fail "the help viewer did not open"
HELP_PID=$(xdotool getwindowpid "$HW") || fail "the help window names no process"
[ "$HELP_PID" != "$APP_PID" ] || fail "the help viewer runs inside the main program"
[ "$(readlink "/proc/$HELP_PID/exe")" = "$(readlink -f "$WORK/$HELP")" ] ||
    fail "the help window belongs to $(readlink "/proc/$HELP_PID/exe"), not $WORK/$HELP"
focus "$HW"
shot 01-help

# The panes use a 12-px line: the index pane's text starts 24 px down, two lines a chapter.
step "a chapter in the left pane"
RIGHT_PANE="230 120 220 28"
before=$(region_sum "$HW" $RIGHT_PANE)
click_in "$HW" 60 57          # chapter 2
wait_region_change "$HW" "$before" $RIGHT_PANE || fail "a click on chapter 2 changed nothing in the right pane"
# The marker (&H00C0C0FF&) moves beside chapter 2.
wait_colour "$HW" 5 3 1 54 FFC0C0 || fail "the chapter marker did not move to chapter 2"
shot 02-chapter
step "a section in the right pane"
before=$(region_sum "$HW" $RIGHT_PANE)
click_in "$HW" 300 44         # its second section
wait_region_change "$HW" "$before" $RIGHT_PANE || fail "a click on a section changed nothing in the right pane"
shot 03-section

step "■ 終了 ends the viewer, not the program"
W=$(window_width "$HW")
click_in "$HW" $(( W - 50 )) 11
wait_until 10 process_ended "$HELP_PID" || fail "the help viewer is still running after ■ 終了"
HELP_PID=""
wait_gone "^ＴＱヘルプ$" || fail "the help window is still shown"
# The main program has seen the viewer go when it answers after that.
app_sync "$SEL"
kill -0 "$APP_PID" 2>/dev/null || fail "the main program ended with the help viewer"
SEL=$(wait_window "選択画面") || fail "the selection screen is gone"
focus "$SEL"
shot 04-after-help

scenario exit
step "終了 on the selection screen"
shot 01-before-exit
click_in "$SEL" $SEL_EXIT_X $SEL_ROW_Y
wait_app_exit || fail "the program did not end after 終了"
SETTINGS=$(read_cp932 "$WORK/ＴＱおぼえ道場.ini") || fail "the settings file is not CP932"
echo "$SETTINGS" >"$SHOTS/settings-1.txt"
[ "$(echo "$SETTINGS" | wc -l)" -eq 31 ] || fail "the settings file has $(echo "$SETTINGS" | wc -l) lines, not 31"
echo "$SETTINGS" | grep -qx "i304= 1 " || fail "the launch count is not 1 after the first start"
[ "$(tr -cd '\n' <"$WORK/ＴＱおぼえ道場.ini" | wc -c)" -eq 31 ] && [ "$(tr -cd '\r' <"$WORK/ＴＱおぼえ道場.ini" | wc -c)" -eq 31 ] ||
    fail "the settings file's lines do not end with CR LF"

step "a second start counts two launches"
start_app
SEL=$(wait_window "選択画面") || fail "the selection window did not open on the second start"
focus "$SEL"
shot 02-second-start
click_in "$SEL" $SEL_EXIT_X $SEL_ROW_Y
wait_app_exit || fail "the program did not end after 終了"
SETTINGS=$(read_cp932 "$WORK/ＴＱおぼえ道場.ini")
echo "$SETTINGS" >"$SHOTS/settings-2.txt"
[ "$(echo "$SETTINGS" | wc -l)" -eq 31 ] || fail "the settings file has $(echo "$SETTINGS" | wc -l) lines, not 31"
echo "$SETTINGS" | grep -qx "i304= 2 " || fail "the launch count is not 2 after the second start"
echo "$SETTINGS" | grep -qx "s204=.*/hana\.obe" || fail "the grade file is not hana's"

echo "e2e_help: ok in $(elapsed)s (screenshots in $OUT/{help,exit})"
