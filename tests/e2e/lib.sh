# Shared helpers of the end-to-end scripts: a fresh program folder, a private Xvfb
# display, waiting for windows, clicks, typing, pixels, screenshots and CP932 fixture files.
# Sourced by tests/e2e/e2e_*.sh after they set E2E_NAME:
#   E2E_NAME=first_run; source lib.sh; e2e_setup "$1" "$2"
# Positions given to the helpers are pixels of a window's client area (twips / 15);
# the display runs without a window manager, so a window is its client area.

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
MAIN="ＴＱおぼえ道場"
HELP="ヘルプ"
WORK=""
XVFB_PID=""
APP_PID=""
HELP_PID=""
WM_PID=""
SHOTS=""
STEP="start"
E2E_START=$(date +%s.%N)

# Ends the script with a message naming the step, after a screenshot of the whole display.
fail() {
    echo "e2e_$E2E_NAME: FAIL at step '$STEP': $*" >&2
    if [ -n "${DISPLAY:-}" ] && [ -n "$SHOTS" ]; then
        import -window root "$SHOTS/failure.png" 2>/dev/null &&
            echo "e2e_$E2E_NAME: screenshot of the failure: $SHOTS/failure.png" >&2
    fi
    [ -n "${OUT:-}" ] && [ -f "$OUT/$E2E_NAME-program.log" ] && tail -20 "$OUT/$E2E_NAME-program.log" >&2
    exit 1
}

step() {
    STEP="$*"
    echo "e2e_$E2E_NAME: $(printf '%5.1f' "$(echo "$(date +%s.%N) - $E2E_START" | bc)")s $STEP"
}

e2e_cleanup() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
    [ -n "$HELP_PID" ] && kill "$HELP_PID" 2>/dev/null
    [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null
    [ -n "$MAPWATCH_PID" ] && kill "$MAPWATCH_PID" 2>/dev/null
    [ -n "${XSYNC_PROC:-}" ] && kill "$XSYNC_PROC" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
    [ -n "$WORK" ] && rm -rf "$WORK"
}

