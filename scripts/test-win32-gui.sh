#!/bin/sh
# The Windows program's windows under Wine and Xvfb, in a fresh Wine prefix
# that is removed afterwards:
#   - the window tests built for Windows (win32-gui-tests.txt of the build),
#   - velmora.exe end to end as a person would use it: started against the
#     demo catalogue served by the Linux `velmora-tool serve`, a screenshot,
#     a theme double-clicked to download it and again to apply it, its
#     wallpaper and cursor read back with Wine's `reg query`, and a second
#     start that ends at once and leaves one window.
# Builds first (scripts/build-win32-gui.sh; Qt for Windows once per version).
#
#     scripts/test-win32-gui.sh            screenshot: build-win32/velmora-win32.png
set -eu
SELF=$(realpath "$0")
cd "$(dirname "$0")/.."

BUILD=${VELMORA_WIN32_GUI_BUILD:-build-win32}
LINUX_BUILD=${VELMORA_LINUX_BUILD:-build}
SHOT=${VELMORA_WIN32_SCREENSHOT:-$BUILD/velmora-win32.png}
. scripts/wine-common.sh
. scripts/wait-common.sh

if [ -z "${VELMORA_UNDER_XVFB:-}" ]; then
    for tool in "$WINE" "$WINESERVER" xvfb-run xdotool import; do
        if [ -z "$tool" ] || ! command -v "$tool" >/dev/null 2>&1; then
            echo "test-win32-gui: missing ${tool:-wine} (see scripts/install-deps.sh)" >&2
            exit 1
        fi
    done
    if [ "${VELMORA_SKIP_BUILD:-}" != 1 ]; then
        echo "== velmora.exe and its window tests ($BUILD)"
        ./scripts/build-win32-gui.sh --tests
        # The Linux side: the demo catalogue and its server.
        if [ ! -f "$LINUX_BUILD/build.ninja" ]; then
            cmake -S . -B "$LINUX_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
        fi
        cmake --build "$LINUX_BUILD" -j "$(nproc)" --target velmora-tool velmora-demo >/dev/null
    fi
    # The rest on a virtual display of its own.
    exec env VELMORA_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24" "$SELF" "$@"
fi

TOOL=$(realpath "$LINUX_BUILD/tools/velmora-tool")
DEMO_GEN=$(realpath "$LINUX_BUILD/tools/velmora-demo")
case "$SHOT" in /*) ;; *) SHOT="$(pwd)/$SHOT" ;; esac

WORK=$(mktemp -d "${TMPDIR:-/tmp}/velmora-win32-gui.XXXXXX")
wine_env "$WORK/wine"
# Qt's Windows platform, not a Linux one a caller's environment may name.
export QT_QPA_PLATFORM=windows
PIDS=""
cleanup() {
    for pid in $PIDS; do kill "$pid" 2>/dev/null || true; done
    "$WINESERVER" -k >/dev/null 2>&1 || true
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

echo "== Wine prefix $WINEPREFIX"
wine_boot test-win32-gui

if [ -f "$BUILD/win32-gui-tests.txt" ]; then
    # The main window's tests read the demo catalogue the Linux velmora-demo
    # makes (no demo generator is built for Windows).
    QT_QPA_PLATFORM=offscreen "$DEMO_GEN" "$WORK/demo-tests" >/dev/null
    export VELMORA_DEMO_DIR="$WORK/demo-tests"
    while read -r suite; do
        [ -n "$suite" ] || continue
        echo "== $(basename "$suite") under Wine"
        # Window activation under Xvfb without a window manager now and then
        # comes late: a test that failed runs once more on its own, and the
        # log says so.
        status=0
        timeout 300 "$WINE" "$suite" --gtest_color=no --gtest_brief=1 >"$WORK/suite.log" 2>&1 ||
            status=$?
        cat "$WORK/suite.log"
        if [ "$status" -eq 0 ]; then
            pass "$(basename "$suite")"
            continue
        fi
        failed=$(tr -d '\r' <"$WORK/suite.log" | sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_./]*\) (.*/\1/p' |
            tr '\n' ':')
        if [ -n "$failed" ] && timeout 300 "$WINE" "$suite" --gtest_color=no --gtest_brief=1 \
            --gtest_filter="$failed"; then
            pass "$(basename "$suite") (passed when run again: $failed)"
        else
            fail "$(basename "$suite")"
        fi
    done <"$BUILD/win32-gui-tests.txt"
fi

