#!/bin/sh
# Installs the Debian packages Velmora needs. Non-interactive; only packages
# that are missing are fetched.
#
#   install-deps.sh          what building and running the program need
#   install-deps.sh --test   that and what the whole test suite needs (the
#                            sanitizers, the fuzzers, nginx, the Debian package
#                            checks, the Windows tool chain and Wine, the
#                            Windows installer's builder and code signing)
set -eu

# Building and running: the compiler, Qt, the libraries linked, and the
# headless display run.sh uses when there is no display.
PACKAGES="
build-essential cmake ninja-build pkg-config git ca-certificates
qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-image-formats-plugins
libqt6svg6 libgl-dev
libcurl4-openssl-dev libzip-dev libpcre2-dev nlohmann-json3-dev libssl-dev libsodium-dev
libglib2.0-dev libxcursor-dev libpng-dev gsettings-desktop-schemas
libcpp-httplib-dev libgcab-dev gcab
xvfb xauth xdotool x11-apps imagemagick fonts-noto-cjk
curl
"

WITH_TEST=0
if [ "${1:-}" = "--test" ]; then
    WITH_TEST=1
    PACKAGES="$PACKAGES
googletest libgtest-dev libgmock-dev libbenchmark-dev
jq unzip zip time
clang libclang-rt-14-dev
desktop-file-utils appstream lintian
nginx-light minisign
mingw-w64 g++-mingw-w64-x86-64-posix wine64 libz-mingw-w64-dev dpkg-dev autoconf automake libtool
wixl msitools osslsigncode
"
fi

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

# The Windows build compiles PCRE2, libzip and Qt from Debian's own source
# packages: it needs deb-src entries. They are made from the machine's own
# deb entries (the same hosts, suites and keys), so nothing here names a host.
SRC_LIST=/etc/apt/sources.list.d/velmora-src.sources
has_deb_src() {
    grep -rqs '^[[:space:]]*\(deb-src\|Types:.*deb-src\)' \
        /etc/apt/sources.list /etc/apt/sources.list.d/
}
src_entries() {
    # deb822 files: every stanza of type deb, repeated as deb-src.
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk 'BEGIN { RS = ""; FS = "\n" }
             {
                 deb = 0; enabled = 1; out = ""
                 for (i = 1; i <= NF; i++) {
                     line = $i
                     if (line ~ /^[[:space:]]*#/) continue
                     if (line ~ /^Types:/) { if (line ~ /[[:space:]]deb([[:space:]]|$)/) deb = 1; line = "Types: deb-src" }
                     if (line ~ /^Enabled:[[:space:]]*no/) enabled = 0
                     out = out line "\n"
                 }
                 if (deb && enabled) printf "%s\n", out
             }' "$f"
    done
    # One-line entries: "deb [options] URI suite components".
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\)[[:space:]]\+\([^[:space:]]\+\)[[:space:]]\+\(.*\)$/Types: deb-src\nURIs: \2\nSuites: \3\nComponents: \4\n/p' "$f" |
            grep -v '^$' | awk '/^Types:/ && NR > 1 { print "" } { print }'
        echo
    done
}
if [ "$WITH_TEST" = 1 ] && [ ! -f "$SRC_LIST" ] && ! has_deb_src; then
    entries=$(src_entries)
    if [ -n "$entries" ]; then
        echo "install-deps: adding deb-src entries for the machine's deb entries ($SRC_LIST)"
        printf '%s\n' "$entries" | $SUDO tee "$SRC_LIST" >/dev/null
        $SUDO apt-get update -q
    else
        echo "install-deps: no deb entry to take a deb-src entry from" >&2
    fi
fi

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    echo "install-deps: all packages present"
    exit 0
fi

export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing$missing"
$SUDO apt-get update -q

# Packages with a system service (nginx-light) would start it, and enable it
# for good: the tests start their own nginx, unprivileged, on a loopback port.
# A policy that refuses every service start is in place while they install,
# unless the machine has one of its own.
POLICY=/usr/sbin/policy-rc.d
OWN_POLICY=0
if [ ! -e "$POLICY" ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$POLICY" >/dev/null
    $SUDO chmod 755 "$POLICY"
    OWN_POLICY=1
fi
status=0
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing || status=$?
if [ "$OWN_POLICY" = 1 ]; then $SUDO rm -f "$POLICY"; fi
[ "$status" = 0 ] || exit "$status"

case " $missing " in
*" nginx-light "*)
    # Not started at the next boot either.
    if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
        $SUDO systemctl disable --now nginx.service >/dev/null 2>&1 || true
    fi
    $SUDO update-rc.d nginx disable >/dev/null 2>&1 || true
    ;;
esac
