#!/usr/bin/env bash
# Two builds of one product from the same sources give the same installer, byte for byte, before
# it is signed, so that a vendor or a user can rebuild it and compare: pluginsetup-pack --exe
# builds the demo product twice, each time in a cache folder of its own made anew (--cache), and
# the two unsigned Setup.exe files, and the .sha256 lines it writes for them, must be the same.
# A time stamp, a build-time string or a build folder's path in the program makes them differ.
#
# Every step of both builds runs: configuration, compiles, the payload and the links. The first
# build lies beside the project and may take its compiles from ccache; the second lies in a
# folder of another path outside the project and compiles everything itself (ccache off), so
# that neither a cached object nor the build folder's path can make the two agree.
# Usage: reproducible-exe.sh [PRODUCT]   (the demo product unless another folder is given)
set -u
source "$(dirname "$0")/../../scripts/common.sh"
set +e
product="${1:-$PROJECT_DIR/demo/product}"
pack="$BUILD_DIR/tools/pluginsetup-pack"

[ -x "$pack" ] || { echo "SKIPPED: no pluginsetup-pack is built in $BUILD_DIR"; exit 77; }
command -v i686-w64-mingw32-g++-posix > /dev/null \
    || { echo "SKIPPED: no MinGW-w64 cross compiler (scripts/build-windows installs it)"; exit 77; }

launcher=()
command -v ccache > /dev/null && launcher=(CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache)

elsewhere="$(mktemp -d /tmp/pluginsetup-rebuild.XXXXXX)"
cache() { [ "$1" = 1 ] && echo "$PROJECT_DIR/build-reproducible-1" || echo "$elsewhere/build-2"; }

for n in 1 2; do
    rm -rf "$(cache $n)"
    mkdir -p "$(cache $n)"
    start=$SECONDS
    compiler=("${launcher[@]}")
    [ $n = 2 ] && compiler=(CCACHE_DISABLE=1)
    env "${compiler[@]}" "$pack" --exe "$(cache $n)/out" --cache "$(cache $n)" "$product" \
        > "$(cache $n)/pack.log" 2>&1 \
        || { tail -n 30 "$(cache $n)/pack.log"; echo "FAIL  build $n: pluginsetup-pack --exe failed (see $(cache $n)/pack.log)"; exit 1; }
    exe="$(ls "$(cache $n)/out"/*-Setup.exe 2> /dev/null)"
    [ -f "$exe" ] || { echo "FAIL  build $n left no installer in $(cache $n)/out"; exit 1; }
    echo "build $n took $(( SECONDS - start )) s: $(basename "$exe") $(sha256sum "$exe" | cut -d ' ' -f 1)"
done

first="$(ls "$(cache 1)/out"/*-Setup.exe)"
second="$(cache 2)/out/$(basename "$first")"
[ -f "$second" ] || { echo "FAIL  the second build's installer is not named $(basename "$first")"; exit 1; }

if ! cmp -s "$first" "$second"; then
    echo "FAIL  two builds of the same product and sources differ:"
    cmp -l "$first" "$second" | head -n 20 | while read -r offset a b; do
        printf '      at byte 0x%x: %s / %s\n' $(( offset - 1 )) "$a" "$b"
    done
    echo "      ($(cmp -l "$first" "$second" | wc -l) bytes in all; the builds are kept in $(cache 1) and $(cache 2))"
    exit 1
fi

if ! cmp -s "$first.sha256" "$second.sha256"; then
    echo "FAIL  the .sha256 lines differ"
    exit 1
fi

echo "ok    the two builds are the same bytes ($(stat -c %s "$first") bytes, SHA-256 $(cut -d ' ' -f 1 "$first.sha256"))"
rm -rf "$(cache 1)" "$elsewhere"
exit 0
