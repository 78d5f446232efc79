#!/bin/bash
# The data editor in a real window under Xvfb: 作成, 新規, a name, a description, a question
# and an answer typed, 次の問題 writes the new file (its bytes checked), 追加 for a picture
# question chosen by a double click in the picture list and for two more records, a new
# question height with the scroll bar, ＯＫ; then the new file is drilled up to its
# picture question, and its record lands in the grade file.
#   bash e2e_editor.sh <program dir> <output dir>
set -u

E2E_NAME=editor
source "$(dirname "$0")/lib.sh"
e2e_setup "${1:-}" "${2:-}" nosamples

register_user hana
write_settings hana 10
HEADER="[これは【ＴＱおぼえ道場】のデータ―ファイルです。]"
printf '%s\n' "$HEADER" "[もとの問題]" "[ 1116 * 372 ]0" "一*いち" "二*に" "三*さん" "四*よん" |
    write_cp932 "$WORK/1もとの問題.tqd"
cp "$WORK/1もとの問題.tqd" "$WORK/original.bak"
NEW="$WORK/わたしの問題.tqd"

# Editor positions (twips / 15). The bottom buttons follow the heights: 24 px above
# the client area's bottom.
bottom_y() { echo $(( $(window_height "$1") - 24 )); }
NEW_BUTTON="312 80"; ADD_BUTTON="312 124"; PICTURE_BUTTON="230 172"
DESCRIPTION="100 130"; QUESTION="100 200"; ANSWER="100 290"
HEIGHT_LABEL="45 14 289 185"  # Label4, the question height
# Types into a box after a click on it; returns once the program has taken the text.
type_into() {
    local wid=$1 x=$2 y=$3 text=$4
    click_in "$wid" "$x" "$y"
    type_text "$text"
}

start_app
scenario editor

step "作成 opens the editor"
SEL=$(wait_window "選択画面") || fail "the selection window did not open"
focus "$SEL"
click_in "$SEL" $SEL_EDIT_X $SEL_ROW_Y
ED=$(wait_window "データ―作成画面") || fail "作成 did not open the editor"
wait_gone "選択画面" || fail "the selection screen stayed open"
focus "$ED"
shot 01-editor

step "新規 and a new name, description, question and answer"
click_in "$ED" $NEW_BUTTON
type_text "わたしの問題"
type_into "$ED" $DESCRIPTION "色の英語"
type_into "$ED" $QUESTION "赤"
type_into "$ED" $ANSWER "red"
shot 02-new-record
[ -e "$NEW" ] && fail "the new file was written before 次の問題"

step "次の問題 writes the new file"
click_in "$ED" 240 "$(bottom_y "$ED")"
# The click's handler has returned, and the program writes a file whole under another
# name before it renames it: a file there is complete.
wait_until 5 test -s "$NEW" || fail "次の問題 did not write $NEW"
cp "$NEW" "$SHOTS/new-file.tqd"
printf '%s\r%s\r%s\r%s\r\n' "$HEADER" "[色の英語]" "[ 1116* 372]" "赤*red" | iconv -f UTF-8 -t CP932 >"$WORK/expected.bin"
od -c "$NEW" >"$SHOTS/new-file.od"
if ! cmp -s "$NEW" "$WORK/expected.bin"; then
    od -c "$WORK/expected.bin" >"$SHOTS/expected.od"
    fail "the new file's bytes differ from the header, CR, description, CR, heights, CR, record, CR LF (see $SHOTS/new-file.od)"
fi
# The line ends, byte by byte: three lone CRs, then one CR LF at the very end.
[ "$(tr -cd '\r' <"$NEW" | wc -c)" -eq 4 ] || fail "the new file does not hold four CRs"
[ "$(tr -cd '\n' <"$NEW" | wc -c)" -eq 1 ] || fail "the new file does not hold exactly one LF"
[ "$(tail -c 2 "$NEW" | od -An -tx1 | tr -d ' ')" = "0d0a" ] || fail "the new file does not end with CR LF"
cmp -s "$WORK/1もとの問題.tqd" "$WORK/original.bak" || fail "新規 changed the file that was open before"

