#!/bin/bash
# The selection screen and the drill in a real window under Xvfb, for a registered user:
#   selection  a file of three records is refused with a message; 自動 starts a drill; 選択
#   drill      five questions per lesson chosen on the settings screen; a file whose
#              answers are all the same: lesson end, 続行, ... until all is achieved, ＯＫ
#              (a held key answers once; a double click ends a lesson as a click does);
#              a file of distinct answers: a wrong answer by double click, もう一度, the
#              question again
#   report     the grade report and its ＯＫ; the about panel and its ＯＫ
#   exit       終了 on the selection screen; the grade and settings files afterwards
#   bash e2e_drill.sh <program dir> <output dir>
set -u

E2E_NAME=drill
source "$(dirname "$0")/lib.sh"
e2e_setup "${1:-}" "${2:-}" nosamples

# The program folder: the user hana and three data files whose names sort as listed.
register_user hana
write_settings hana 10
HEADER="[これは【ＴＱおぼえ道場】のデータ―ファイルです。]"
printf '%s\n' "$HEADER" "[三つだけ]" "[ 1116 * 372 ]0" "一*いち" "二*に" "三*さん" |
    write_cp932 "$WORK/1少ない.tqd"
printf '%s\n' "$HEADER" "[答えはいつも「はい」]" "[ 1116 * 372 ]0" "問1*はい" "問2*はい" "問3*はい" "問4*はい" "問5*はい" |
    write_cp932 "$WORK/2おなじ答え.tqd"
printf '%s\n' "$HEADER" "[元素記号]" "[ 1116 * 372 ]0" "H*水素" "He*ヘリウム" "Li*リチウム" "C*炭素" "N*窒素" "O*酸素" "Fe*鉄" "Au*金" |
    write_cp932 "$WORK/3ちがう答え.tqd"

start_app

# ---------------------------------------------------------------- selection
scenario selection
step "the selection screen opens for hana"
SEL=$(wait_window "選択画面") || fail "the selection window did not open"
[ -z "$(xdotool search --onlyvisible --name "ようこそ" 2>/dev/null)" ] || fail "the registration screen opened for a registered user"
focus "$SEL"
shot 01-selection

step "a click on the file of three records is refused"
click_in "$SEL" 60 "$(list_row_y 0)"
answer_box "無効です。" 02-refused
SEL=$(wait_window "選択画面") || fail "the selection screen is gone after the refusal"

step "自動 starts a drill"
focus "$SEL"
click_in "$SEL" $SEL_AUTO_X $SEL_ROW_Y
wait_gone "選択画面" || fail "自動 did not leave the selection screen"
DRILL=$(wait_window '\.tqd$') || fail "自動 opened no drill"
AUTO_FILE=$(xdotool getwindowname "$DRILL")
echo "e2e_drill: 自動 chose $AUTO_FILE"
case "$AUTO_FILE" in
    1少ない.tqd | 2おなじ答え.tqd | 3ちがう答え.tqd) ;;
    *) fail "the drill's caption is '$AUTO_FILE', not a data file's name" ;;
esac
focus "$DRILL"
shot 03-auto-drill

step "選択 goes back to the selection screen"
click_in "$DRILL" 180 "$(drill_button_y "$DRILL")"
SEL=$(wait_window "選択画面") || fail "選択 did not bring back the selection screen"
wait_gone "^$AUTO_FILE\$" || fail "the drill stayed open after 選択"
focus "$SEL"
shot 04-back

# ---------------------------------------------------------------- drill
scenario drill
step "設定 on the selection screen: five questions per lesson"
click_in "$SEL" $SEL_SETTINGS_X $SEL_ROW_Y
SET=$(wait_window "設定画面") || fail "設定 did not open the settings screen"
focus "$SET"
# "５" in the frame "１授業の問題数" (frame 120, 2460; option 240, 240 twips)
click_in "$SET" 30 188
shot 01-five-per-lesson
click_in "$SET" 268 356   # ＯＫ (3720, 5160)
wait_gone "設定画面" || fail "ＯＫ did not close the settings screen"
SEL=$(wait_window "選択画面") || fail "the selection screen is gone after the settings"

step "the file whose answers are all the same"
focus "$SEL"
click_in "$SEL" 60 "$(list_row_y 1)"
click_in "$SEL" $SEL_INPUT_X $SEL_INPUT_Y
DRILL=$(wait_window "^2おなじ答え.tqd$") || fail "入力 did not open the drill of 2おなじ答え.tqd"
focus "$DRILL"
wait_colour "$DRILL" $HIGHLIGHT_BOX "$WHITE" || fail "the question field is not white while asking"
shot 02-asking

