#!/usr/bin/env bash
# The file system's handles with Windows' own answers: tests/windows/HandleProbe.cpp, cross-built
# with the 64-bit twin, run in the win64 prefix. It prints one line per check and fails when any
# check does.
#
# Usage: handles.sh PROBE_EXE      (in the Wine prefix $WINEPREFIX)
set -u
probe="$1"
[ -f "$probe" ] || { echo "FAIL: $probe is not built (scripts/build-windows 64)"; exit 1; }
output="$("$WINE" "$probe" 2> /dev/null)"
status=$?
output="$(echo "$output" | tr -d '\r')"
echo "$output" | sed 's/^/  /'
if [ $status -ne 0 ] || ! echo "$output" | grep -q '^ok: ' || echo "$output" | grep -q '^FAIL'; then
    echo "FAIL: the file system's handles under Wine (exit code $status)"
    exit 1
fi
echo "ok: the file system's handles under Wine"
