#!/bin/bash
# `cmake --install` twice into a temporary prefix, with the learner's changes in between.
# Installed into the data home itself (--prefix ~/.local), the material folder is the
# learner's own program folder: a sample the learner changed or deleted stays as it was
# left, one still as an install brought it follows the newer install. Into any other
# prefix the material is read-only and is replaced as a package replaces it.
#   bash install_keeps_samples.sh <build dir>
set -euo pipefail
build=${1:?build folder}
assets=$(cd "$(dirname "$0")/../../assets" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# install_into <prefix>: as a learner types it, with HOME in the temporary folder.
install_into() {
    env -u XDG_DATA_HOME -u DESTDIR HOME="$tmp/home" cmake --install "$build" --prefix "$1" >"$tmp/install.log" 2>&1 ||
        { cat "$tmp/install.log"; fail "cmake --install $1"; }
}
same() { cmp -s "$1" "$2" || fail "$2 differs from $1"; }
sha() { sha256sum "$1" | cut -d' ' -f1; }

# --- the learner's own prefix: ~/.local, so the material folder is ~/.local/share/tqoboe
mkdir -p "$tmp/home/.local/share"
install_into "$tmp/home/.local"
folder=$tmp/home/.local/share/tqoboe
for f in "$assets"/data/*.tqd; do same "$f" "$folder/$(basename "$f")"; done
same "$assets/ヘルプ2/Tqoboe.tqh" "$folder/ヘルプ2/Tqoboe.tqh"
same "$assets/tqpic/flag-japan.gif" "$folder/tqpic/flag-japan.gif"
# What was brought in is recorded as the program records it when it seeds a folder.
grep -qxF "$(sha "$assets/data/英単語の基本.tqd")	英単語の基本.tqd" "$folder/.tqoboe-seeded" ||
    fail "no record of 英単語の基本.tqd"
grep -qxF "$(sha "$assets/tqpic/flag-japan.gif")	tqpic/flag-japan.gif" "$folder/.tqoboe-seeded" ||
    fail "no record of tqpic/flag-japan.gif"

# The learner corrects one sample, deletes another, adds a file of their own and a grade
# file; a third sample is still as an older install brought it.
printf '追加の問題*答え\r\n' >>"$folder/英単語の基本.tqd"
cp "$folder/英単語の基本.tqd" "$tmp/edited.tqd"
rm "$folder/国旗.tqd"
printf 'mine\r\n' >"$folder/自分の.tqd"
printf 'grades\r\n' >"$folder/はな.obe"
printf 'older sample\r\n' >"$folder/元素記号.tqd"
old=$(sha "$folder/元素記号.tqd")
sed -i "s/^[0-9a-f]*\t元素記号\.tqd\$/$old\t元素記号.tqd/" "$folder/.tqoboe-seeded"
grep -qxF "$old	元素記号.tqd" "$folder/.tqoboe-seeded" || fail "could not age 元素記号.tqd"
# A changed picture is the learner's too.
printf 'my picture' >"$folder/tqpic/flag-japan.gif"

install_into "$tmp/home/.local"
same "$tmp/edited.tqd" "$folder/英単語の基本.tqd"
[ ! -e "$folder/国旗.tqd" ] || fail "a deleted sample came back"
same "$assets/data/元素記号.tqd" "$folder/元素記号.tqd"
same "$assets/data/図形の名前.tqd" "$folder/図形の名前.tqd"
[ "$(cat "$folder/tqpic/flag-japan.gif")" = "my picture" ] || fail "a changed picture was replaced"
[ "$(cat "$folder/自分の.tqd")" = $'mine\r' ] || fail "the learner's own file changed"
[ "$(cat "$folder/はな.obe")" = $'grades\r' ] || fail "the grade file changed"
grep -qxF "$(sha "$assets/data/元素記号.tqd")	元素記号.tqd" "$folder/.tqoboe-seeded" ||
    fail "the updated sample is not recorded"
grep -q "英単語の基本.tqd" "$tmp/install.log" || fail "the install does not say which sample it kept"

# --- any other prefix: read-only material, kept in step with the programs
install_into "$tmp/opt"
material=$tmp/opt/share/tqoboe
printf 'changed\r\n' >>"$material/英単語の基本.tqd"
install_into "$tmp/opt"
same "$assets/data/英単語の基本.tqd" "$material/英単語の基本.tqd"
[ ! -e "$material/.tqoboe-seeded" ] || fail "read-only material got a seed record"
echo "ok"
