#!/usr/bin/env bash
# Start-up time to the first window and peak memory of both programs, measured in a
# real X server (Xvfb). Usage: bench/startup.sh [program folder] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-$root/build/program}"
runs="${2:-7}"
[ -x "$program/ＴＱおぼえ道場" ] || { echo "build first: $program/ＴＱおぼえ道場 is missing" >&2; exit 2; }

work="$(mktemp -d)"
cleanup() { [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display" | tr -dc '0-9')" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$work/xdg"
mkdir -p "$work/xdg" && chmod 700 "$work/xdg"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

cp -r "$program"/. "$work/"
rm -f "$work"/*.obe "$work"/*.ini
# A registered user, so that the data selection screen is the first window.
printf '[benchのＴＱおぼえ道場の成績]\r\n[これは【ＴＱおぼえ道場】の成績ファイルです。]\r\n' \
    | iconv -f UTF-8 -t CP932 > "$work/bench.obe"

measure() { # name, window title, executable
    local name="$1" title="$2" exe="$3" times=() mems=()
    for _ in $(seq "$runs"); do
        local start end pid
        start=$(date +%s%N)
        (cd "$work" && exec /usr/bin/time -f "%M" -o "$work/mem.txt" "./$exe") &
        pid=$!
        # xdotool's own --sync polls only twice a second: ask often instead.
        local waited=0
        until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do
            sleep 0.01
            waited=$((waited + 1))
            if [ "$waited" -gt 2000 ] || ! kill -0 "$pid" 2>/dev/null; then
                echo "$name: no window \"$title\" appeared" >&2
                exit 1
            fi
        done
        end=$(date +%s%N)
        sleep 0.5
        pkill -TERM -f "^./$exe" || true
        wait "$pid" 2>/dev/null || true
        times+=($(( (end - start) / 1000000 )))
        mems+=($(grep -Eo '^[0-9]+' "$work/mem.txt" | tail -1))
    done
    local t m
    t=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
    m=$(printf '%s\n' "${mems[@]}" | sort -n | tail -1)
    printf '%-14s start-up to first window: median %4d ms over %d runs; peak memory %6.1f MiB\n' \
        "$name" "$t" "$runs" "$(echo "$m / 1024" | bc -l)"
}

measure "ＴＱおぼえ道場" "データ―選択画面" "ＴＱおぼえ道場"
[ -x "$work/ヘルプ" ] && measure "ヘルプ" "ＴＱヘルプ" "ヘルプ"
