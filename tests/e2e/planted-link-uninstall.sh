#!/usr/bin/env bash
# Runs inside scripts/sandbox: before any installation, someone makes the library's default
# folder a link to a folder of their own files. "I Agree", "Uninstall", "Uninstall Now!" takes
# the link alone: every file behind it stays.
# Usage: planted-link-uninstall.sh EXECUTABLE
set -u
source "$(dirname "$0")/lib.sh"
exe="$1"
theirs=/home/someone-else/work
library=/opt/Wendral/Oskel/Library.Oskel

fail() { echo "FAIL: $*"; kill "$pid" 2> /dev/null; exit 1; }

mkdir -p "$theirs/notes" /opt/Wendral/Oskel || { echo "FAIL: cannot plant"; exit 1; }
echo "a thesis" > "$theirs/thesis.txt"
echo "a take" > "$theirs/take1.oskel"
echo "to do" > "$theirs/notes/todo.txt"
echo "take1.oskel" > "$theirs/mix.oskel_relocated"
before=$(cd "$theirs" && find . -type f -exec md5sum {} + | sort)
ln -s "$theirs" "$library" || { echo "FAIL: cannot plant the link"; exit 1; }

start_and_agree "$exe" || fail "no main window"
uninstall_through "Uninstallation has finished!" || fail "no uninstall confirmation or end box"
wait "$pid"; code=$?
[ "$code" -eq 0 ] || fail "exited with $code"

[ -e "$library" ] || [ -L "$library" ] && fail "the link is still there"
after=$(cd "$theirs" && find . -type f -exec md5sum {} + | sort)
[ "$before" = "$after" ] || fail "files behind the link changed: $after"
echo "scenario finished"
