#!/bin/sh
# The Windows installer as a person meets it, under Wine and Xvfb in a fresh
# Wine prefix that is removed afterwards:
#   - two builds, the project's version and one above it, each an MSI and a
#     portable ZIP (scripts/build-win32-setup.sh), signed with a throw-away
#     CA's code-signing certificate; every signed file verifies against that
#     CA, and a file changed after signing does not;
#   - a silent install: the files in Program Files\Velmora, the Start-menu
#     shortcut, one entry among the installed programs (version, publisher,
#     help link, icon); velmora.exe started from there against the demo
#     catalogue shows its window and writes nothing below Program Files (its
#     cache goes to %LOCALAPPDATA%\Velmora);
#   - the higher version over it: one entry, the new files, the user's files
#     kept; the lower one again: refused with its message;
#   - a silent removal: nothing left in Program Files, the Start menu or the
#     uninstall key, the user's files still there;
#   - the portable ZIP run from a writable folder keeps its cache there.
set -eu
SELF=$(realpath "$0")
cd "$(dirname "$0")/.."

BUILD=${VELMORA_WIN32_GUI_BUILD:-build-win32}
LINUX_BUILD=${VELMORA_LINUX_BUILD:-build}
. scripts/wine-common.sh
. scripts/wait-common.sh

if [ -z "${VELMORA_UNDER_XVFB:-}" ]; then
    for tool in "$WINE" "$WINESERVER" xvfb-run xdotool openssl osslsigncode unzip; do
        if [ -z "$tool" ] || ! command -v "$tool" >/dev/null 2>&1; then
            echo "test-win32-setup: missing ${tool:-wine} (see scripts/install-deps.sh)" >&2
            exit 1
        fi
    done
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/velmora-win32-setup.XXXXXX")
    trap 'rm -rf "$WORK"' EXIT INT TERM

    # A throw-away CA and a code-signing certificate it issued.
    KEYS="$WORK/keys"
    mkdir -p "$KEYS"
    openssl rand -hex 16 >"$KEYS/password"
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$KEYS/ca.key" -out "$KEYS/ca.pem" -days 2 \
        -subj "/CN=Velmora Test CA" -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
    openssl req -newkey rsa:2048 -nodes -keyout "$KEYS/sign.key" -out "$KEYS/sign.csr" \
        -subj "/CN=Velmora Test Signing" 2>/dev/null
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' \
        >"$KEYS/ext"
    openssl x509 -req -in "$KEYS/sign.csr" -CA "$KEYS/ca.pem" -CAkey "$KEYS/ca.key" \
        -CAcreateserial -days 2 -extfile "$KEYS/ext" -out "$KEYS/sign.pem" 2>/dev/null
    openssl pkcs12 -export -inkey "$KEYS/sign.key" -in "$KEYS/sign.pem" -certfile "$KEYS/ca.pem" \
        -passout "file:$KEYS/password" -out "$KEYS/sign.p12"
    export VELMORA_SIGN_PKCS12="$KEYS/sign.p12" VELMORA_SIGN_PASSWORD_FILE="$KEYS/password"

    # The higher version first, so that the build tree ends at the project's.
    base=$(sed -n 's/^set(VELMORA_VERSION "\([0-9.]*\)" CACHE.*/\1/p' CMakeLists.txt)
    case "$base" in
        *.*.*) higher="${base%.*}.$((${base##*.} + 1))" ;;
        *) higher="$base.1" ;;
    esac
    echo "== the installer, version $higher, then $base"
    VELMORA_VERSION=$higher VELMORA_SETUP_OUT="$WORK/out" ./scripts/build-win32-setup.sh
    VELMORA_SKIP_DEPS=1 VELMORA_SETUP_OUT="$WORK/out" ./scripts/build-win32-setup.sh
    if [ ! -f "$LINUX_BUILD/build.ninja" ]; then
        cmake -S . -B "$LINUX_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$LINUX_BUILD" -j "$(nproc)" --target velmora-tool velmora-demo >/dev/null

    # Every signed file verifies against the CA; one changed after signing fails.
    mkdir -p "$WORK/signed"
    unzip -q "$WORK/out/velmora-$base-x64.zip" -d "$WORK/signed"
    status=0
    for file in "$WORK/signed/Velmora/velmora.exe" "$WORK/signed/Velmora/velmora-tool.exe" \
        "$WORK/signed/Velmora/Update.dll" "$WORK/out/velmora-$base-x64.msi"; do
        if osslsigncode verify -CAfile "$KEYS/ca.pem" -in "$file" >"$WORK/verify.log" 2>&1; then
            echo "ok: $(basename "$file") is signed and verifies"
        else
            cat "$WORK/verify.log" >&2
            echo "FAIL: $(basename "$file") is signed and verifies" >&2
            status=1
        fi
    done
    changed="$WORK/signed/changed.exe"
    cp "$WORK/signed/Velmora/velmora.exe" "$changed"
    size=$(stat -c %s "$changed")
    printf '\001' | dd of="$changed" bs=1 seek=$((size / 2)) conv=notrunc 2>/dev/null
    if osslsigncode verify -CAfile "$KEYS/ca.pem" -in "$changed" >/dev/null 2>&1; then
        echo "FAIL: a program file changed after signing fails the check" >&2
        status=1
    else
        echo "ok: a program file changed after signing fails the check"
    fi
    [ "$status" -eq 0 ] || exit 1

    trap - EXIT INT TERM
    exec env VELMORA_UNDER_XVFB=1 VELMORA_SETUP_WORK="$WORK" VELMORA_BASE_VERSION="$base" \
        VELMORA_HIGHER_VERSION="$higher" xvfb-run -a -s "-screen 0 1024x768x24" "$SELF" "$@"
