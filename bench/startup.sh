#!/usr/bin/env bash
# Start-up measured in a real X server (Xvfb): launch to the first painted question with
# "resume at start-up" on data files of 50, 100,000 and 1,000,000 records, beside the
# floor (build/bench/startup_floor: a bare Qt Widgets window with four labels that reads
# nothing), and the help viewer to its window; and the first start on the biggest file
# after it changed (its index made afresh). One interleaved run: every round launches
# each contestant once, so a busy machine slows all of them alike.
# Usage: bench/startup.sh [program folder] [rounds]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-$root/build/program}"
rounds="${2:-7}"
floor="${FLOOR:-$root/build/bench/startup_floor}"
[ -x "$program/ＴＱおぼえ道場" ] || { echo "build first: $program/ＴＱおぼえ道場 is missing" >&2; exit 2; }
[ -x "$floor" ] || { echo "build first: $floor is missing (target startup_floor)" >&2; exit 2; }

work="$(mktemp -d)"
cleanup() { [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
# Xvfb picks a free display itself and names it on fd 3: no race with other X servers.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display" | tr -dc '0-9')" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$work/xdg" \
    XDG_CACHE_HOME="$work/cache"
mkdir -p "$work/xdg" && chmod 700 "$work/xdg"
for _ in $(seq 300); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb on $DISPLAY does not answer" >&2; exit 1; }

folder="$work/program"
mkdir -p "$folder"
cp -r "$program"/. "$folder/"
rm -f "$folder"/*.obe "$folder"/*.ini
sjis() { iconv -f UTF-8 -t CP932; }
printf '[benchのＴＱおぼえ道場の成績]\r\n[これは【ＴＱおぼえ道場】の成績ファイルです。]\r\n' | sjis > "$folder/bench.obe"
sizes=(50 100000 1000000)
for n in "${sizes[@]}"; do
    { printf '[これは【ＴＱおぼえ道場】のデータ―ファイルです。]\r\n[%d問の練習]\r\n[ 1116* 372] 0\r\n' "$n"
      awk -v n="$n" 'BEGIN { for (i = 1; i <= n; i++) printf "第%d問　次の言葉の意味は？*答え―%d\r\n", i, i }'
    } | sjis > "$folder/bench$n.tqd"
done
# A file written less than the timestamp granularity (2 s) ago is read whole at every
# start (no index of it is trusted yet); a user's file was written long before.
sleep 2.1

# The settings of a user who drilled file $1 last and resumes at start-up.
settings() {
    printf '%s\r\n' "[ＴＱおぼえ道場の設定記録ファイル]" "[起動設定]" "b101=True" "[効果音設定]" "b102=False" \
        "[１授業の問題数]" "i104= 10 " "[色調設定]" "i105= 0 " "[問題欄の文字の大きさ]" "i108= 11 " \
        "[問題欄の文字の色]" "L109= 0 " "[答え欄の文字の大きさ]" "i118= 11 " "[答え欄の文字の色]" "L119= 0 " \
        "[出題方式]" "i120= 0 " "[先回終了時のデータ―名]" "s203=$folder/$1" "[先回終了時の成績ファイル名]" \
        "s204=$folder/bench.obe" "[起動回数]" "i304= 5 " "[画面の位置Ｙ]" "i110= 0 " "[画面の位置Ｘ]" "i111= 0 " \
        "[画面の幅]" "i121= 4536 " | sjis > "$folder/ＴＱおぼえ道場.ini"
}

# One launch: milliseconds to the visible window named $2, then the peak memory in KiB.
# The moment the window shows comes from the X server's own map event (bench/mapwatch.py).
launch() { # executable, window title
    local exe="$1" title="$2" start end pid watcher
    "$root/bench/mapwatch.py" "$title" 20 >"$work/mapped" &
    watcher=$!
    until grep -q ready "$work/mapped" 2>/dev/null; do
        kill -0 "$watcher" 2>/dev/null || { echo "mapwatch.py could not listen on $DISPLAY" >&2; return 1; }
        sleep 0.01
    done
    start=$(date +%s%N)
    (cd "$folder" && exec /usr/bin/time -f "%M" -o "$work/mem.txt" "$exe") &
    pid=$!
    if ! wait "$watcher"; then
        echo "no window \"$title\" appeared for $exe" >&2
        pkill -TERM -P "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        return 1
    fi
    end=$(tail -n1 "$work/mapped")
    sleep 0.3
    pkill -TERM -P "$pid" || true
    wait "$pid" 2>/dev/null || true
    echo "$(( (end - start) / 1000000 )) $(grep -Eo '^[0-9]+' "$work/mem.txt" | tail -1)"
}

# "cold": the first start after the file changed, with no index of it kept from a run before.
names=(floor "${sizes[@]}" 1000000-cold help)
declare -A times mems
for _ in $(seq "$rounds"); do
    for name in "${names[@]}"; do
        # A launch that finds no display (X servers of other runs starting at the same
        # moment) is tried again, three times at most.
        for try in 1 2 3; do
            case "$name" in
            floor) result=$(launch "$floor" "startup-floor") && break ;;
            help) result=$(launch "./ヘルプ" "ＴＱヘルプ") && break ;;
            *-cold) # the index kept of that file from the run before (named by device and inode)
               rm -f "$XDG_CACHE_HOME/tqoboe/$(stat -c '%d %i' "$folder/bench${name%-cold}.tqd" | xargs printf '%x-%x').index"
               settings "bench${name%-cold}.tqd"
               result=$(launch "./ＴＱおぼえ道場" "bench${name%-cold}.tqd") && break ;;
            *) settings "bench$name.tqd"
               result=$(launch "./ＴＱおぼえ道場" "bench$name.tqd") && break ;;
            esac
            [ "$try" = 3 ] && exit 1
        done
        times[$name]+="${result% *} "
        mems[$name]+="${result#* } "
    done
done

median() { printf '%s\n' $1 | sort -n | sed -n "$(( (rounds + 1) / 2 ))p"; }
peak() { printf '%s\n' $1 | sort -n | tail -1; }
f=$(median "${times[floor]}")
for name in "${names[@]}"; do
    t=$(median "${times[$name]}")
    case "$name" in
    floor) what="floor: bare window, four labels" ;;
    help) what="ヘルプ to its window" ;;
    *-cold) what="first question, ${name%-cold} records, cold" ;;
    *) what="first question, $name records" ;;
    esac
    printf '%-34s median %4d ms (%.2f× floor) over %d rounds; peak memory %5.1f MiB\n' \
        "$what" "$t" "$(echo "$t / $f" | bc -l)" "$rounds" "$(echo "$(peak "${mems[$name]}") / 1024" | bc -l)"
done
