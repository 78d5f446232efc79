#!/bin/bash
# Input reaches only the window it belongs to, under a real X server and window manager
# (openbox on Xvfb), with real double clicks:
#   list     a double click on the selection list starts the drill; the answers are
#            credited to the questions shown (questions 1 to 5 achieved, going on at 6)
#   retry    a double click on もう一度 asks the question again and opens no about panel
#            (its second press lands on the question field)
#   bash e2e_input.sh <program dir> <output dir>
set -u

E2E_NAME=input
source "$(dirname "$0")/lib.sh"
e2e_setup "${1:-}" "${2:-}" nosamples
start_window_manager

register_user hana
write_settings hana 10
HEADER="[これは【ＴＱおぼえ道場】のデータ―ファイルです。]"
printf '%s\n' "$HEADER" "[元素記号]" "[ 1116 * 372 ]0" "H*水素" "He*ヘリウム" "Li*リチウム" "Be*ベリリウム" \
    "B*ホウ素" "C*炭素" "N*窒素" "O*酸素" "F*フッ素" "Ne*ネオン" "Na*ナトリウム" "Mg*マグネシウム" |
    write_cp932 "$WORK/元素記号.tqd"
BEFORE="300300300300300000000000000000000000"
printf '%s\n' "[hanaのＴＱおぼえ道場の成績]" "[これは【ＴＱおぼえ道場】の成績ファイルです。]" "[元素記号.tqd]" \
    "$BEFORE* 6" | write_cp932 "$WORK/hana.obe"

start_app

# ---------------------------------------------------------------- list
scenario list
step "a double click on the file starts its drill"
SEL=$(wait_window "選択画面") || fail "the selection window did not open"
focus "$SEL"
double_click_in "$SEL" 60 "$(list_row_y 0)"
DRILL=$(wait_window "^元素記号.tqd$") || fail "the double click opened no drill"
wait_gone "選択画面" || fail "the selection screen stayed open"
focus "$DRILL"
wait_colour "$DRILL" $HIGHLIGHT_BOX "$WHITE" || fail "the drill does not ask a question"
shot 01-drill

# Key 1 answers question 6, then each next one, until an answer is wrong (two rows in
# three are): the questions answered right get 100, the wrong one 001.
step "answers with key 1, until one is wrong"
rights=0
wrong=""
while [ $rights -lt 6 ]; do
    answer "$DRILL" 1
    if state_button "$DRILL" "$RETRY"; then
        wrong=yes
        break
    fi
    rights=$((rights + 1))
done
echo "e2e_input: $rights right answers${wrong:+, then a wrong one}"
shot 02-answered

# ---------------------------------------------------------------- retry
scenario retry
if [ -n "$wrong" ]; then
    step "a double click on もう一度 asks the question again"
    double_click_in "$DRILL" $(( $(state_button_x "$DRILL") + 10 )) 70
    app_sync
    [ -z "$(xdotool search --onlyvisible --name '^Form6$' 2>/dev/null)" ] ||
        fail "the second press of the double click opened the about panel"
    wait_colour "$DRILL" $HIGHLIGHT_BOX "$WHITE" || fail "もう一度 did not ask the question again"
    state_button "$DRILL" "$RETRY" && fail "もう一度 is still shown"
    shot 01-again
else
    echo "e2e_input: six right answers in a row; no wrong answer to retry"
fi

step "選択 stores the record, 終了 ends the program"
click_drill_button "$DRILL" 2400
SEL=$(wait_window "選択画面") || fail "選択 did not bring back the selection screen"
focus "$SEL"
click_in "$SEL" $SEL_EXIT_X $SEL_ROW_Y
wait_app_exit || fail "the program did not end after 終了"

step "the record credits exactly the questions answered"
expected=${BEFORE:0:15}
for _ in $(seq $rights); do expected+="100"; done
[ -n "$wrong" ] && expected+="001"
expected+=${BEFORE:${#expected}}
stored=$(read_cp932 "$WORK/hana.obe" | grep -A1 -x "\[元素記号.tqd\]" | sed -n 2p)
[ "${stored%%\**}" = "$expected" ] || fail "the record is '$stored', not '$expected'"
echo "e2e_input: PASS"
