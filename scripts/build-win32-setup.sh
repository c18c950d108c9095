#!/bin/sh
# Builds Velmora's Windows installer and its portable ZIP from the Windows
# build (scripts/build-win32-gui.sh, which it runs first):
#
#     ./scripts/build-win32-setup.sh
#         -> build-win32/setup/velmora-<version>-x64.msi  (wixl, WiX 3 schema)
#            build-win32/setup/velmora-<version>-x64.zip  (the same files)
#
# Both hold velmora.exe, velmora-tool.exe, Update.dll and the icon library
# (cache/icons) as installed into Program Files\Velmora; the installer's
# description is packaging/windows/velmora.wxs.
#
# Environment:
#   VELMORA_VERSION             another version than the project's
#   VELMORA_SETUP_OUT           where the MSI and the ZIP go (build-win32/setup)
#   VELMORA_SIGN_PKCS12         a PKCS#12 code-signing certificate: the program
#                               files and the MSI are signed with it (Authenticode)
#   VELMORA_SIGN_PASSWORD_FILE  the file holding its password
#   VELMORA_SIGN_TIMESTAMP      an RFC 3161 time-stamp server's URL (optional)
#   VELMORA_SKIP_BUILD=1        package what the build tree holds
set -eu
cd "$(dirname "$0")/.."

BUILD=${VELMORA_WIN32_GUI_BUILD:-build-win32}
OUT=${VELMORA_SETUP_OUT:-$BUILD/setup}

if [ "${VELMORA_SKIP_BUILD:-}" != 1 ]; then
    ./scripts/build-win32-gui.sh
    cmake --build "$BUILD" -j "${VELMORA_JOBS:-$(nproc)}" --target velmora-tool
fi
for tool in wixl wixl-heat msiinfo msibuild python3 zip; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "build-win32-setup: missing $tool (scripts/install-deps.sh --test)" >&2
        exit 1
    fi
done
if [ -n "${VELMORA_SIGN_PKCS12:-}" ]; then
    if ! command -v osslsigncode >/dev/null 2>&1; then
        echo "build-win32-setup: missing osslsigncode (scripts/install-deps.sh --test)" >&2
        exit 1
    fi
    for file in "$VELMORA_SIGN_PKCS12" "${VELMORA_SIGN_PASSWORD_FILE:-}"; do
        if [ ! -r "$file" ]; then
            echo "build-win32-setup: cannot read \"$file\" (VELMORA_SIGN_PKCS12," \
                "VELMORA_SIGN_PASSWORD_FILE)" >&2
            exit 1
        fi
    done
fi

# The version the tree was built with, in the installer's three parts.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
case "$version" in
    *.*.*) msi_version=$version ;;
    *.*) msi_version=$version.0 ;;
    *) echo "build-win32-setup: no version in $BUILD/CMakeCache.txt" >&2; exit 1 ;;
esac
name="velmora-$version-x64"
for file in app/velmora.exe app/Update.dll tools/velmora-tool.exe app/win32/velmora.ico; do
    if [ ! -f "$BUILD/$file" ]; then
        echo "build-win32-setup: $BUILD/$file is missing (scripts/build-win32-gui.sh)" >&2
        exit 1
    fi
done

mkdir -p "$OUT"
OUT=$(realpath "$OUT")
WORK=$(mktemp -d "$OUT/.work.XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
STAGE="$WORK/Velmora"
mkdir -p "$STAGE/cache"
cp "$BUILD/app/velmora.exe" "$BUILD/app/Update.dll" "$BUILD/tools/velmora-tool.exe" "$STAGE/"
cp -R "$BUILD/app/cache/icons" "$STAGE/cache/"
cp "$BUILD/app/win32/velmora.ico" "$WORK/"

# Authenticode: the program files before they are packed, the MSI after.
sign() { # FILE
    set -- "$1" "$1.signed"
    # shellcheck disable=SC2046
    osslsigncode sign -pkcs12 "$VELMORA_SIGN_PKCS12" -readpass "$VELMORA_SIGN_PASSWORD_FILE" \
        -h sha256 -n Velmora -i https://velmora.org \
        $(if [ -n "${VELMORA_SIGN_TIMESTAMP:-}" ]; then echo -ts "$VELMORA_SIGN_TIMESTAMP"; fi) \
        -in "$1" -out "$2" >"$WORK/sign.log" 2>&1 || {
        cat "$WORK/sign.log" >&2
        echo "build-win32-setup: signing $(basename "$1") failed" >&2
        exit 1
    }
    mv "$2" "$1"
}
if [ -n "${VELMORA_SIGN_PKCS12:-}" ]; then
    for file in velmora.exe velmora-tool.exe Update.dll; do sign "$STAGE/$file"; done
fi

# The icon library's files, one component each. wixl drops names that are
# not ASCII: it is given the library under stand-in names
# (packaging/windows/msi_names.py), and the real ones go into the MSI after.
python3 packaging/windows/msi_names.py mirror "$STAGE/cache/icons" "$WORK/msi-icons" "$WORK/names.tsv"
(cd "$WORK" && find msi-icons -type f | LC_ALL=C sort) |
    wixl-heat -p msi-icons/ --directory-ref ICONSDIR --component-group IconLibrary \
        --var var.IconsDir --win64 >"$WORK/icons.wxs"
cp packaging/windows/velmora.wxs "$WORK/"
# wixl takes the files relative to the folder it runs in, not absolute.
(cd "$WORK" && wixl -a x64 -D Version="$msi_version" -D StageDir=Velmora -D IconsDir=msi-icons \
    -D IconFile=velmora.ico -D Win64=yes -o "$name.msi" velmora.wxs icons.wxs) 2>"$WORK/wixl.log" || {
    cat "$WORK/wixl.log" >&2
    echo "build-win32-setup: wixl failed" >&2
    exit 1
}
python3 packaging/windows/msi_names.py rename "$WORK/$name.msi" "$WORK/names.tsv"
if [ -n "${VELMORA_SIGN_PKCS12:-}" ]; then sign "$WORK/$name.msi"; fi
(cd "$WORK" && zip -q -r -X "$name.zip" Velmora)

# Under their names only when whole.
mv "$WORK/$name.msi" "$OUT/$name.msi"
mv "$WORK/$name.zip" "$OUT/$name.zip"
echo "build-win32-setup: $OUT/$name.msi"
echo "build-win32-setup: $OUT/$name.zip"