# --- velmora.exe end to end. The program folder is a copy, so that its
# download cache starts empty.
PORT=$(free_port)
BASE="http://127.0.0.1:$PORT"
QT_QPA_PLATFORM=offscreen "$DEMO_GEN" "$WORK/demo" --base "$BASE" >/dev/null
"$TOOL" serve "$WORK/demo" --port "$PORT" >/dev/null 2>&1 &
PIDS="$PIDS $!"
wait_url "$BASE/softdata/win7/config.txt" 10 || fail "the demo server answers"
PROG="$WORK/program"
mkdir -p "$PROG"
cp "$BUILD/app/velmora.exe" "$BUILD/app/Update.dll" "$PROG/"
mkdir -p "$PROG/cache" && cp -r "$BUILD/app/cache/icons" "$PROG/cache/"

"$WINE" "$PROG/velmora.exe" --server "$BASE" &
APP=$!
PIDS="$PIDS $APP"
if ! id=$(wait_window "$APP" Velmora 60); then
    fail "velmora.exe shows its window"
else
    pass "velmora.exe shows its window"
    sleep 4 # the catalogue and the first preview
    eval "$(xdotool getwindowgeometry --shell "$id")"
    import -window root "$WORK/screen.png"
    mkdir -p "$(dirname "$SHOT")"
    convert "$WORK/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$SHOT"
    echo "== screenshot of velmora.exe saved to $SHOT"

    # A second start: no second window, the first one stays.
    if timeout 60 "$WINE" "$PROG/velmora.exe" --server "$BASE"; then
        pass "a second start ends at once"
    else
        fail "a second start ends at once"
    fi
    count=$(xdotool search --onlyvisible --name '^Velmora$' 2>/dev/null | wc -l)
    [ "$count" -eq 1 ] && pass "one window after the second start" ||
        fail "one window after the second start ($count)"

    # The theme "星空少女" (with cursors): the only theme of the group 动漫,
    # the second of the closed groups of the theme list (rows of 22 pixels);
    # a click opens the group, the theme is the row below it.
    xdotool mousemove --window "$id" 65 184
    sleep 0.3
    xdotool click 1
    sleep 1
    dblclick() {
        xdotool mousemove --window "$id" "$1" "$2"
        sleep 0.3
        xdotool click --repeat 2 --delay 80 1
    }
    ROW_X=${VELMORA_THEME_ROW_X:-90}
    ROW_Y=${VELMORA_THEME_ROW_Y:-206}
    dblclick "$ROW_X" "$ROW_Y"
    package=""
    for _ in $(seq 1 120); do
        package=$(find "$PROG/cache" -iname '星空少女.zip' -size +0 2>/dev/null | head -n 1)
        [ -n "$package" ] && break
        sleep 0.5
    done
    if [ -n "$package" ]; then
        pass "the theme downloads on a double-click"
    else
        fail "the theme downloads on a double-click"
    fi
    sleep 2
    dblclick "$ROW_X" "$ROW_Y"
    sleep 6
    xdotool key Return 2>/dev/null || true # a message box, if any
    sleep 1
    import -window root "$WORK/after.png"
    convert "$WORK/after.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage \
        "$(dirname "$SHOT")/velmora-win32-applied.png"
fi
kill "$APP" 2>/dev/null || true
"$WINESERVER" -w 2>/dev/null || true

# A value as Wine's `reg` stores it: exported (UTF-16, so that Chinese names
# survive, which `reg query` prints in the console's code page), unescaped.
reg_value() { # KEY NAME
    rm -f "$WORK/value.reg"
    "$WINE" reg export "$1" "$(winepath_of "$WORK/value.reg")" /y >/dev/null 2>&1 || return 0
    iconv -f UTF-16 -t UTF-8 "$WORK/value.reg" | tr -d '\r' |
        sed -n "s/^\"$2\"=\"\(.*\)\"\$/\1/p" | sed 's/\\\\/\\/g'
}
winepath_of() {
    printf 'Z:%s' "$1" | tr '/' '\\'
}
wallpaper=$(reg_value 'HKCU\Control Panel\Desktop' Wallpaper)
arrow=$(reg_value 'HKCU\Control Panel\Cursors' Arrow)
printf "   Wallpaper = %s\n" "$wallpaper"
printf "   Arrow     = %s\n" "$arrow"
case "$wallpaper" in
    *星空少女*) pass "the theme's wallpaper is in Wine's registry" ;;
    *) fail "the theme's wallpaper is in Wine's registry" ;;
esac
case "$arrow" in
    *星空少女*[Aa]rrow.[Cc][Uu][Rr]) pass "the theme's arrow cursor is in Wine's registry" ;;
    *) fail "the theme's arrow cursor is in Wine's registry" ;;
esac

if [ "$failures" -ne 0 ]; then
    echo "test-win32-gui: $failures check(s) failed" >&2
    exit 1
fi
echo "test-win32-gui: all checks passed"