step "追加 and a picture question"
click_in "$ED" $ADD_BUTTON
click_in "$ED" $PICTURE_BUTTON
shot 03-picture-list
double_click_in "$ED" 60 192
shot 04-picture
type_into "$ED" $ANSWER "矢印"

step "追加 twice more"
click_in "$ED" $ADD_BUTTON
type_into "$ED" $QUESTION "青"
type_into "$ED" $ANSWER "blue"
click_in "$ED" $ADD_BUTTON
type_into "$ED" $QUESTION "緑"
type_into "$ED" $ANSWER "green"

step "the question height by the scroll bar"
# The thumb stands near the left end (1116 of 372 to 7000): a click in the bar to its
# right is a large step of 288.
before=$(region_sum "$ED" $HEIGHT_LABEL)
click_in "$ED" 316 204
wait_region_change "$ED" "$before" $HEIGHT_LABEL ||
    fail "a click in the question-height scroll bar beside its thumb changed nothing"
HEIGHT=1404
shot 05-height

step "ＯＫ returns to the selection screen"
click_in "$ED" 316 "$(bottom_y "$ED")"
wait_gone "データ―作成画面" || fail "ＯＫ did not close the editor"
SEL=$(wait_window "選択画面") || fail "ＯＫ did not bring back the selection screen"
focus "$SEL"
shot 06-selection

step "the new file's contents"
TEXT=$(read_cp932 "$NEW") || fail "the new file is not CP932"
echo "$TEXT" >"$SHOTS/new-file.txt"
PICTURE_LINE=$(echo "$TEXT" | sed -n 5p)
PICTURE=${PICTURE_LINE#%}
PICTURE=${PICTURE%%\**}
case "$PICTURE_LINE" in
    %*.bmp\*矢印 | %*.gif\*矢印 | %*.jpg\*矢印) ;;
    *) fail "record 2 is not a picture question: '$PICTURE_LINE'" ;;
esac
[ -f "$WORK/tqpic/$PICTURE" ] || fail "the picture $PICTURE is not in tqpic"
EXPECTED=$(printf '%s\n' "$HEADER" "[色の英語]" "[ $HEIGHT* 372] 0" "赤*red" "$PICTURE_LINE" "青*blue" "緑*green")
[ "$TEXT" = "$EXPECTED" ] || fail "the new file holds
$TEXT
instead of
$EXPECTED"
[ "$(tr -cd '\r' <"$NEW" | wc -c)" -eq 7 ] && [ "$(tr -cd '\n' <"$NEW" | wc -c)" -eq 7 ] ||
    fail "the rewritten file does not end each of its 7 lines with CR LF"

step "the new file in the drill"
click_in "$SEL" 60 "$(list_row_y 1)"
[ -z "$(xdotool search --onlyvisible --name '^無効です。$' 2>/dev/null)" ] || fail "the new file of four records was refused"
click_in "$SEL" $SEL_INPUT_X $SEL_INPUT_Y
DRILL=$(wait_window "^わたしの問題.tqd$") || fail "入力 did not open the drill of the new file"
focus "$DRILL"
shot 07-drill
# Question 1 until it is answered right; then question 2, the picture, is shown.
right=""
for _ in $(seq 15); do
    answer "$DRILL" 1
    if state_button "$DRILL" "$RETRY"; then
        click_state_button "$DRILL"
        wait_colour "$DRILL" $HIGHLIGHT_BOX "$WHITE" || fail "もう一度 did not show the question again"
        continue
    fi
    right=yes
    break
done
[ -n "$right" ] || fail "no right answer in fifteen tries"
shot 08-picture-question
click_drill_button "$DRILL" 2400   # 選択
SEL=$(wait_window "選択画面") || fail "選択 did not bring back the selection screen"
focus "$SEL"
click_in "$SEL" $SEL_EXIT_X $SEL_ROW_Y
wait_app_exit || fail "the program did not end after 終了"
read_cp932 "$WORK/hana.obe" | grep -A1 -x "\[わたしの問題.tqd\]" | sed -n 2p | grep -Eqx "([0-9]{3}){4}(\* [0-9]+)?" ||
    fail "hana.obe has no record of the new file"

echo "e2e_editor: ok in $(elapsed)s (screenshots in $OUT/editor)"