for lesson in 1 2 3; do
    step "lesson $lesson: five right answers end the lesson"
    keys=(1 2 3 1 2)
    case $lesson in
    1)  # A held key answers once: the key's release is the answer, however long it was held.
        hold_key "$DRILL" 1
        for i in 1 2 3; do
            answer "$DRILL" "${keys[$i]}"
        done
        keys_handled "$DRILL"
        highlighted "$DRILL" && fail "holding 1 answered more than one question"
        answer "$DRILL" 2
        ;;
    2)  # A double click on the answer that ends the lesson shows the lesson end, as a click does.
        for i in 0 1 2 3; do
            answer "$DRILL" "${keys[$i]}"
        done
        # Both presses are handled when it returns: a second press taken as a click on
        # 続行 would have started the next lesson already.
        double_click_answer "$DRILL" 1
        ;;
    *)
        for i in 0 1 2 3 4; do
            answer "$DRILL" "${keys[$i]}"
        done
        ;;
    esac
    wait_colour "$DRILL" $HIGHLIGHT_BOX "$HIGHLIGHT" || fail "no lesson-end highlight after five right answers"
    wait_colour "$DRILL" 60 14 "$(state_button_x "$DRILL")" $STATE_Y "$GO_ON" || fail "no 続行 button at the lesson end"
    [ "$lesson" = 1 ] && shot 03-lesson-end
    step "lesson $lesson: 続行"
    # Keys do nothing at the lesson end.
    before=$(region_sum "$DRILL" $QUESTION_BOX)
    xdotool key 1
    keys_handled "$DRILL"
    [ "$(region_sum "$DRILL" $QUESTION_BOX)" = "$before" ] || fail "a key answered at the lesson end"
    click_state_button "$DRILL"
    if [ "$lesson" -lt 3 ]; then
        wait_colour "$DRILL" $HIGHLIGHT_BOX "$WHITE" || fail "続行 did not start the next lesson"
        state_button "$DRILL" "$GO_ON" && fail "続行 is still shown in the next lesson"
        [ "$lesson" = 1 ] && shot 04-next-lesson
    fi
done

step "every question achieved: the all-achieved screen"
# The fifteenth right answer ended the third lesson and achieved the last question:
# 続行 leads straight to the all-achieved screen with its ＯＫ button: the question field
# leaves the third lesson end's text ($before).
wait_region_change "$DRILL" "$before" $QUESTION_BOX || fail "続行 after the last lesson changed nothing"
wait_colour "$DRILL" $HIGHLIGHT_BOX "$HIGHLIGHT" || fail "no all-achieved highlight after 続行"
wait_colour "$DRILL" 60 14 "$(state_button_x "$DRILL")" $STATE_Y "$GO_ON" || fail "no ＯＫ button on the all-achieved screen"
shot 05-all-achieved
step "ＯＫ on the all-achieved screen"
click_state_button "$DRILL"
SEL=$(wait_window "選択画面") || fail "ＯＫ did not bring back the selection screen"
wait_gone "^2おなじ答え.tqd\$" || fail "the drill stayed open after ＯＫ"
GRADE=$(read_cp932 "$WORK/hana.obe")
echo "$GRADE" | grep -A1 -x "\[2おなじ答え.tqd\]" | sed -n 2p | grep -Eqx "300300300300300(\* [0-9]+)?" ||
    fail "the record of 2おなじ答え.tqd is not all achieved: $(echo "$GRADE" | grep -A1 -x '\[2おなじ答え.tqd\]' | tail -1)"

step "the file of distinct answers: keys until a wrong answer"
focus "$SEL"
click_in "$SEL" 60 "$(list_row_y 2)"
click_in "$SEL" $SEL_INPUT_X $SEL_INPUT_Y
DRILL=$(wait_window "^3ちがう答え.tqd$") || fail "入力 did not open the drill of 3ちがう答え.tqd"
focus "$DRILL"
# Answers by double clicks: a wrong one must stay on its correction (the second press
# is no click on the form, which would press もう一度).
wrong=""
for try in $(seq 40); do
    double_click_answer "$DRILL" 0
    if state_button "$DRILL" "$RETRY"; then
        wrong=$try
        break
    fi
    if highlighted "$DRILL"; then # five right answers in a row: go on
        click_state_button "$DRILL"
        wait_colour "$DRILL" $HIGHLIGHT_BOX "$WHITE" || fail "続行 did not start the next lesson"
    fi
