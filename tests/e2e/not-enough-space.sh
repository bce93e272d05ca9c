#!/usr/bin/env bash
# Runs inside scripts/sandbox: the VST2 32-bit destination is a 4 MB file system, below the
# 10 MiB every drive keeps in reserve. "Install Now!" refuses with "Not Enough Space!", nothing
# is written, and the wizard stays usable: Cancel then ends with 0.
# Usage: not-enough-space.sh EXECUTABLE
set -u
source "$(dirname "$0")/lib.sh"
fail() { echo "FAIL: $*"; kill "$pid" 2> /dev/null; exit 1; }

small=/usr/VSTPlugins
mkdir -p "$small"
mount -t tmpfs -o size=4m small "$small" || { echo "cannot mount a tmpfs"; exit 77; }

start_and_agree "$1" || fail "no main window"
click_until_window "$w" $WIZARD_MAIN_BUTTON_X $WIZARD_MAIN_BUTTON_Y "Not Enough Space!"   # Install Now!
wait_window "Not Enough Space!" > /dev/null || fail "no refusal"
sleep 0.5
screenshot not-enough-space
answer_box "Not Enough Space!" || fail "refusal not answered"
sleep 0.5
click_at "$w" 202 550                                              # Cancel
for _ in $(seq 100); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
kill -0 "$pid" 2> /dev/null && fail "still running after Cancel"
wait "$pid"; code=$?
[ "$code" -eq 0 ] || fail "exit code $code"
[ -z "$(ls -A "$small")" ] || fail "something was written: $(ls -A "$small")"
[ -e /opt/Wendral/Oskel ] && fail "the library was written"
echo "scenario finished"
