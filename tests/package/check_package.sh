#!/bin/bash
# Checks the Debian package: its control fields and file list, lintian, and an install
# into a clean private root with dpkg, where the desktop entry, the AppStream metainfo
# and the file types are validated; then removal leaves nothing behind.
#   bash check_package.sh <build dir>
set -uo pipefail
build=${1:?build folder}
source "$(dirname "$0")/lib.sh"
fail() { echo "check_package: FAIL: $*" >&2; exit 1; }
for tool in dpkg-deb lintian desktop-file-validate appstreamcli update-mime-database; do
    command -v "$tool" >/dev/null || fail "$tool is missing (run scripts/setup.sh test)"
done
deb=$(package_file "$build") || fail "no package"
work=$(mktemp -d /tmp/tq-package-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Control fields: the run-time packages are declared, not bundled.
depends=$(dpkg-deb --field "$deb" Depends)
for p in libqt6widgets6 libqt6gui6 libqt6core6 libsdl2-mixer-2.0-0 libzip4 libsqlite3-0 libuchardet0 \
         qt6-qpa-plugins timgm6mb-soundfont \
         fonts-ipafont-mincho fonts-ipafont-gothic; do
    grep -q "\b$p\b" <<<"$depends" || fail "Depends lacks $p: $depends"
done
[ "$(dpkg-deb --field "$deb" Section)" = education ] || fail "section"

# The file list: everything under /usr, the programs private, nothing of a user's.
dpkg-deb --contents "$deb" | awk '{ print $6 ($7 == "->" ? " -> " $8 : "") }' | sed 's|^\./|/|' >"$work/list"
grep -v '^/usr/' "$work/list" | grep -vx '/' | grep -q . && fail "files outside /usr: $(grep -v '^/usr/' "$work/list" | grep -vx /)"
grep -Eq '\.(obe|ini)$' "$work/list" && fail "a grade or settings file is packaged"
expected=(
    "/usr/bin/tqoboe -> ../lib/tqoboe/ＴＱおぼえ道場"
    /usr/bin/tqd-import
    /usr/lib/tqoboe/ＴＱおぼえ道場
    /usr/lib/tqoboe/ヘルプ
    /usr/share/tqoboe/サウンド/PINPON.WAV
    /usr/share/tqoboe/サウンド/PASS.WAV
    /usr/share/tqoboe/サウンド/Coffee.mid
    /usr/share/tqoboe/ヘルプ2/Tqoboe.tqh
    /usr/share/tqoboe/tqpic/tqpic.txt
    /usr/share/tqoboe/英単語の基本.tqd
    /usr/share/applications/jp.tqoboe.tqoboe.desktop
    /usr/share/metainfo/jp.tqoboe.tqoboe.metainfo.xml
    /usr/share/mime/packages/jp.tqoboe.tqoboe.xml
    /usr/share/icons/hicolor/scalable/apps/jp.tqoboe.tqoboe.svg
    /usr/share/man/man1/tqoboe.1.gz
    /usr/share/man/man1/tqd-import.1.gz
    /usr/share/doc/tqoboe/copyright
    /usr/share/doc/tqoboe/changelog.gz
    /usr/share/lintian/overrides/tqoboe
)
for n in 16 22 24 32 48 64 128 256; do
    expected+=("/usr/share/icons/hicolor/${n}x${n}/apps/jp.tqoboe.tqoboe.png"
               "/usr/share/icons/hicolor/${n}x${n}/mimetypes/application-x-tqoboe-data.png"
               "/usr/share/icons/hicolor/${n}x${n}/mimetypes/application-x-tqoboe-grades.png")
done
for f in "${expected[@]}"; do
    grep -qxF "$f" "$work/list" || fail "the package lacks $f"
done
[ "$(grep -c '^/usr/share/tqoboe/[^/]*\.tqd$' "$work/list")" -ge 5 ] || fail "sample data files missing"

# lintian: nothing at warning level or above.
lintian --fail-on error,warning "$deb" \
    >"$work/lintian" 2>&1 || { cat "$work/lintian"; fail "lintian"; }
echo "check_package: lintian: nothing at warning level or above"

# Installed into a clean root.
root="$work/root"
private_dpkg "$root" -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
private_dpkg "$root" -L tqoboe >"$work/installed" || fail "dpkg -L"
grep -qx '/usr/lib/tqoboe/ヘルプ' "$work/installed" || fail "dpkg -L does not list the help viewer"
[ -x "$root/usr/bin/tqoboe" ] || fail "/usr/bin/tqoboe does not lead to the program"
[ "$(stat -c %a "$root/usr/lib/tqoboe/ＴＱおぼえ道場")" = 755 ] || fail "the program is not mode 755"
desktop-file-validate "$root/usr/share/applications/jp.tqoboe.tqoboe.desktop" || fail "desktop entry"
grep -qx 'Exec=tqoboe %f' "$root/usr/share/applications/jp.tqoboe.tqoboe.desktop" || fail "Exec line"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/jp.tqoboe.tqoboe.metainfo.xml" >"$work/as" 2>&1 \
    || { cat "$work/as"; fail "metainfo"; }
update-mime-database "$root/usr/share/mime" >/dev/null 2>&1 || fail "update-mime-database"
grep -q 'application/x-tqoboe-data:\*\.tqd' "$root/usr/share/mime/globs2" || fail ".tqd is no file type"
grep -q 'application/x-tqoboe-grades:\*\.obe' "$root/usr/share/mime/globs2" || fail ".obe is no file type"
for t in data grades; do
    grep -q "application/x-tqoboe-$t" "$root/usr/share/applications/jp.tqoboe.tqoboe.desktop" \
        || fail "the desktop entry does not open $t files"
done
# The man pages read without warnings.
for page in tqoboe tqd-import; do
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$out" ] || fail "man page $page: $out"
done

# Removal takes every packaged file and nothing else.
rm -rf "$root/usr/share/mime/"{globs,globs2,magic,mime.cache,aliases,subclasses,types,generic-icons,icons,treemagic,XMLnamespaces,version,application}
private_dpkg "$root" -r tqoboe >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r"; }
left=$(find "$root/usr" -type f -o -type l)
[ -z "$left" ] || fail "files left after removal: $left"
echo "check_package: ok ($(basename "$deb"), $(wc -l <"$work/list") entries)"
