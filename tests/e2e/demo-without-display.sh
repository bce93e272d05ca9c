#!/usr/bin/env bash
# scripts/demo on a machine without a screen: it says so at once, walks the installer through its
# pages inside the sandbox, saves a screenshot of each, lists what the installer wrote, and ends
# with 0 by itself.
# Usage: demo-without-display.sh BUILD_DIR
set -u
build="$1"
fail() { echo "FAIL: $*"; exit 1; }

status=0
out="$(env -u DISPLAY PLUGINSETUP_BUILD_DIR="$build" timeout 240 bash "$(dirname "$0")/../../scripts/demo" 2>&1)" || status=$?
echo "$out"
[ $status -eq 77 ] && exit 77
[ $status -eq 0 ] || fail "scripts/demo exited with $status"

[ "$(echo "$out" | head -n 1 | cut -c1-11)" = "No display:" ] || fail "the first line does not say that there is no display"
for page in 1-licence 2-tiles 3-summary 4-installation 5-finished; do
    shot="$build/demo-screenshots/$page.png"
    [ -s "$shot" ] || fail "no screenshot $shot"
    echo "$out" | grep -qxF "  $shot" || fail "$shot is not printed"
done
echo "$out" | grep -qxF "  /usr/VSTPlugins/Wendral/Oskel.dll" || fail "the files the installer wrote are not listed"
echo "scenario finished"
