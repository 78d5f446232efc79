#!/bin/bash
# Window frames under a real window manager (openbox on Xvfb): every form takes the same
# place for the same saved position. With the saved position 0, 0 (a first run) the
# selection screen's title bar is on the screen; 作成 opens the editor, which changes its
# own size right after it shows, at the same place; ＯＫ brings the selection screen back
# there; nothing changes the saved position.
#   bash e2e_windows.sh <program dir> <output dir>
set -u

E2E_NAME=windows
source "$(dirname "$0")/lib.sh"
e2e_setup "${1:-}" "${2:-}" nosamples
start_window_manager

register_user hana
write_settings hana 10
HEADER="[これは【ＴＱおぼえ道場】のデータ―ファイルです。]"
printf '%s\n' "$HEADER" "[窓]" "[ 1116 * 372 ]0" "一*いち" "二*に" "三*さん" "四*よん" |
    write_cp932 "$WORK/窓.tqd"

# The outer frame's top-left of a window: "X Y".
frame_origin() {
    local wid=$1 x y left top
    read -r x y <<<"$(window_origin "$wid")"
    read -r left _ top _ <<<"$(frame_extents "$wid")"
    echo $(( x - ${left:-0} )) $(( y - ${top:-0} ))
}

framed() { [ -n "$(frame_extents "$1")" ]; }

# Waits until the window manager has framed a window and the frame stands where the
# program and the window manager leave it: the program has handled its showing (it may
# change its own size then), the window manager that request, the program the window
# manager's answer, and the window manager once more.
settle_frame() {
    wait_until 10 framed "$1" || fail "the window manager did not frame window $1"
    app_sync "$1"
    wm_sync
    app_sync "$1"
    wm_sync
}

start_app
scenario windows

step "the selection screen at 0, 0: its title bar is on the screen"
SEL=$(wait_window "選択画面") || fail "the selection window did not open"
settle_frame "$SEL"
shot 01-selection
read -r _ _ top _ <<<"$(frame_extents "$SEL")"
[ "${top:-0}" -gt 0 ] || fail "the window manager gave the selection screen no title bar"
SEL_FRAME=$(frame_origin "$SEL")
echo "e2e_windows: selection frame at $SEL_FRAME, client at $(window_origin "$SEL")"
read -r x y <<<"$SEL_FRAME"
[ "$x" -ge 0 ] && [ "$y" -ge 0 ] || fail "the selection screen's frame is at $SEL_FRAME, off the screen"

step "作成 opens the editor at the same place"
focus "$SEL"
click_in "$SEL" $SEL_EDIT_X $SEL_ROW_Y
EDIT=$(wait_window "データ―作成画面") || fail "作成 did not open the editor"
settle_frame "$EDIT"
shot 02-editor
EDIT_FRAME=$(frame_origin "$EDIT")
echo "e2e_windows: editor frame at $EDIT_FRAME, client at $(window_origin "$EDIT")"
# The editor changes its size as soon as it shows: it must not move by its title bar.
[ "$EDIT_FRAME" = "$SEL_FRAME" ] || fail "the editor's frame is at $EDIT_FRAME, the selection screen's at $SEL_FRAME"

step "ＯＫ: the selection screen comes back at the same place"
focus "$EDIT"
click_in "$EDIT" 316 "$(( $(window_height "$EDIT") - 24 ))"
SEL=$(wait_window "選択画面") || fail "ＯＫ did not bring back the selection screen"
settle_frame "$SEL"
shot 03-back
BACK_FRAME=$(frame_origin "$SEL")
[ "$BACK_FRAME" = "$SEL_FRAME" ] || fail "the selection screen came back at $BACK_FRAME, not $SEL_FRAME"

step "終了 keeps the position"
focus "$SEL"
click_in "$SEL" $SEL_EXIT_X $SEL_ROW_Y
wait_app_exit || fail "the program did not end after 終了"
SETTINGS=$(read_cp932 "$WORK/ＴＱおぼえ道場.ini")
echo "$SETTINGS" | grep -qx "i110= 0 " || fail "the saved top is $(echo "$SETTINGS" | grep '^i110=')"
echo "$SETTINGS" | grep -qx "i111= 0 " || fail "the saved left is $(echo "$SETTINGS" | grep '^i111=')"

echo "e2e_windows: ok in $(elapsed)s (screenshots in $OUT/windows)"
