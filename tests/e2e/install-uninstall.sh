#!/usr/bin/env bash
# Runs inside scripts/sandbox: installs the demo product with real clicks, starts the
# installer again (the folders must be remembered), and uninstalls it.
# Usage: install-uninstall.sh [--install-only] EXECUTABLE DEMO_PRODUCT_FOLDER
# (--install-only: the first installation and its checks alone)
set -u
source "$(dirname "$0")/lib.sh"
install_only=0
if [ "${1:-}" = "--install-only" ]; then install_only=1; shift; fi
exe="$1"
product="$2"
settings=/opt/Wendral/PluginSetup/PluginSetup.settings

fail() { echo "FAIL: $*"; kill "$pid" 2> /dev/null; exit 1; }

# First run: licence, tiles, summary, install.
"$exe" & pid=$!
w=$(wait_window PluginSetup) || fail "no main window"
sleep 1
screenshot licence
click_at "$w" $WIZARD_MAIN_BUTTON_X $WIZARD_MAIN_BUTTON_Y           # I Agree
sleep 1.5
wait_prepared
screenshot tiles
click_until_window "$w" $WIZARD_MAIN_BUTTON_X $WIZARD_MAIN_BUTTON_Y "Please confirm the installation settings:" # Install Now!
wait_window "Please confirm the installation settings:" > /dev/null || fail "no summary"
sleep 0.5
screenshot summary
answer_box "Please confirm the installation settings:" || fail "summary not answered"
wait_window "Installation has finished!" > /dev/null || fail "no end box"
screenshot finished
answer_box "Installation has finished!" || fail "end box not answered"
wait "$pid"; code=$?
[ "$code" -eq 0 ] || fail "first run exited with $code"

# Every ticked target, byte-identical to the product (on Linux the program-files folder is /usr,
# the 64-bit one is empty, so 64-bit plug-ins go below /, and the library below /opt).
same() { cmp -s "$1" "$2" || fail "$2 differs from $1"; }
same "$product/VST 32bit/Oskel.dll"    "/usr/VSTPlugins/Wendral/Oskel.dll"
same "$product/VST 64bit/Oskel.dll"    "/VSTPlugins/Wendral/Oskel.dll"
same "$product/VST3 32bit/Oskel.vst3"  "/usr/Common Files/VST3/Wendral/Oskel.vst3"
same "$product/VST3 64bit/Oskel.vst3"  "/Common Files/VST3/Wendral/Oskel.vst3"
for f in "$product"/ContentLibrary/*; do
    same "$f" "/opt/Wendral/Oskel/Library.Oskel/$(basename "$f")"
done
[ "$(cd "$product/ContentLibrary" && find . | sort)" = "$(cd /opt/Wendral/Oskel/Library.Oskel && find . | sort)" ] \
    || fail "the library holds files the product does not have: $(cd /opt/Wendral/Oskel/Library.Oskel && find . | sort | tr '\n' ' ')"
[ -e "/Common Files/Avid" ] && fail "AAX was installed without an Avid folder"
[ -w "/opt/Wendral/Oskel/Library.Oskel" ] && [ "$(stat -c %A /opt/Wendral/Oskel/Library.Oskel | cut -c3)" = "w" ] \
    && fail "the library folder is not read-only"
for key in VST_32 VST_64 VST3_32 VST3_64 ContentLibrary; do
    grep -q "name=\"InstallLocation_Oskel_${key}\"" "$settings" || fail "no current key for $key"
    grep -q "name=\"InstallLocation_${key}\"" "$settings" || fail "no legacy key for $key"
done

if [ $install_only -eq 1 ]; then echo "scenario finished"; exit 0; fi

# A user's own file in the library must survive the uninstall.
echo "my own impulse" > "/opt/Wendral/Oskel/Library.Oskel/My Room.wav" || fail "library missing"

# Second run: remembered folders, uninstall enabled.
start_and_agree "$exe" || fail "no main window (second run)"
uninstall_through "Uninstallation has finished!" || fail "no uninstall confirmation or end box"
wait "$pid"; code=$?
[ "$code" -eq 0 ] || fail "second run exited with $code"
for gone in /usr/VSTPlugins/Wendral/Oskel.dll /VSTPlugins/Wendral/Oskel.dll "/usr/Common Files/VST3/Wendral/Oskel.vst3" \
            "/Common Files/VST3/Wendral/Oskel.vst3" /opt/Wendral/Oskel/Library.Oskel/SmallRoom.oskel; do
    [ -e "$gone" ] && fail "$gone was not removed"
done
[ -f "/opt/Wendral/Oskel/Library.Oskel/My Room.wav" ] || fail "the user's own file was removed"
grep -q 'name="InstallLocation_Oskel_VST_32"' "$settings" || fail "uninstall removed the settings"
echo "scenario finished"
