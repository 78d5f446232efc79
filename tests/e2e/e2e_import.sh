#!/bin/bash
# Material from elsewhere in a real window under Xvfb: a spreadsheet dropped on the
# selection screen's file list by the X drag-and-drop protocol, as a file manager
# drops it; the import dialog shows it; ＯＫ writes the data file, selects it, and
# 入力 drills it.
#   bash e2e_import.sh <program dir> <output dir>
set -u

E2E_NAME=import
source "$(dirname "$0")/lib.sh"
e2e_setup "${1:-}" "${2:-}" nosamples
DROP="$E2E_DIR/xdnd_drop.py"

register_user hana
write_settings hana 10
mkdir -p "$WORK/ダウンロード"
printf '%s\r\n' "English,Japanese" "cat,ねこ" "dog,いぬ" "bird,とり" "fish,さかな" \
    "long,\"a very long answer, longer than one line of the drill's answer field\"" >"$WORK/ダウンロード/words.csv"

start_app
scenario import

step "the selection screen opens"
SEL=$(wait_window "選択画面") || fail "the selection window did not open"
focus "$SEL"
shot 01-selection

step "a spreadsheet is dropped on the file list"
# The list stands at 240, 1320 twips and is 3252 x 1512 twips.
/usr/bin/python3 "$DROP" "$SEL" 100 140 "$WORK/ダウンロード/words.csv" || fail "the drop was not taken"
DLG=$(wait_window "データ―の読みこみ") || fail "no import dialog after the drop"
focus "$DLG"
# The dialog reads the file in the background; ＯＫ (at the bottom right) is disabled, its
# caption grey, until the preview is filled: then the caption is black.
ok_enabled() {
    [ "$(count_colour "$DLG" 50 18 $(( $(window_width "$DLG") - 186 )) $(( $(window_height "$DLG") - 34 )) 000000)" -gt 0 ]
}
wait_until 10 ok_enabled || fail "ＯＫ of the import dialog was not enabled: the file was not read"
shot 02-dialog

step "ＯＫ (Return) writes the data file"
for _ in 1 2 3 4 5; do
    xdotool key Return
    wait_gone_short "データ―の読みこみ" && break
    focus "$DLG"
done
wait_gone_short "データ―の読みこみ" || fail "the dialog did not close on Return"
[ -f "$WORK/words.tqd" ] || fail "no words.tqd in the program folder"
read_cp932 "$WORK/words.tqd" >"$OUT/import-words.txt"
grep -qx 'cat\*ねこ' "$OUT/import-words.txt" || fail "words.tqd lacks cat*ねこ: $(cat "$OUT/import-words.txt")"
grep -q 'English' "$OUT/import-words.txt" && fail "the header row became a question"
# The long answer asked for a taller answer field than the one-line default.
HEIGHTS=$(sed -n 3p "$OUT/import-words.txt")
[ "$HEIGHTS" != "[ 1116* 372] 0" ] || fail "the heights stayed at one line: $HEIGHTS"
SEL=$(wait_window "選択画面") || fail "the selection screen is gone"
focus "$SEL"
shot 03-selected

step "入力 drills the new file"
xdotool key Return
DRILL=$(wait_window '^words\.tqd$') || fail "入力 opened no drill of words.tqd"
focus "$DRILL"
shot 04-drill

step "the program ends"
kill "$APP_PID" 2>/dev/null
wait "$APP_PID" 2>/dev/null
APP_PID=""
step "done"