fi

WORK=$VELMORA_SETUP_WORK
base=$VELMORA_BASE_VERSION
higher=$VELMORA_HIGHER_VERSION
TOOL=$(realpath "$LINUX_BUILD/tools/velmora-tool")
DEMO_GEN=$(realpath "$LINUX_BUILD/tools/velmora-demo")
wine_env "$WORK/wine"
export QT_QPA_PLATFORM=windows
PIDS=""
cleanup() {
    for pid in $PIDS; do kill "$pid" 2>/dev/null || true; done
    "$WINESERVER" -k >/dev/null 2>&1 || true
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

echo "== Wine prefix $WINEPREFIX"
wine_boot test-win32-setup

winepath_of() {
    printf 'Z:%s' "$1" | tr '/' '\\'
}
msiexec() { # ARGS...: msiexec's exit status; its log in $WORK/msi.log
    status=0
    timeout 300 "$WINE" msiexec "$@" /l*v "$(winepath_of "$WORK/msi.log")" >/dev/null 2>&1 ||
        status=$?
    return "$status"
}
# The entries among the installed programs named Velmora, one line each:
# DisplayVersion|Publisher|HelpLink.
arp_entries() {
    rm -f "$WORK/uninstall.reg"
    "$WINE" reg export 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' \
        "$(winepath_of "$WORK/uninstall.reg")" /y >/dev/null 2>&1 || return 0
    iconv -f UTF-16 -t UTF-8 "$WORK/uninstall.reg" | tr -d '\r' | awk -F'"="' '
        function flush() { if (name == "Velmora") print v "|" p "|" h; name = v = p = h = "" }
        /^\[/ { flush() }
        { sub(/"$/, "", $2) }
        $1 == "\"DisplayName" { name = $2 }
        $1 == "\"DisplayVersion" { v = $2 }
        $1 == "\"Publisher" { p = $2 }
        $1 == "\"HelpLink" { h = $2 }
        END { flush() }'
}
# The icon the installed programs show for Velmora: the installer's copy of
# it, as a Linux path.
product_icon() {
    rm -f "$WORK/products.reg"
    "$WINE" reg export 'HKLM\Software\Classes\Installer\Products' \
        "$(winepath_of "$WORK/products.reg")" /y >/dev/null 2>&1 || return 0
    _icon=$(iconv -f UTF-16 -t UTF-8 "$WORK/products.reg" | tr -d '\r' | awk -F'"="' '
        /^\[/ { if (name == "Velmora") print icon; name = icon = "" }
        { sub(/"$/, "", $2) }
        $1 == "\"ProductName" { name = $2 }
        $1 == "\"ProductIcon" { icon = $2 }
        END { if (name == "Velmora") print icon }' | sed 's/\\\\/\\/g' | head -n 1)
    [ -z "$_icon" ] || "$WINE" winepath -u "$_icon" 2>/dev/null | tr -d '\r'
}
# The Start-menu shortcuts named Velmora (the machine's or, as Wine's msiexec
# puts them, the user's).
shortcuts() {
    find "$C/ProgramData/Microsoft/Windows/Start Menu" "$C/users" -path '*Start Menu*' \
        -name Velmora.lnk 2>/dev/null
}
check() { # DESCRIPTION COMMAND...
    _what=$1
    shift
    if "$@"; then pass "$_what"; else fail "$_what"; fi
}
installed_version() {
    "$WINE" 'C:\Program Files\Velmora\velmora-tool.exe' --version 2>/dev/null | tr -d '\r'
}

C="$WINEPREFIX/drive_c"
PF="$C/Program Files/Velmora"
LOCAL=$("$WINE" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
LOCAL=$("$WINE" winepath -u "$LOCAL" 2>/dev/null | tr -d '\r')
LOCAL=${LOCAL%/}
BASE_MSI=$(winepath_of "$WORK/out/velmora-$base-x64.msi")
HIGHER_MSI=$(winepath_of "$WORK/out/velmora-$higher-x64.msi")

# The demo catalogue, served by the Linux velmora-tool.
PORT=$(free_port)
SERVER="http://127.0.0.1:$PORT"
QT_QPA_PLATFORM=offscreen "$DEMO_GEN" "$WORK/demo" --base "$SERVER" >/dev/null
"$TOOL" serve "$WORK/demo" --port "$PORT" >/dev/null 2>&1 &
PIDS="$PIDS $!"
wait_url "$SERVER/softdata/win7/config.txt" 10 || fail "the demo server answers"

# start_program EXE: velmora.exe shows its window and fetches the catalogue's
# previews into CACHE (the folder given second); then it is ended.
start_program() { # EXE CACHE
    "$WINE" "$1" --server "$SERVER" &
    _app=$!
    PIDS="$PIDS $_app"
    _ok=1
    if wait_window "$_app" Velmora 60 >/dev/null; then
        for _ in $(seq 1 60); do
            [ -z "$(find "$2" -name '*.jpg' 2>/dev/null | head -n 1)" ] || break
            sleep 0.5
        done
        [ -n "$(find "$2" -name '*.jpg' 2>/dev/null | head -n 1)" ] || _ok=0
    else
        _ok=0
    fi
    kill "$_app" 2>/dev/null || true
    "$WINESERVER" -w 2>/dev/null || true
    [ "$_ok" = 1 ]
}

# --- a silent install.
echo "== msiexec /i velmora-$base-x64.msi /qn"
check "the installer runs silently" msiexec /i "$BASE_MSI" /qn
for file in velmora.exe velmora-tool.exe Update.dll; do
    check "$file is in Program Files\\Velmora" test -s "$PF/$file"
done
check "the icon library is in Program Files\\Velmora\\cache\\icons" \
    test -n "$(find "$PF/cache/icons" -name '*.ico' 2>/dev/null | head -n 1)"
lnk=$(shortcuts | head -n 1)
check "the Start-menu shortcut is there and points at velmora.exe" \
    grep -qa 'velmora\.exe' "${lnk:-/nonexistent}"
check "velmora-tool.exe is version $base" test "$(installed_version)" = "velmora-tool $base"
entries=$(arp_entries)
echo "   installed programs: $entries"
check "one entry among the installed programs" test "$(printf '%s\n' "$entries" | grep -c .)" -eq 1
case "$entries" in
    "$base"*"|The Velmora developers|https://velmora.org/help") pass "the entry has the version, publisher and help link" ;;
    *) fail "the entry has the version, publisher and help link ($entries)" ;;
esac
icon=$(product_icon)
check "the entry has the program's icon ($icon)" test -s "${icon:-/nonexistent}"

# --- the installed program: its window, and nothing written below Program Files.
(cd "$PF" && find . -printf '%p %s %T@\n' | sort) >"$WORK/before.txt"
check "velmora.exe from Program Files shows its window and caches into %LOCALAPPDATA%\\Velmora" \
    start_program 'C:\Program Files\Velmora\velmora.exe' "$LOCAL/Velmora/cache"
(cd "$PF" && find . -printf '%p %s %T@\n' | sort) >"$WORK/after.txt"
check "nothing was written below Program Files" cmp -s "$WORK/before.txt" "$WORK/after.txt"

# The user's own files: a download, a favourite picture, and what was
# installed on the system through the program.
USER_FILES="$LOCAL/Velmora/cache/theme/mine.zip $LOCAL/Velmora/favorites/mine.jpg
$C/windows/Resources/Themes/mine.theme $C/windows/Cursors/mine.cur $C/windows/system32/mine.scr"
for file in $USER_FILES; do
    mkdir -p "$(dirname "$file")"
    echo "the user's" >"$file"
done
user_files_kept() {
    for file in $USER_FILES; do [ -f "$file" ] || return 1; done
    [ -n "$(find "$LOCAL/Velmora/cache" -name '*.jpg' | head -n 1)" ]
}

# --- the higher version over it, then the lower one again.
echo "== msiexec /i velmora-$higher-x64.msi /qn"
check "the higher version installs over it" msiexec /i "$HIGHER_MSI" /qn
entries=$(arp_entries)
echo "   installed programs: $entries"
check "one entry among the installed programs, of version $higher" \
    test "$(printf '%s\n' "$entries" | cut -d'|' -f1)" = "$(echo "$higher" | sed 's/^\([0-9]*\.[0-9]*\)$/\1.0/')"
check "velmora-tool.exe is version $higher" test "$(installed_version)" = "velmora-tool $higher"
check "the user's files are kept by the upgrade" user_files_kept

echo "== msiexec /i velmora-$base-x64.msi /qn (lower)"
if msiexec /i "$BASE_MSI" /qn; then
    fail "the lower version is refused"
else
    pass "the lower version is refused (exit status $status)"
fi
# Windows shows the launch condition's text; Wine's msiexec logs only that
# the newer version was found.
check "the refusal is the newer version's launch condition, with its message" \
    sh -c "grep -aq 'WIX_DOWNGRADE_DETECTED = {' '$WORK/msi.log' &&
           msiinfo export '$WORK/out/velmora-$base-x64.msi' LaunchCondition |
           grep -q 'A newer version of Velmora is already installed'"
check "velmora-tool.exe is still version $higher" test "$(installed_version)" = "velmora-tool $higher"
check "still one entry among the installed programs" test "$(arp_entries | grep -c .)" -eq 1

# --- a silent removal.
echo "== msiexec /x velmora-$higher-x64.msi /qn"
check "the removal runs silently" msiexec /x "$HIGHER_MSI" /qn
check "nothing is left in Program Files" test ! -e "$PF"
check "the Start-menu shortcut is gone" test -z "$(shortcuts)"
check "no entry among the installed programs" test -z "$(arp_entries)"
check "no icon of it left" test -z "$(product_icon)"
check "the installer's own registry key is gone" \
    sh -c "! '$WINE' reg query 'HKLM\\Software\\Velmora' >/dev/null 2>&1"
check "the user's files are kept by the removal" user_files_kept

# --- the portable ZIP from a folder the user may write.
mkdir -p "$WORK/portable"
unzip -q "$WORK/out/velmora-$base-x64.zip" -d "$WORK/portable"
check "the portable copy shows its window and caches into its own folder" \
    start_program "$WORK/portable/Velmora/velmora.exe" "$WORK/portable/Velmora/cache"

if [ "$failures" -ne 0 ]; then
    echo "test-win32-setup: $failures check(s) failed" >&2
    exit 1
fi
echo "test-win32-setup: all checks passed"
