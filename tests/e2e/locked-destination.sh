#!/usr/bin/env bash
# Runs inside scripts/sandbox: the VST2 32-bit folder is read-only (a read-only bind mount, which
# stops root too). Installing asks "Retry / Ignore / Cancel Installation"; Cancel Installation
# ends with "Installation canceled!" and exit code 0, after the targets before it were written.
# Usage: locked-destination.sh EXECUTABLE
set -u
source "$(dirname "$0")/lib.sh"
fail() { echo "FAIL: $*"; kill "$pid" 2> /dev/null; exit 1; }

locked=/usr/VSTPlugins/Wendral
mkdir -p "$locked"
mount --bind "$locked" "$locked" && mount -o remount,ro,bind "$locked" || { echo "cannot make $locked read-only"; exit 77; }

start_and_agree "$1" || fail "no main window"
click_until_window "$w" $WIZARD_MAIN_BUTTON_X $WIZARD_MAIN_BUTTON_Y "Please confirm the installation settings:" # Install Now!
answer_box "Please confirm the installation settings:" || fail "no summary"
wait_window "An error has occurred" > /dev/null || fail "no retry prompt"
sleep 0.5
screenshot retry-prompt
answer_box "An error has occurred" Escape || fail "retry prompt not answered"   # Cancel Installation
answer_box "Installation canceled!" || fail "no cancel box"
wait "$pid"; code=$?
[ "$code" -eq 0 ] || fail "exit code $code"

[ -f /opt/Wendral/Oskel/Library.Oskel/SmallRoom.oskel ] || fail "the library, ahead of the locked target, was not installed"
[ -e "$locked/Oskel.dll" ] && fail "wrote into the read-only folder"
[ -e /VSTPlugins/Wendral/Oskel.dll ] && fail "a target after the cancelled one was written"
grep -q 'name="InstallLocation_Oskel_ContentLibrary"' /opt/Wendral/PluginSetup/PluginSetup.settings || fail "finished target not remembered"
grep -q 'name="InstallLocation_Oskel_VST_32"' /opt/Wendral/PluginSetup/PluginSetup.settings && fail "cancelled target remembered"
echo "scenario finished"
