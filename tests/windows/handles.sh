#!/usr/bin/env bash
# The file system's handles with Windows' own answers: tests/windows/HandleProbe.cpp, cross-built
# with the 64-bit twin, run in the win64 prefix, one group of checks at a time: "plain" (entries
# held while they are emptied and renamed) or "links" (planted links never followed). It prints
# one line per check and fails when any check does; the links group exits 77, skipped, when the
# system makes no link (Wine 8 reports success and makes none).
#
# Usage: handles.sh PROBE_EXE plain|links      (in the Wine prefix $WINEPREFIX)
set -u
probe="$1"
group="$2"
[ -f "$probe" ] || { echo "FAIL: $probe is not built (scripts/build-windows 64)"; exit 1; }
output="$("$WINE" "$probe" "$group" 2> /dev/null)"
status=$?
output="$(echo "$output" | tr -d '\r')"
echo "$output" | sed 's/^/  /'
if [ $status -eq 77 ] && ! echo "$output" | grep -q '^FAIL'; then
    echo "SKIPPED: the file system's handles with links ($group): $(echo "$output" | grep -m1 '^SKIPPED' | sed 's/^SKIPPED: //')"
    exit 77
fi
if [ $status -ne 0 ] || ! echo "$output" | grep -q '^ok: ' || echo "$output" | grep -q '^FAIL'; then
    echo "FAIL: the file system's handles under Wine, $group (exit code $status)"
    exit 1
fi
echo "ok: the file system's handles under Wine, $group"
