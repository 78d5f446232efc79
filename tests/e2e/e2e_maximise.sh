#!/bin/bash
# The drill under a real window manager (openbox on Xvfb) that maximises it (a double click
# on its title bar; the request its maximise button or a key binding makes) and puts it to
# full screen. Each time the window manager's state comes and goes again, and the drill is
# back at its own size and place, with 終了 on the screen. Made wider than the program's
# limit by the user, it stays at the limit; 終了 stores that width and the drill's place.
#   bash e2e_maximise.sh <program dir> <output dir>
set -u

E2E_NAME=maximise
source "$(dirname "$0")/lib.sh"
e2e_setup "${1:-}" "${2:-}" nosamples
start_window_manager

# A registered user whose last drill resumes at start-up, 6000 twips wide, its frame at
# (200, 100) pixels.
register_user hana
HEADER="[これは【ＴＱおぼえ道場】のデータ―ファイルです。]"
printf '%s\n' "$HEADER" "[窓]" "[ 1116 * 372 ]0" "一*いち" "二*に" "三*さん" "四*よん" |
    write_cp932 "$WORK/窓.tqd"
write_settings hana 10
read_cp932 "$WORK/ＴＱおぼえ道場.ini" |
    sed "s|^b101=.*|b101=True|; s|^s203=.*|s203=$WORK/窓.tqd|; s|^i110=.*|i110= 1500 |; s|^i111=.*|i111= 3000 |; s|^i121=.*|i121= 6000 |" \
        >"$WORK/settings.txt"
write_cp932 "$WORK/ＴＱおぼえ道場.ini" <"$WORK/settings.txt"

framed() { [ -n "$(frame_extents "$1")" ]; }
width_is() { [ "$(window_width "$1")" = "$2" ]; }

# The drill's client area: "x y width height".
client_box() {
    xdotool getwindowgeometry --shell "$1" | awk -F= '/^X=/ { x = $2 } /^Y=/ { y = $2 }
        /^WIDTH=/ { w = $2 } /^HEIGHT=/ { h = $2 } END { print x, y, w, h }'
}

# The window manager's states of a window, as xprop -spy writes them down one a line.
STATE_LOG=""
SPY_PID=""
spy_start() {
    STATE_LOG="$WORK/states-$(now_ms).log"
    xprop -spy -id "$1" _NET_WM_STATE >"$STATE_LOG" 2>&1 &
    SPY_PID=$!
    # xprop writes the present value first: it watches from then on.
    wait_until 10 test -s "$STATE_LOG" || fail "xprop -spy did not start"
}
spy_stop() {
    kill "$SPY_PID" 2>/dev/null
    wait "$SPY_PID" 2>/dev/null
    SPY_PID=""
}
trap 'spy_stop; e2e_cleanup' EXIT

# True once the log shows the state set and, on a later line, gone again.
state_came_and_went() {
    awk -v s="$1" 'index($0, s) { seen = 1; next } seen && !index($0, s) { back = 1 } END { exit !back }' "$STATE_LOG"
}

start_app
scenario maximise
step "the drill resumes at start-up, framed by the window manager"
DRILL=$(wait_window '^窓\.tqd$') || fail "the drill did not open"
wait_until 10 framed "$DRILL" || fail "the window manager did not frame the drill"
app_sync "$DRILL"
wm_sync
app_sync "$DRILL"
wm_sync
shot 01-drill
BEFORE=$(client_box "$DRILL")
echo "e2e_maximise: the drill's client area: $BEFORE"
SCREEN_W=$(xdotool getdisplaygeometry | cut -d' ' -f1)

# The user asks for a state: by a double click on the title bar, or as the maximise
# button and the key bindings do.
ask() {
    case "$1" in
        title) read -r _ _ top _ <<<"$(frame_extents "$DRILL")"
            double_click_in "$DRILL" 60 $(( -top / 2 )) ;;
        maximise) /usr/bin/python3 "$E2E_DIR/wm_state.py" "$DRILL" add MAXIMIZED_VERT MAXIMIZED_HORZ ;;
        fullscreen) /usr/bin/python3 "$E2E_DIR/wm_state.py" "$DRILL" add FULLSCREEN ;;
    esac
}
for way in title:MAXIMIZED_VERT maximise:MAXIMIZED_VERT fullscreen:FULLSCREEN; do
    state=${way#*:}
    way=${way%%:*}
    step "$way: the window manager's state $state comes and goes"
    spy_start "$DRILL"
    ask "$way" || fail "could not ask for $state by $way"
    wait_until 10 state_came_and_went "_NET_WM_STATE_$state" || {
        cat "$STATE_LOG" >&2
        fail "the drill did not leave the state $state"
    }
    spy_stop
    wm_sync
    app_sync "$DRILL"
    wm_sync
    shot "02-after-$way"
    AFTER=$(client_box "$DRILL")
    [ "$AFTER" = "$BEFORE" ] || fail "after $way the client area is $AFTER, not $BEFORE"
    read -r x _ w _ <<<"$AFTER"
    [ $(( x + w )) -le "$SCREEN_W" ] || fail "after $way 終了 is off the screen (right edge $(( x + w )))"
done

# 12000 twips: 794 pixels of client area beside the frame's 96 twips.
step "the user makes the drill wider than the program's limit: it stays at the limit"
xdotool windowsize "$DRILL" 1000 "$(window_height "$DRILL")"
wait_until 10 width_is "$DRILL" 794 || fail "the drill is $(window_width "$DRILL") pixels wide, not 794"
app_sync "$DRILL"
shot 03-widest

step "終了 stores the widest width and the place the drill had"
focus "$DRILL"
click_in "$DRILL" $(( $(window_width "$DRILL") - (936 - 96) / 15 + 20 )) "$(drill_button_y "$DRILL")"
wait_app_exit || fail "the program did not end after 終了"
SETTINGS=$(read_cp932 "$WORK/ＴＱおぼえ道場.ini")
for kept in "i121= 12000 " "i110= 1500 " "i111= 3000 "; do
    echo "$SETTINGS" | grep -qx "$kept" || fail "the settings hold $(echo "$SETTINGS" | grep "^${kept%%=*}="), not $kept"
done

echo "e2e_maximise: ok in $(elapsed)s (screenshots in $OUT/maximise)"
