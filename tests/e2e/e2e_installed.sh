#!/bin/bash
# The installed program: the Debian package installed into a private root with dpkg, the
# program started from /usr/bin under Xvfb with a private XDG data home. The first start
# makes the per-user program folder from the installed material and writes nothing into
# the installed folders; a sample the user edited survives a reinstall and a newer
# installed version; a new installed sample is added; a .tqd opened from elsewhere is
# copied in when the user agrees and selected; removing the package keeps every user file.
#   bash e2e_installed.sh <program dir> <output dir>
set -u

E2E_NAME=installed
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/../package/lib.sh"
e2e_setup "${1:-}" "${2:-}" nosamples
BUILD=$(cd "$PROGRAM_DIR/.." && pwd)
DEB=$(package_file "$BUILD") || fail "no package built"
for tool in dpkg xprop; do
    command -v "$tool" >/dev/null || fail "$tool is missing (run scripts/setup.sh test)"
done

ROOT="$WORK/root"
DATA="$WORK/data"
FOLDER="$DATA/tqoboe"
mkdir -p "$WORK/home" "$DATA" "$WORK/elsewhere"

start_installed() {
    (cd "$WORK/home" && HOME="$WORK/home" XDG_DATA_HOME="$DATA" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy \
        LANG=C.UTF-8 exec "$ROOT/usr/bin/tqoboe" "$@") >>"$OUT/$E2E_NAME-program.log" 2>&1 &
    APP_PID=$!
}
sum() { md5sum <"$1" | cut -c1-32; }

step "install the package into a private root"
private_dpkg "$ROOT" -i "$DEB" >"$OUT/$E2E_NAME-dpkg.log" 2>&1 || fail "dpkg -i (see $OUT/$E2E_NAME-dpkg.log)"
# The installed folders must stay as installed: a marker older than anything written later.
touch -d '1 minute ago' "$WORK/installed.mark"
find "$ROOT/usr" -exec touch -h -d '2 minutes ago' {} +

step "first start: the per-user folder is made"
start_installed
REG=$(wait_window "ようこそ") || fail "the registration window did not open"
focus "$REG"
type_text "hana" 0.08
xdotool key Return
SEL=$(wait_window "選択画面") || fail "the selection window did not open"
shot 1-first-start
for f in hana.obe 英単語の基本.tqd 元素記号.tqd サウンド/PINPON.WAV サウンド/Coffee.mid ヘルプ2/Tqoboe.tqh \
         tqpic/tqpic.txt .tqoboe-seeded; do
    [ -f "$FOLDER/$f" ] || fail "$f is not in the per-user folder $FOLDER"
done
xprop -id "$SEL" WM_CLASS | grep -q '"jp.tqoboe.tqoboe"' || fail "window class: $(xprop -id "$SEL" WM_CLASS)"

step "the help viewer starts from the installed folder and works on the same program folder"
focus "$SEL"
click_in "$SEL" $SEL_HELP_X $SEL_ROW_Y
HW=$(wait_window "^ＴＱヘルプ$") || fail "the help viewer did not open"
HELP_PID=$(xdotool getwindowpid "$HW") || fail "the help window names no process"
[ "$(readlink "/proc/$HELP_PID/exe")" = "$ROOT/usr/lib/tqoboe/ヘルプ" ] || fail "the help viewer is $(readlink "/proc/$HELP_PID/exe")"
[ "$(readlink "/proc/$HELP_PID/cwd")" = "$FOLDER" ] || fail "the help viewer runs in $(readlink "/proc/$HELP_PID/cwd")"
xprop -id "$HW" WM_CLASS | grep -q '"jp.tqoboe.tqoboe"' || fail "help window class: $(xprop -id "$HW" WM_CLASS)"
shot 2-help
kill "$HELP_PID"
HELP_PID=""
focus "$SEL"
click_in "$SEL" $SEL_EXIT_X $SEL_ROW_Y
wait_app_exit || fail "the program did not end after 終了"
[ -f "$FOLDER/ＴＱおぼえ道場.ini" ] || fail "the settings were not written into the per-user folder"
read_cp932 "$FOLDER/ＴＱおぼえ道場.ini" | grep -qx "s204=$FOLDER/hana.obe" || fail "the settings name another grade file"
written=$(find "$ROOT/usr" -newer "$WORK/installed.mark")
[ -z "$written" ] || fail "written into the installed folders: $written"

step "the user edits a sample; the package is installed again"
printf 'extra*追加の問題\n' | write_cp932 "$WORK/extra"
cat "$WORK/extra" >>"$FOLDER/英単語の基本.tqd"
EDITED=$(sum "$FOLDER/英単語の基本.tqd")
private_dpkg "$ROOT" -i "$DEB" >>"$OUT/$E2E_NAME-dpkg.log" 2>&1 || fail "dpkg -i again"
[ "$(sum "$FOLDER/英単語の基本.tqd")" = "$EDITED" ] || fail "the reinstall changed the edited sample"

step "a newer install: changed samples and a new one"
MATERIAL="$ROOT/usr/share/tqoboe"
cat "$WORK/extra" >>"$MATERIAL/英単語の基本.tqd"
printf 'Ne*ネオン\n' | write_cp932 "$WORK/neon"
cat "$WORK/neon" >>"$MATERIAL/元素記号.tqd"
cp "$MATERIAL/国旗.tqd" "$MATERIAL/新しい見本.tqd"
# A data file from elsewhere, opened as a file manager does it.
cp "$MATERIAL/図形の名前.tqd" "$WORK/elsewhere/持ちこみ.tqd"

start_installed "$WORK/elsewhere/持ちこみ.tqd"
answer_box "ＴＱおぼえ道場" 3-copy-question
SEL=$(wait_window "選択画面") || fail "the selection window did not open"
shot 4-selected
[ "$(sum "$FOLDER/英単語の基本.tqd")" = "$EDITED" ] || fail "a newer install replaced the edited sample"
[ "$(sum "$FOLDER/元素記号.tqd")" = "$(sum "$MATERIAL/元素記号.tqd")" ] || fail "an untouched sample was not brought up to date"
[ -f "$FOLDER/新しい見本.tqd" ] || fail "the new sample was not added"
[ "$(sum "$FOLDER/持ちこみ.tqd")" = "$(sum "$WORK/elsewhere/持ちこみ.tqd")" ] || fail "the opened file was not copied in"
[ -f "$WORK/elsewhere/持ちこみ.tqd" ] || fail "the opened file was moved"
# The copied file is selected: its description greets the user.
focus "$SEL"
click_in "$SEL" $SEL_EXIT_X $SEL_ROW_Y
wait_app_exit || fail "the program did not end after 終了"

step "the package is removed; the user's files stay"
before=$(cd "$FOLDER" && find . -type f -exec md5sum {} + | sort)
private_dpkg "$ROOT" -r tqoboe >>"$OUT/$E2E_NAME-dpkg.log" 2>&1 || fail "dpkg -r"
[ ! -e "$ROOT/usr/bin/tqoboe" ] || fail "the program is still installed"
[ "$(cd "$FOLDER" && find . -type f -exec md5sum {} + | sort)" = "$before" ] || fail "removal touched the user's files"

echo "e2e_installed: ok (screenshots in $SHOTS)"
