#!/usr/bin/env bash
# Runs inside scripts/sandbox: "Cancel" on the licence page ends the installer with 0.
# Usage: licence-cancel.sh EXECUTABLE
set -u
source "$(dirname "$0")/lib.sh"

"$1" & pid=$!
w=$(wait_window PluginSetup) || { kill "$pid"; exit 1; }
sleep 1
click_at "$w" 202 550                     # the licence page's "Cancel" at (10, 510, 385, 80)
for _ in $(seq 100); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
kill -0 "$pid" 2> /dev/null && { echo "FAIL: still running"; kill "$pid"; exit 1; }
wait "$pid"; code=$?
[ "$code" -eq 0 ] || { echo "FAIL: exit code $code"; exit 1; }
echo "scenario finished"