# e2e_setup <program dir> <output dir>: checks the tools, makes a fresh program folder
# ($WORK: the executables, sounds, pictures, help and, with "samples", the sample data
# files), starts Xvfb on a free display and exports DISPLAY.
e2e_setup() {
    PROGRAM_DIR=${1:?program folder}
    OUT=${2:?output folder}
    local with_samples=${3:-samples}
    mkdir -p "$OUT"
    OUT=$(cd "$OUT" && pwd)
    SHOTS="$OUT/$E2E_NAME"
    rm -rf "$SHOTS" && mkdir -p "$SHOTS"
    for tool in Xvfb xdotool import convert iconv od bc; do
        command -v "$tool" >/dev/null || fail "$tool is missing (run scripts/setup.sh)"
    done
    [ -x /usr/bin/python3 ] && /usr/bin/python3 -c "import Xlib" 2>/dev/null ||
        fail "python3-xlib is missing (run scripts/setup.sh)"
    [ -x "$PROGRAM_DIR/$MAIN" ] || fail "no program at $PROGRAM_DIR/$MAIN"

    WORK=$(mktemp -d /tmp/tq-e2e-XXXXXX)
    trap e2e_cleanup EXIT
    cp "$PROGRAM_DIR/$MAIN" "$WORK/"
    [ -x "$PROGRAM_DIR/$HELP" ] && cp "$PROGRAM_DIR/$HELP" "$WORK/"
    for d in サウンド tqpic ヘルプ2; do
        [ -d "$PROGRAM_DIR/$d" ] && cp -r "$PROGRAM_DIR/$d" "$WORK/"
    done
    if [ "$with_samples" = samples ]; then
        cp "$PROGRAM_DIR"/*.tqd "$WORK/" || fail "no sample data files in $PROGRAM_DIR"
    fi

    # Xvfb picks a free display itself and names it once it listens: two runs close
    # together (one server still going away) can never meet on the same display.
    local numberfile="$WORK/.display"
    : >"$numberfile"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numberfile" >"$OUT/$E2E_NAME-xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do
        [ -s "$numberfile" ] && break
        kill -0 "$XVFB_PID" 2>/dev/null || fail "Xvfb did not start (see $OUT/$E2E_NAME-xvfb.log)"
        sleep 0.1
    done
    DISPLAY_NUM=$(head -n1 "$numberfile" | tr -dc '0-9')
    [ -n "$DISPLAY_NUM" ] || fail "Xvfb named no display"
    export DISPLAY=":$DISPLAY_NUM"
    for _ in $(seq 50); do
        xdotool getdisplaygeometry >/dev/null 2>&1 && break
        sleep 0.2
    done
    xdotool getdisplaygeometry >/dev/null 2>&1 || fail "Xvfb did not start on $DISPLAY"
    start_xsync
}

# Starts a window manager (openbox) on the display, for the runs that check frames:
# the other runs have none, so that a window is its client area.
start_window_manager() {
    command -v openbox >/dev/null || fail "openbox is missing (run scripts/setup.sh)"
    for _ in $(seq 50); do
        if [ -z "$WM_PID" ] || ! kill -0 "$WM_PID" 2>/dev/null; then
            openbox --sm-disable --config-file /dev/null >>"$OUT/$E2E_NAME-wm.log" 2>&1 &
            WM_PID=$!
        fi
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.2
    done
    fail "the window manager did not start"
}

# The frame extents a window manager gives a window: "left right top bottom".
frame_extents() {
    xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ','
}

# Starts the main program in $WORK; its output goes to <out>/<name>-program.log.
start_app() {
    (cd "$WORK" && QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy LANG=C.UTF-8 exec "./$MAIN" "$@") \
        >>"$OUT/$E2E_NAME-program.log" 2>&1 &
    APP_PID=$!
}

# True when no process has the pid (any more).
process_ended() { ! kill -0 "$1" 2>/dev/null; }

# Waits up to 10 seconds for the main program to end.
wait_app_exit() {
    for _ in $(seq 50); do
        kill -0 "$APP_PID" 2>/dev/null || { wait "$APP_PID" 2>/dev/null; APP_PID=""; return 0; }
        sleep 0.2
    done
    return 1
}

# The window whose title matches, waiting up to 20 seconds for it to show.
wait_window() {
    local wid
    for _ in $(seq 100); do
        wid=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1)
        if [ -n "$wid" ]; then
            echo "$wid"
            return 0
        fi
        [ -n "$APP_PID" ] && { kill -0 "$APP_PID" 2>/dev/null || return 1; }
        sleep 0.2
    done
    return 1
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# wait_until <seconds> <command...>: runs the command until it succeeds; false when it
# has not succeeded by the deadline.
wait_until() {
    local deadline
    deadline=$(( $(now_ms) + $(printf '%.0f' "$(echo "$1 * 1000" | bc)") ))
    shift
    until "$@"; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# Starts xsync.py on the display as a coprocess: it clicks and waits for programs (and the
# window manager) to catch up, and stays, so that each wait costs no start of its own.
start_xsync() {
    coproc XSYNC { exec /usr/bin/python3 "$E2E_DIR/xsync.py" --serve 2>>"$OUT/$E2E_NAME-xsync.log"; }
    XSYNC_PROC=$XSYNC_PID
}

# xsync_ask <request...>: true when xsync.py answered ok; its complaint goes to stderr.
xsync_ask() {
    local reply
    # A write to its pipe after it ended would kill this shell without a word.
    [ -n "${XSYNC_PROC:-}" ] && kill -0 "$XSYNC_PROC" 2>/dev/null ||
        fail "xsync.py is not running (see $OUT/$E2E_NAME-xsync.log)"
    echo "$*" >&"${XSYNC[1]}" || fail "xsync.py is gone (see $OUT/$E2E_NAME-xsync.log)"
    # Its own waits end after 20 s each; this only guards against its hanging.
    IFS= read -r -t 300 reply <&"${XSYNC[0]}" || fail "xsync.py did not answer '$*' (see $OUT/$E2E_NAME-xsync.log)"
    [ "$reply" = ok ] && return 0
    echo "e2e_$E2E_NAME: $* -> ${reply#error }" >&2
    return 1
}

# app_sync [window ...]: waits until the programs of the windows (without any: of every
# window on the display, but a stopped process's) have handled all input sent so far and
# drawn what it changed. A window that goes away meanwhile counts as done.
app_sync() {
    xsync_ask sync "$@" || fail "a program did not catch up with its input (window ${*:-any})"
}

# Waits until the window manager has handled every request that reached the display.
wm_sync() {
    xsync_ask wm || fail "the window manager did not catch up"
}

# Starts writing down the windows mapped from now on (see map_watch.py).
MAPWATCH_PID=""
MAPWATCH_LOG=""
watch_maps_start() {
    MAPWATCH_LOG="$WORK/maps-$(now_ms).log"
    /usr/bin/python3 "$E2E_DIR/map_watch.py" "$MAPWATCH_LOG" &
    MAPWATCH_PID=$!
    wait_until 10 grep -qsx ready "$MAPWATCH_LOG" || fail "the window watch did not start"
}

# Ends the watch; prints a line "<window> <pid> <name>" for each window mapped meanwhile.
watch_maps_stop() {
    kill -TERM "$MAPWATCH_PID" 2>/dev/null
    wait "$MAPWATCH_PID" 2>/dev/null
    MAPWATCH_PID=""
    grep -qx done "$MAPWATCH_LOG" || fail "the window watch did not end cleanly"
    sed -n 's/^map //p' "$MAPWATCH_LOG"
}

# Waits until no visible window has the title.
wait_gone() {
    for _ in $(seq 100); do
        [ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ] && return 0
        sleep 0.2
    done
    return 1
}

# A message box with the title: waits for it, takes a screenshot and answers with Return.
answer_box() {
    local title=$1 name=$2 box
    box=$(wait_window "^$title\$") || fail "the message box '$title' did not show"
    focus "$box"
    shot "$name"
    for _ in 1 2 3; do
        xdotool key Return
        wait_gone_short "^$title\$" && return 0
        focus "$box"
    done
    fail "the message box '$title' did not close on Return"
}

# Waits up to 2 seconds until no visible window has the title.
wait_gone_short() {
    for _ in $(seq 10); do
        [ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ] && return 0
        sleep 0.2
    done
    return 1
}

window_height() {
    xdotool getwindowgeometry --shell "$1" | sed -n 's/^HEIGHT=//p'
}

window_width() {
    xdotool getwindowgeometry --shell "$1" | sed -n 's/^WIDTH=//p'
}

# Absolute position of a window's client area: "X Y".
window_origin() {
    xdotool getwindowgeometry --shell "$1" | awk -F= '/^X=/ { x = $2 } /^Y=/ { y = $2 } END { print x, y }'
}

# A click at a point of a window's client area, in pixels; returns once the window's
# program has handled it. A click at the spot of the one before waits until the two
# cannot make a double click.
click_in() {
    xsync_ask click "$1" "$2" "$3" 1 || fail "the click at ($2, $3) of window $1 was not handled"
}

double_click_in() {
    xsync_ask click "$1" "$2" "$3" 2 || fail "the double click at ($2, $3) of window $1 was not handled"
}

# Types text into the window that has the focus (kana and kanji too); returns once its
# program has handled the keys.
type_text() {
    /usr/bin/python3 "$E2E_DIR/type_text.py" "$@" || fail "could not type '$1'"
    xsync_ask sync-focus || fail "the window with the focus did not take '$1'"
}

# Gives a window the keyboard focus; returns once its program has taken it in.
focus() {
    xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1" 2>/dev/null
    xsync_ask focused "$1" || fail "window $1 did not take the keyboard focus"
}

# Starts a scenario: its screenshots go to <output dir>/<name>/.
scenario() {
    SHOTS="$OUT/$1"
    rm -rf "$SHOTS" && mkdir -p "$SHOTS"
    step "scenario $1"
}

# Saves a screenshot of the whole display as <shots>/<name>.png, once every program on
# it has drawn what it changed.
shot() {
    app_sync
    import -window root "$SHOTS/$1.png" || fail "screenshot $1"
}

# The colour "RRGGBB" of a pixel of a window's client area.
pixel() {
    import -silent -window "$1" -crop "1x1+$2+$3" -depth 8 txt:- 2>/dev/null |
        sed -n '2s/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | tr 'a-f' 'A-F'
}

# Waits up to <seconds> (default 5) for a pixel to take the colour RRGGBB.
wait_pixel() {
    local wid=$1 x=$2 y=$3 want=$4 tries=$(( ${5:-5} * 5 )) got
    for _ in $(seq "$tries"); do
        got=$(pixel "$wid" "$x" "$y")
        [ "$got" = "$want" ] && return 0
        sleep 0.2
    done
    echo "pixel ($x, $y) is $got, not $want" >&2
    return 1
}

# A checksum of a rectangle of a window's client area: w h x y.
region_sum() {
    import -silent -window "$1" -crop "$2x$3+$4+$5" -depth 8 rgb:- 2>/dev/null | md5sum | cut -c1-32
}

# Waits up to 5 seconds for a rectangle to differ from the checksum <before>.
wait_region_change() {
    local wid=$1 before=$2
    shift 2
    for _ in $(seq 50); do
        [ "$(region_sum "$wid" "$@")" != "$before" ] && return 0
        sleep 0.1
    done
    return 1
}

# Writes stdin (UTF-8, one line a line) to a file in CP932 with CR LF line ends.
write_cp932() {
    sed 's/$/\r/' | iconv -f UTF-8 -t CP932 >"$1" || fail "cannot write $1 in CP932"
}

# A file's text as UTF-8 without CRs.
read_cp932() {
    iconv -f CP932 -t UTF-8 "$1" | tr -d '\r'
}

# A grade file of a registered user, as the registration screen writes it.
register_user() {
    printf '[%sのＴＱおぼえ道場の成績]\n[これは【ＴＱおぼえ道場】の成績ファイルです。]\n' "$1" |
        write_cp932 "$WORK/$1.obe"
}

# A settings file: the 31 lines, with the grade file of the user, sound off and
# the window at the top left corner.
write_settings() {
    local user=$1 per_lesson=${2:-10}
    write_cp932 "$WORK/ＴＱおぼえ道場.ini" <<EOF
[ＴＱおぼえ道場の設定記録ファイル]
[起動設定]
b101=False
[効果音設定]
b102=False
[１授業の問題数]
i104= $per_lesson 
[色調設定]
i105= 0 
[問題欄の文字の大きさ]
i108= 11 
[問題欄の文字の色]
L109= 0 
[答え欄の文字の大きさ]
i118= 11 
[答え欄の文字の色]
L119= 0 
[出題方式]
i120= 0 
[先回終了時のデータ―名]
s203=
[先回終了時の成績ファイル名]
s204=$WORK/$user.obe
[起動回数]
i304= 0 
[画面の位置Ｙ]
i110= 0 
[画面の位置Ｘ]
i111= 0 
[画面の幅]
i121= 4440 
EOF
}

elapsed() {
    printf '%.1f' "$(echo "$(date +%s.%N) - $E2E_START" | bc)"
}

# How many pixels of a rectangle (w h x y of a window's client area) have the colour RRGGBB.
count_colour() {
    import -silent -window "$1" -crop "$2x$3+$4+$5" -depth 8 txt:- 2>/dev/null | grep -ci "#$6"
}

# Waits up to <seconds> (default 5) until at least half of a rectangle has the colour.
wait_colour() {
    local wid=$1 w=$2 h=$3 x=$4 y=$5 want=$6 tries=$(( ${7:-5} * 5 )) n=0
    for _ in $(seq "$tries"); do
        n=$(count_colour "$wid" "$w" "$h" "$x" "$y" "$want")
        [ "$n" -ge $(( w * h / 2 )) ] && return 0
        sleep 0.2
    done
    echo "only $n of $(( w * h )) pixels at ($x, $y) are #$want" >&2
    return 1
}

# True when at least half of the rectangle has the colour (no waiting).
has_colour() {
    [ "$(count_colour "$1" "$2" "$3" "$4" "$5" "$6")" -ge $(( $2 * $3 / 2 )) ]
}

# Selection screen: rows of the file list (it starts at 1320 twips; rows of 17 px),
# the buttons' row (top 3000 twips) and 入力 (3600, 1320).
list_row_y() { echo $(( 97 + $1 * 173 / 10 )); }
SEL_SETTINGS_X=36; SEL_EDIT_X=84; SEL_AUTO_X=132; SEL_HELP_X=212; SEL_EXIT_X=260; SEL_ROW_Y=212
SEL_INPUT_X=260; SEL_INPUT_Y=138

# Drill screen: the buttons' row lies 514 twips above the client area's bottom; the
# continue, retry and OK buttons sit on the question field's lower edge, their left
# edge 1536 twips (1416 for ＯＫ) short of the window's outer width.
drill_button_y() { echo $(( $(window_height "$1") - 22 )); }
state_button_x() { echo $(( $(window_width "$1") - 90 )); }
STATE_Y=63
QUESTION_BOX="240 60 20 12"   # w h x y of the question field's text
HIGHLIGHT_BOX="150 14 20 62"  # below the text of the question field
HIGHLIGHT="00FF88"            # &H0088FF00&
GO_ON="9CF92B"                # &H002BF99C& of 続行 and ＯＫ
RETRY="FF8000"                # &H000080FF& of もう一度
WHITE="FFFFFF"                # the question field of the standard scheme

# Presses an answer key and waits for the question field to change.
answer() {
    local wid=$1 key=$2 before
    before=$(region_sum "$wid" $QUESTION_BOX)
    xdotool key "$key"
    wait_region_change "$wid" "$before" $QUESTION_BOX || fail "key $key changed nothing on the drill screen"
    app_sync "$wid"
}

# Waits until the drill screen has handled every key sent to it so far, also one that
# had no effect. A form holds a key's release back for a moment (it may be a held key's
# repeat), but gives it out before the next key's press: so once the program has handled
# a press of z, which no state of the drill uses, every earlier key has had its effect.
keys_handled() {
    xdotool key z
    app_sync "$1"
}

# Holds a key down until the X server has repeated it ten times, then waits for the
# question field to change.
hold_key() {
    local wid=$1 key=$2 before
    before=$(region_sum "$wid" $QUESTION_BOX)
    /usr/bin/python3 "$E2E_DIR/hold_key.py" "$key" 10 || fail "could not hold $key down until it repeated"
    wait_region_change "$wid" "$before" $QUESTION_BOX || fail "holding $key changed nothing on the drill screen"
    app_sync "$wid"
}

# Answer rows of the drill screen (0 to 2) at their designed places (tops 1440, 1800,
# 2160 twips, 372 high), for the designed question height.
answer_row_y() { echo $(( (1440 + $1 * 360 + 186) / 15 )); }

# Double-clicks an answer row and waits for the question field to change; both presses
# have been handled then.
double_click_answer() {
    local wid=$1 row=$2 before
    before=$(region_sum "$wid" $QUESTION_BOX)
    double_click_in "$wid" 150 "$(answer_row_y "$row")"
    wait_region_change "$wid" "$before" $QUESTION_BOX || fail "a double click on answer $row changed nothing"
}

highlighted() { has_colour "$1" $HIGHLIGHT_BOX "$HIGHLIGHT"; }
state_button() { has_colour "$1" 60 14 "$(state_button_x "$1")" "$STATE_Y" "$2"; }
# Clicks the continue, retry or OK button on the question field.
click_state_button() { click_in "$1" $(( $(state_button_x "$1") + 10 )) 70; }
# Drill buttons by their left edge in twips: 設定 240, 音 960, 成績 1680, 選択 2400.
click_drill_button() { click_in "$1" $(( $2 / 15 + 20 )) "$(drill_button_y "$1")"; }
