#!/bin/bash
# The settings screen opened from the drill in a real window under Xvfb: every control
# touched once, then the grade file switched to a second registered user with ＯＫ. The
# drill closes and stores the first user's record; the selection screen belongs to the
# second user, whose drill then shows the new colour scheme; the settings file keeps
# every choice.
#   bash e2e_settings.sh <program dir> <output dir>
set -u

E2E_NAME=settings
source "$(dirname "$0")/lib.sh"
e2e_setup "${1:-}" "${2:-}" nosamples

register_user hana
register_user jiro
cp "$WORK/jiro.obe" "$WORK/jiro.obe.before"
write_settings hana 10
printf '%s\n' "[これは【ＴＱおぼえ道場】のデータ―ファイルです。]" "[元素記号]" "[ 1116 * 372 ]0" \
    "H*水素" "He*ヘリウム" "Li*リチウム" "C*炭素" "N*窒素" "O*酸素" "Fe*鉄" "Au*金" |
    write_cp932 "$WORK/元素.tqd"

start_app
scenario settings

step "the drill of hana"
SEL=$(wait_window "選択画面") || fail "the selection window did not open"
focus "$SEL"
click_in "$SEL" 60 97
click_in "$SEL" 260 138
DRILL=$(wait_window "^元素.tqd$") || fail "入力 did not open the drill"
focus "$DRILL"
answer "$DRILL" 1
shot 01-drill-hana

step "設定 on the drill screen"
click_in "$DRILL" 36 "$(drill_button_y "$DRILL")"
SET=$(wait_window "設定画面") || fail "設定 did not open the settings screen"
focus "$SET"
shot 02-settings
# Positions: a frame's left and top plus the control's, in twips / 15.
step "the check boxes"
click_in "$SET" 32 34      # 効果音を鳴らす: sound on
before=$(region_sum "$SET" 14 14 24 44)
click_in "$SET" 32 50      # 起動時に先回の続きをする: ticked ...
wait_region_change "$SET" "$before" 14 14 24 44 || fail "the resume check box did not tick"
click_in "$SET" 32 50      # ... and cleared again, so that the selection screen shows
step "the question mode and the font size"
# The first characters of the boxes' text (the caret stands further right).
MODE_TEXT="12 10 131 63"; SIZE_TEXT="5 10 212 111"; GRADE_TEXT="10 10 131 83"
before=$(region_sum "$SET" $MODE_TEXT)
click_in "$SET" 200 69     # 出題方式
xdotool key Down           # 徹底的にする
wait_region_change "$SET" "$before" $MODE_TEXT || fail "Down did not change the question mode"
before=$(region_sum "$SET" $SIZE_TEXT)
click_in "$SET" 240 117    # 大きさ
xdotool key Down
wait_region_change "$SET" "$before" $SIZE_TEXT || fail "Down did not change the font size"
step "the target options, a swatch, a lesson option, a scheme option"
click_in "$SET" 30 134     # 答え欄の文字
click_in "$SET" 200 136    # the green swatch (Label6(2)): the answer colour
click_in "$SET" 30 116     # 問題欄の文字
click_in "$SET" 30 188     # ５
click_in "$SET" 30 264     # グリーン系
shot 03-touched
step "the grade file: jiro"
before=$(region_sum "$SET" $GRADE_TEXT)
click_in "$SET" 268 88     # the arrow of 成績ファイル
shot 04-grade-files
click_in "$SET" 170 115    # the second entry, jiro.obe
wait_region_change "$SET" "$before" $GRADE_TEXT || fail "choosing jiro.obe did not change the grade file box"
shot 05-jiro-chosen
step "ＯＫ closes the settings screen and the drill"
click_in "$SET" 268 356
wait_gone "設定画面" || fail "ＯＫ did not close the settings screen"
wait_gone "^元素.tqd$" || fail "the drill stayed open after a new grade file was chosen"
SEL=$(wait_window "選択画面") || fail "the selection screen did not come back"
focus "$SEL"
shot 06-selection-jiro

step "hana's grade file holds the record of the drill"
GRADE=$(read_cp932 "$WORK/hana.obe") || fail "hana.obe is not CP932"
echo "$GRADE" >"$SHOTS/hana.obe.txt"
echo "$GRADE" | grep -qx "\[元素.tqd\]" || fail "hana.obe has no record of 元素.tqd"
echo "$GRADE" | grep -A1 -x "\[元素.tqd\]" | sed -n 2p | grep -Eqx "([0-9]{3}){8}(\* [1-8])?" ||
    fail "the record of 元素.tqd in hana.obe is not 8 triples"
echo "$GRADE" | grep -A1 -x "\[元素.tqd\]" | sed -n 2p | grep -Eq "^(000)*(100|001)" ||
    fail "the record of 元素.tqd in hana.obe does not hold the answer"
[ "$(tail -c 2 "$WORK/hana.obe" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "hana.obe does not end with CR LF"
cmp -s "$WORK/jiro.obe" "$WORK/jiro.obe.before" || fail "jiro.obe changed before jiro drilled"

step "jiro drills with the new settings"
click_in "$SEL" 60 97
click_in "$SEL" 260 138
DRILL=$(wait_window "^元素.tqd$") || fail "入力 did not open jiro's drill"
focus "$DRILL"
# グリーン系 gives the drill a background other than the standard &H00FFFF80&.
[ "$(pixel "$DRILL" 5 5)" != "80FFFF" ] || fail "the drill still has the standard colours"
shot 07-drill-jiro
click_in "$DRILL" 180 "$(drill_button_y "$DRILL")"   # 選択
SEL=$(wait_window "選択画面") || fail "選択 did not bring back the selection screen"
focus "$SEL"
click_in "$SEL" 260 212    # 終了
wait_app_exit || fail "the program did not end after 終了"

step "the files afterwards"
read_cp932 "$WORK/jiro.obe" | grep -qx "\[元素.tqd\]" || fail "jiro.obe has no record of 元素.tqd"
SETTINGS=$(read_cp932 "$WORK/ＴＱおぼえ道場.ini") || fail "the settings file is not CP932"
echo "$SETTINGS" >"$SHOTS/settings.txt"
[ "$(echo "$SETTINGS" | wc -l)" -eq 31 ] || fail "the settings file has $(echo "$SETTINGS" | wc -l) lines, not 31"
echo "$SETTINGS" | grep -qx "s204=.*/jiro\.obe" || fail "the grade file is not jiro's: $(echo "$SETTINGS" | grep s204)"
echo "$SETTINGS" | grep -qx "b101=False" || fail "resume at start-up is not off"
echo "$SETTINGS" | grep -qx "b102=True" || fail "the sound is not on"
echo "$SETTINGS" | grep -qx "i120= 1 " || fail "the question mode is not 徹底的にする"
echo "$SETTINGS" | grep -qx "i104= 5 " || fail "the questions per lesson are not 5"
echo "$SETTINGS" | grep -qx "i105= 1 " || fail "the colour scheme is not グリーン系"
echo "$SETTINGS" | grep -qx "L119= 32768 " || fail "the answer colour is not the green swatch"
echo "$SETTINGS" | grep -qx "L109= 0 " || fail "the question colour changed"
echo "$SETTINGS" | grep -Eqx "i108= (8|9|10|12|13|14|16|18|20|22|24|26|30|35|40) " ||
    fail "the question font size was not changed: $(echo "$SETTINGS" | grep i108)"
echo "$SETTINGS" | grep -qx "i118= 11 " || fail "the answer font size changed"

echo "e2e_settings: ok in $(elapsed)s (screenshots in $OUT/settings)"
