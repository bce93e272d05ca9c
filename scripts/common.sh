# Shared by the scripts: installs what the build needs (Debian 12, as root) and builds.
set -euo pipefail

PROJECT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${PLUGINSETUP_BUILD_DIR:-$PROJECT_DIR/build}"
JOBS="${JOBS:-$(nproc)}"

BUILD_PACKAGES=(
    build-essential cmake pkg-config ccache
    juce-modules-source libzip-dev libgtest-dev
    libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libxext-dev libxcomposite-dev libpng-dev libjpeg-dev zlib1g-dev
    xvfb xdotool x11-utils
    zip p7zip-full libarchive-tools python3
)
# (zip, 7z, bsdtar and Python make the product archives of other tools that the tests' installers
# are built from, when the build is configured.)

# The Windows cross build (scripts/build-windows).
WINDOWS_PACKAGES=(
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
    binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
    libz-mingw-w64-dev dpkg-dev
    python3 osslsigncode openssl
)
# Running the Windows installer (scripts/test-windows-e2e); tesseract reads the window texts. The
# 32-bit product needs Wine's 32-bit part too (wine32 of the i386 architecture): see wine_packages.
WINE_PACKAGES=(
    wine wine64 tesseract-ocr tesseract-ocr-eng imagemagick python3
    xvfb xdotool x11-utils osslsigncode openssl
)

# Whether this machine runs 32-bit x86 programs, which Wine needs for a 32-bit Windows program:
# some kernels and hypervisors leave that out ("Exec format error").
runs_32bit_x86() {
    local dir code=0
    dir="$(mktemp -d)"
    printf '.globl _start\n_start:\n mov $1, %%eax\n mov $7, %%ebx\n int $0x80\n' > "$dir/probe.s"
    { as --32 "$dir/probe.s" -o "$dir/probe.o" && ld -m elf_i386 "$dir/probe.o" -o "$dir/probe"; } > /dev/null 2>&1 \
        && { "$dir/probe" > /dev/null 2>&1 || code=$?; }
    rm -rf "$dir"
    [ $code -eq 7 ]
}

# The Wine packages for this machine, and WINE, the command that starts a Windows program: Debian's
# "wine" takes the 32-bit loader whenever wine32 is installed, which fails where no 32-bit program
# runs; the 64-bit loader then starts the 64-bit twin.
wine_setup() {
    if runs_32bit_x86; then
        WINE_PACKAGES+=(wine32:i386)
        WINE=wine
        RUNS_32BIT=1
    else
        WINE=/usr/lib/wine/wine64
        export WINELOADER=/usr/lib/wine/wine64
        RUNS_32BIT=0
    fi
    export WINE
}

# Prints those of the named Debian packages that are not installed, one a line.
missing_packages() {
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
    done
}

