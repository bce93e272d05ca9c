#!/usr/bin/env bash
# Runs inside scripts/sandbox: a Ctrl+Alt click on the header opens "Setup Log"; "Cancel" on the
# licence page then ends the installer with 0.
# Usage: licence-cancel.sh EXECUTABLE
set -u
source "$(dirname "$0")/lib.sh"

"$1" & pid=$!
w=$(wait_window PluginSetup) || { kill "$pid"; exit 1; }
sleep 1
xdotool mousemove --window "$w" 60 40
sleep 0.3
xdotool keydown ctrl alt click 1 keyup alt ctrl
wait_window "Setup Log" > /dev/null || { echo "FAIL: no Setup Log window"; kill "$pid"; exit 1; }
sleep 0.5
screenshot setup-log
click_at "$w" 202 550                     # the licence page's "Cancel" at (10, 510, 385, 80)
for _ in $(seq 100); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
kill -0 "$pid" 2> /dev/null && { echo "FAIL: still running"; kill "$pid"; exit 1; }
wait "$pid"; code=$?
[ "$code" -eq 0 ] || { echo "FAIL: exit code $code"; exit 1; }
echo "scenario finished"
