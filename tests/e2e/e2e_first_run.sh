#!/bin/bash
# A new user's first run of the real program under Xvfb: register a name by typing it,
# pick a data file with the mouse, answer by keys, go back with 選択, end with 終了,
# then check the grade and settings files on disk.
#   bash e2e_first_run.sh <program dir> <output dir>
set -u

E2E_NAME=first_run
source "$(dirname "$0")/lib.sh"
# A fresh program folder with the executables, the sounds, the pictures and the sample data.
e2e_setup "${1:-}" "${2:-}"

start_app

# First run: the registration screen.
REG=$(wait_window "ようこそ") || fail "the registration window did not open"
focus "$REG"
shot 1-registration
type_text "taro" 0.08
xdotool key Return
wait_gone "ようこそ" || fail "registration did not close after Return"
[ -f "$WORK/taro.obe" ] || fail "taro.obe was not written"

# The selection screen greets the user; pick the first data file with the mouse.
SEL=$(wait_window "選択画面") || fail "the selection window did not open"
focus "$SEL"
shot 2-selection
# The list starts at (240, 1320) twips; its first entry is about 10 px below the top.
click_in "$SEL" 60 98
shot 3-picked
# 入力 (3600, 1320, 612 × 1512 twips)
click_in "$SEL" 260 138
wait_gone "選択画面" || fail "入力 did not leave the selection screen"

# The drill is captioned with the data file's name.
DRILL=$(wait_window "元素記号") || fail "the drill window did not open"
focus "$DRILL"
shot 4-drill
for k in 1 2 3 1 2 3; do
    xdotool key "$k"
    keys_handled "$DRILL"
done
shot 5-answered
# 成績 (1680 twips from the left, on the buttons' row) opens the grade report.
H=$(window_height "$DRILL")
click_in "$DRILL" 132 $((H - 22))
REPORT=$(wait_window "taroさんの成績表") || fail "the grade report did not open"
focus "$REPORT"
shot 6-report
# ＯＫ (4320, 4440, 612 × 372 twips)
click_in "$REPORT" 308 308
wait_gone "taroさんの成績表" || fail "ＯＫ did not close the grade report"
# A double click on the question field shows the about panel.
focus "$DRILL"
double_click_in "$DRILL" 150 40
ABOUT=$(wait_window "^Form6$") || fail "the about panel did not open"
shot 7-about
# ＯＫ (3840, 1320, 612 × 372 twips)
click_in "$ABOUT" 276 100
wait_gone "^Form6$" || fail "ＯＫ did not close the about panel"
# 選択: the buttons' row lies 514 twips above the client area's bottom; 選択 at left 2400.
H=$(window_height "$DRILL")
focus "$DRILL"
click_in "$DRILL" 180 $((H - 22))
SEL=$(wait_window "選択画面") || fail "選択 did not bring back the selection screen"
focus "$SEL"
shot 8-back
# 終了 (3600, 3000, 612 × 372 twips)
click_in "$SEL" 260 212
wait_app_exit || fail "the program did not end after 終了"

# What a user keeps: the grade file with the drilled file's record, and the settings.
GRADE=$(iconv -f CP932 -t UTF-8 "$WORK/taro.obe") || fail "taro.obe is not CP932"
echo "$GRADE" > "$OUT/taro.obe.txt"
echo "$GRADE" | sed -n 1p | tr -d '\r' | grep -qx "\[taroのＴＱおぼえ道場の成績\]" || fail "owner line: $(echo "$GRADE" | sed -n 1p)"
echo "$GRADE" | sed -n 2p | tr -d '\r' | grep -qx "\[これは【ＴＱおぼえ道場】の成績ファイルです。\]" || fail "header line"
echo "$GRADE" | tr -d '\r' | grep -qx "\[元素記号.tqd\]" || fail "no record for 元素記号.tqd in taro.obe"
echo "$GRADE" | tr -d '\r' | grep -A1 -x "\[元素記号.tqd\]" | sed -n 2p | grep -Eq "^[0-9]{3,}" \
    || fail "the record line of 元素記号.tqd holds no progress"
[ "$(tail -c 2 "$WORK/taro.obe" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "taro.obe does not end with CR LF"

INI="$WORK/ＴＱおぼえ道場.ini"
SETTINGS=$(iconv -f CP932 -t UTF-8 "$INI" | tr -d '\r') || fail "the settings file is missing or not CP932"
echo "$SETTINGS" > "$OUT/settings.txt"
[ "$(echo "$SETTINGS" | wc -l)" -eq 31 ] || fail "the settings file has $(echo "$SETTINGS" | wc -l) lines, not 31"
echo "$SETTINGS" | grep -qx "i304= 1 " || fail "launch count is not 1"
echo "$SETTINGS" | grep -qx "s204=.*taro\.obe" || fail "the grade file is not the saved one"
echo "$SETTINGS" | grep -qx "s203=.*元素記号\.tqd" || fail "the data file is not the saved one"
echo "$SETTINGS" | grep -qx "i104= 10 " || fail "questions per lesson are not 10"
[ -f "$WORK/tqpic/tqpic.txt" ] || fail "the picture folder has no notice file"

echo "e2e_first_run: ok (screenshots in $SHOTS)"