# Installs the named Debian packages that are missing; quiet when everything is there.
ensure_packages() {
    local missing=()
    mapfile -t missing < <(missing_packages "$@")
    [ ${#missing[@]} -eq 0 ] && return 0

    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages: ${missing[*]} (run as root, or install them with apt-get)" >&2
        exit 1
    fi

    echo "Installing ${missing[*]} ..."
    export DEBIAN_FRONTEND=noninteractive
    # Packages of the i386 architecture (wine32:i386) need it added first.
    if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    # Another script may be installing at the same moment: wait for its lock instead of failing.
    apt-get -o DPkg::Lock::Timeout=600 update -qq
    apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
}

# Prints the machine's own Debian package sources as deb-src lines, from the apt configuration
# below $1 (default /etc/apt): deb822 stanzas in sources.list.d/*.sources and one-line entries
# in sources.list and sources.list.d/*.list. Only suites of this release ($2, default the
# VERSION_CODENAME of /etc/os-release) are kept, so that third-party repositories without
# sources are left out. Prints nothing when there is none.
deb_src_lines() {
    local etc="${1:-/etc/apt}" release="${2:-}"
    [ -n "$release" ] || release="$( (. /etc/os-release && echo "${VERSION_CODENAME:-}") 2>/dev/null || true)"
    local f
    {
        for f in "$etc"/sources.list.d/*.sources; do
            [ -f "$f" ] || continue
            awk '
                function flush(  n, m, i, j, u, s) {
                    if (types ~ /(^| )deb( |$)/ && tolower(enabled) != "no") {
                        n = split(uris, u, " "); m = split(suites, s, " ")
                        for (i = 1; i <= n; i++)
                            for (j = 1; j <= m; j++)
                                print "deb-src " (signed != "" ? "[signed-by=" signed "] " : "") u[i] " " s[j] " " components
                    }
                    types = uris = suites = components = signed = enabled = ""
                }
                /^[ \t]*#/ { next }
                /^[ \t]*$/ { flush(); next }
                /^[ \t]/ { next }
                {
                    key = tolower($1); sub(/:$/, "", key); $1 = ""; value = substr($0, 2)
                    if (key == "types") types = value
                    else if (key == "uris") uris = value
                    else if (key == "suites") suites = value
                    else if (key == "components") components = value
                    else if (key == "enabled") enabled = value
                    else if (key == "signed-by" && value ~ /^\//) signed = value
                }
                END { flush() }' "$f"
        done
        for f in "$etc/sources.list" "$etc"/sources.list.d/*.list; do
            [ -f "$f" ] || continue
            sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' "$f"
        done
    } | awk -v release="$release" '{
            # The suite follows the URI, after any [options].
            i = 2; if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
            suite = $(i + 1)
            if (release == "" || suite == release || index(suite, release "-") == 1) print
        }'
}

# Selects the Wine prefix $1 of architecture $2 (win64 or win32), making it first when it is not
# there or when $3 is 1 (about 0.7 GB and 20 s); needs WINE (wine_setup). Its wineboot log goes
# beside it.
use_wine_prefix() {
    local prefix="$1" arch="$2" again="${3:-0}"
    export WINEARCH="$arch"
    export WINEPREFIX="$prefix"
    # Only the file channel's warnings: a scenario may read requests off them.
    export WINEDEBUG=-all,warn+file
    # No Mono or Gecko download prompts while the prefix is made.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    if [ "$again" = 1 ] || [ ! -f "$WINEPREFIX/.pluginsetup-ready" ]; then
        local start=$SECONDS log
        log="$(dirname "$prefix")/wineboot-$arch.log"
        echo "Making the Wine prefix $WINEPREFIX ..."
        rm -rf "$WINEPREFIX"
        mkdir -p "$(dirname "$prefix")"
        "$WINE" wineboot --init > "$log" 2>&1 || { tail -n 20 "$log"; exit 1; }
        # JUCE 7.0.5 dereferences a null DXGI pointer at start-up when Wine offers Direct3D
        # without a device; "no3d" makes it take its GDI path.
        "$WINE" reg add 'HKCU\Software\Wine\Direct3D' /v renderer /t REG_SZ /d no3d /f > /dev/null 2>&1
        # Every program in a virtual desktop: only there does keyboard input reach message boxes.
        "$WINE" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f > /dev/null 2>&1
        "$WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 1280x1024 /f > /dev/null 2>&1
        wineserver -w
        grep -q '"renderer"="no3d"' "$WINEPREFIX/user.reg" || { echo "Could not configure the Wine prefix" >&2; exit 1; }
        touch "$WINEPREFIX/.pluginsetup-ready"
        echo "  the $arch prefix took $(( SECONDS - start )) s"
    fi
    wineserver -k 2> /dev/null || true
}

# Makes a throw-away code-signing certificate for the Windows tests in $1: cert.pfx, its
# certificate cert.pem, and its password in the private file password (mode 600).
make_test_certificate() {
    local dir="$1"
    mkdir -p "$dir"
    (
        cd "$dir" && umask 077
        head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' > password
        openssl req -x509 -newkey rsa:2048 -keyout key.pem -out cert.pem -days 2 -nodes \
            -subj "/CN=PluginSetup Test Vendor" -addext "extendedKeyUsage=codeSigning" 2> /dev/null &&
        openssl pkcs12 -export -out cert.pfx -inkey key.pem -in cert.pem -passout file:password &&
        rm -f key.pem
    ) || { echo "Could not make a test certificate with openssl in $dir" >&2; exit 1; }
}

# ccache finds what another checkout of the project compiled (a fresh clone in CI): paths below
# the project are hashed relative to it.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PROJECT_DIR}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

# Configures (once) and builds the given targets in $BUILD_DIR.
build_targets() {
    local launcher=()
    command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

    if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
        cmake -S "$PROJECT_DIR" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" ${CMAKE_EXTRA_ARGS:-} > "$BUILD_DIR.configure.log" 2>&1 \
            || { cat "$BUILD_DIR.configure.log"; exit 1; }
    fi

    cmake --build "$BUILD_DIR" --parallel "$JOBS" --target "$@" > "$BUILD_DIR.build.log" 2>&1 \
        || { tail -n 80 "$BUILD_DIR.build.log"; echo "Build failed: see $BUILD_DIR.build.log" >&2; exit 1; }
}

# Runs "$@" with an X display, starting Xvfb when there is none.
with_display() {
    if [ -n "${DISPLAY:-}" ] && xdpyinfo > /dev/null 2>&1; then
        "$@"
        return
    fi

    # A display of its own: one whose number another server holds would show these windows
    # among someone else's (and a screenshot would read theirs).
    local display="" xvfb="" number attempt
    for attempt in $(seq 20); do
        number=$(( 90 + RANDOM % 400 ))
        [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ] && continue
        Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
        xvfb=$!
        for _ in $(seq 50); do
            kill -0 "$xvfb" 2> /dev/null || break
            DISPLAY=":$number" xdpyinfo > /dev/null 2>&1 && break
            sleep 0.1
        done
        if kill -0 "$xvfb" 2> /dev/null; then
            display=":$number"
            break
        fi
        wait "$xvfb" 2> /dev/null || true
    done
    [ -n "$display" ] || { echo "Could not start an X server of its own" >&2; return 1; }

    local status=0
    DISPLAY="$display" "$@" || status=$?
    kill "$xvfb" 2> /dev/null || true
    wait "$xvfb" 2> /dev/null || true
    return $status
}