done
[ -n "$wrong" ] || fail "forty double clicks on the first answer gave no wrong answer"
echo "e2e_drill: the first wrong answer came with double click $wrong"
shot 06-wrong
step "no answer is taken in the wrong-answer state"
before=$(region_sum "$DRILL" $QUESTION_BOX)
xdotool key 2
keys_handled "$DRILL"
[ "$(region_sum "$DRILL" $QUESTION_BOX)" = "$before" ] || fail "a key answered in the wrong-answer state"
step "もう一度 asks the question again"
click_state_button "$DRILL"
wait_colour "$DRILL" $HIGHLIGHT_BOX "$WHITE" || fail "もう一度 did not show the question again"
state_button "$DRILL" "$RETRY" && fail "もう一度 is still shown"
shot 07-retry

# ---------------------------------------------------------------- report and about panel
scenario report
step "成績 opens the grade report"
click_in "$DRILL" 132 "$(drill_button_y "$DRILL")"
REPORT=$(wait_window "^hanaさんの成績表$") || fail "the grade report did not open"
focus "$REPORT"
shot 01-report
# The grade file already holds the record: 成績 stores it first.
read_cp932 "$WORK/hana.obe" | grep -qx "\[3ちがう答え.tqd\]" || fail "成績 did not store the record of 3ちがう答え.tqd"
click_in "$REPORT" 308 308   # ＯＫ (4320, 4440)
wait_gone "成績表" || fail "ＯＫ did not close the grade report"

step "a double click on the question field shows the about panel"
focus "$DRILL"
double_click_in "$DRILL" 150 40
ABOUT=$(wait_window "^Form6$") || fail "the about panel did not open"
shot 02-about
click_in "$ABOUT" 276 100    # ＯＫ (3840, 1320)
wait_gone "^Form6$" || fail "ＯＫ did not close the about panel"
[ -n "$(xdotool search --onlyvisible --name '^3ちがう答え.tqd$' 2>/dev/null)" ] || fail "the drill is gone after the about panel"

step "選択"
focus "$DRILL"
click_in "$DRILL" 180 "$(drill_button_y "$DRILL")"
SEL=$(wait_window "選択画面") || fail "選択 did not bring back the selection screen"

# ---------------------------------------------------------------- exit
scenario drill_files
focus "$SEL"
shot 01-before-exit
step "終了 on the selection screen ends the program"
click_in "$SEL" $SEL_EXIT_X $SEL_ROW_Y
wait_app_exit || fail "the program did not end after 終了"

step "the files afterwards"
GRADE=$(read_cp932 "$WORK/hana.obe") || fail "hana.obe is not CP932"
echo "$GRADE" >"$SHOTS/hana.obe.txt"
[ "$(echo "$GRADE" | sed -n 1p)" = "[hanaのＴＱおぼえ道場の成績]" ] || fail "the owner line of hana.obe changed"
echo "$GRADE" | grep -qx "\[1少ない.tqd\]" && [ "$AUTO_FILE" != 1少ない.tqd ] && fail "the refused file got a record"
echo "$GRADE" | grep -A1 -x "\[3ちがう答え.tqd\]" | sed -n 2p | grep -Eqx "([0-9]{3}){8}\* [1-8]" ||
    fail "the record of 3ちがう答え.tqd is not 8 triples and a position"
echo "$GRADE" | grep -A1 -x "\[3ちがう答え.tqd\]" | sed -n 2p | grep -Eq "^([0-9]{3})*[0-9]{2}[1-9]" ||
    fail "the record of 3ちがう答え.tqd counts no wrong answer"
[ "$(tail -c 2 "$WORK/hana.obe" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "hana.obe does not end with CR LF"
SETTINGS=$(read_cp932 "$WORK/ＴＱおぼえ道場.ini") || fail "the settings file is not CP932"
echo "$SETTINGS" >"$SHOTS/settings.txt"
[ "$(echo "$SETTINGS" | wc -l)" -eq 31 ] || fail "the settings file has $(echo "$SETTINGS" | wc -l) lines, not 31"
echo "$SETTINGS" | grep -qx "i304= 1 " || fail "the launch count is not 1"
echo "$SETTINGS" | grep -qx "i104= 5 " || fail "five questions per lesson were not kept"
echo "$SETTINGS" | grep -qx "s204=.*/hana\.obe" || fail "the grade file is not hana's"
echo "$SETTINGS" | grep -qx "s203=.*3ちがう答え\.tqd" || fail "the data file is not the last drilled one"

echo "e2e_drill: ok in $(elapsed)s (screenshots in $OUT/{selection,drill,report,drill_files})"
