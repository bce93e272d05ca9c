#!/usr/bin/env bash
# The Windows code paths end to end on the 64-bit twin under wine64, for a machine that cannot
# run the 32-bit product (tests/windows/wow64-scenario.sh and win32-scenario.sh run that). A
# 64-bit process is not a WoW64 process, so this is the installer's "32-bit Windows" case: the
# 64-bit rows show " (not enabled)" and are skipped.
#
#   1. licence, "I Agree", the tiles with their Windows folders, "Install Now!", the summary with
#      the drive key "C:\ ", "Installation has finished!"; the files, the read-only library
#      folder and the settings;
#   2. the remembered folders are proposed; "..." opens the folder dialog, the VST 32bit row is
#      moved to C:\Studio\VST and installed there; the VST3 plug-in, read-only since the first
#      run, is replaced without a prompt;
#   3. the moved folder is remembered; "Uninstall" removes the items, the VST3 plug-in marked
#      read-only again among them (Wine, like Windows, deletes no read-only file), and keeps the
#      settings and a file of the user's own in the library.
#
# Window texts are read off screenshots (tests/windows/screen_text.py): Wine's windows expose none.
# Usage: install-uninstall.sh PLUGINSETUP_EXE DEMO_PRODUCT_FOLDER [SCREENSHOT_FOLDER]
set -u
exe="$1"
product="$2"
shots="${3:-}"
source "$(dirname "$0")/lib.sh"

settings="$drive_c/ProgramData/Wendral/PluginSetup/PluginSetup.settings"
studio="$drive_c/Studio/VST"

clean_prefix

#===============================================================================================
echo "--- first run: install into the proposed folders"
start_installer "first run"
check_licence_page

agree
check_rows "first run" 'C:\ProgramData\Wendral\Oskel' 'C:\Program Files\VSTPlugins\Wendral' - \
    'C:\Program Files\Common Files\VST3\Wendral' - -
keep_screenshot windows-tiles

click_client $WIZARD_MAIN_BUTTON_X $WIZARD_MAIN_BUTTON_Y         # Install Now!
box=$(wait_window "Please confirm the installation settings:") || fail "no summary"
snap
summary="$(box_text "$box")"
check_contains "summary title" "$summary" "Please confirm the installation settings:"
check_section "summary: folders to create" "$summary" "The following directories will be created:" \
    'C:\ProgramData\Wendral\Oskel' 'C:\Program Files\VSTPlugins\Wendral' 'C:\Program Files\Common Files\VST3\Wendral'
check_section "summary: files to create" "$summary" "The following files will be created:" \
    'C:\ProgramData\Wendral\Oskel\Library.Oskel' 'C:\Program Files\VSTPlugins\Wendral\Oskel.dll' \
    'C:\Program Files\Common Files\VST3\Wendral\Oskel.vst3'
check_contains "summary: space line" "$summary" "Required additional space on 'C:"
check_exact "summary: drive key" "$(box_text "$box" --drive-key)" "'C:\\ '"
grep -q 'Z:' <<< "$summary" && { echo "FAIL: the summary lists a disabled 64-bit row"; failures=$((failures + 1)); }
keep_screenshot windows-summary
answer_box "Please confirm the installation settings:" || fail "summary not answered"
finish "Installation has finished!" "first"
echo "  (the first run took $SECONDS s)"
cp "$work/wine.log" "$work/first.log"

same "$product/VST 32bit/Oskel.dll"   "$vst2/Oskel.dll"
same "$product/VST3 32bit/Oskel.vst3" "$vst3/Oskel.vst3"
expected_library="$(cd "$product/ContentLibrary" && find . | sort)"
check_exact "library listing" "$(cd "$library" && find . | sort)" "$expected_library"
for f in "$product"/ContentLibrary/*; do
    same "$f" "$library/$(basename "$f")"
done
echo "ok: the plug-ins and the library are byte-identical to the product"
# Wine 8 keeps no read-only attribute on folders (it warns and drops it): what can be seen is
# that the installer asked for it, on a folder, right after putting the library in its place
# (the file channel names the place relative to its folder's handle, as the installer opens it).
# (Between the two, the installer writes its list of installed files below ProgramData: those
# lines are passed over.)
readonly_request="$(grep -B16 'FILE_ATTRIBUTE_READONLY ignored for directory' "$work/first.log" \
    | grep -v -F -e 'FILE_ATTRIBUTE_READONLY' -e 'PluginSetup' -e '.list' | tail -n 1)"
check_contains "read-only requested for the library folder" "$readonly_request" 'L"Library.Oskel"'
check_exact "one folder made read-only" "$(grep -c 'FILE_ATTRIBUTE_READONLY ignored for directory' "$work/first.log")" 1

[ -f "$settings" ] || fail "no settings file at C:\\ProgramData\\Wendral\\PluginSetup\\PluginSetup.settings"
for entry in 'ContentLibrary:C:\ProgramData\Wendral\Oskel' 'VST_32:C:\Program Files\VSTPlugins\Wendral' \
             'VST3_32:C:\Program Files\Common Files\VST3\Wendral'; do
    key="${entry%%:*}"
    check_exact "setting InstallLocation_Oskel_$key" "$(setting "InstallLocation_Oskel_$key")" "${entry#*:}"
    check_exact "setting InstallLocation_$key" "$(setting "InstallLocation_$key")" "${entry#*:}"
done
for key in VST_64 VST3_64 AAX_64; do
    grep -q "InstallLocation_\(Oskel_\)\?$key\"" "$settings" && { echo "FAIL: a setting for the skipped $key row"; failures=$((failures + 1)); }
done

#===============================================================================================
echo "--- second run: remembered folders, another folder through \"...\""
# The first run's VST3 plug-in, marked read-only since (Wine keeps a file's read-only attribute
# as its permission bits): Windows neither replaces nor deletes such a file as it stands.
chmod a-w "$vst3/Oskel.vst3"
start_installer "second run"
snap 1
agree
check_rows "second run" 'C:\ProgramData\Wendral\Oskel' 'C:\Program Files\VSTPlugins\Wendral' - \
    'C:\Program Files\Common Files\VST3\Wendral' - -

mkdir -p "$studio"
choose_vst32_folder 'C:\Studio\VST'
snap 1
check "second run: chosen VST 32bit folder" "$(client_text "$(folder_box 1)")" 'C:\Studio\VST'

click_client $WIZARD_MAIN_BUTTON_X $WIZARD_MAIN_BUTTON_Y         # Install Now!
box=$(wait_window "Please confirm the installation settings:") || fail "no summary (second run)"
snap
check_contains "second summary: the moved plug-in" "$(box_text "$box")" 'C:\Studio\VST\Oskel.dll'
answer_box "Please confirm the installation settings:" || fail "summary not answered (second run)"
finish "Installation has finished!" "second"
echo "  (the first two runs took $SECONDS s)"
same "$product/VST 32bit/Oskel.dll" "$studio/Oskel.dll"
same "$product/VST3 32bit/Oskel.vst3" "$vst3/Oskel.vst3"
check_exact "the read-only VST3 plug-in was replaced" "$(stat -c %A "$vst3/Oskel.vst3" | cut -c3)" "w"
check_exact "setting InstallLocation_Oskel_VST_32 after the move" "$(setting InstallLocation_Oskel_VST_32)" 'C:\Studio\VST'
check_exact "setting InstallLocation_VST_32 after the move" "$(setting InstallLocation_VST_32)" 'C:\Studio\VST'

# Marked read-only again: the uninstall must remove it all the same.
chmod a-w "$vst3/Oskel.vst3"

# A user's own file in the library must survive the uninstall.
echo "my own impulse" > "$library/My Room.wav" || fail "no library folder"

#===============================================================================================
echo "--- third run: uninstall from the remembered folders"
start_installer "third run"
snap 1
agree
check_rows "third run" 'C:\ProgramData\Wendral\Oskel' 'C:\Studio\VST' - 'C:\Program Files\Common Files\VST3\Wendral' - -
click_client 745 90                                                # Uninstall
box=$(wait_window "Uninstalling: ") || fail "no uninstall confirmation"
snap
removal="$(box_text "$box")"
for line in 'C:\ProgramData\Wendral\Oskel\Library.Oskel' 'C:\Studio\VST\Oskel.dll' \
            'C:\Program Files\Common Files\VST3\Wendral\Oskel.vst3'; do
    check_contains "uninstall list: $line" "$removal" "$line"
done
answer_box "Uninstalling: " || fail "uninstall not confirmed"
finish "Uninstallation has finished!" "third"
echo "  (the three runs took $SECONDS s)"

for gone in "$studio/Oskel.dll" "$vst3/Oskel.vst3" "$library/SmallRoom.oskel" "$library/ReadMe.txt" \
            "$library/OldSmallRoom.oskel_relocated"; do
    [ -e "$gone" ] && { echo "FAIL: ${gone#"$drive_c/"} was not removed"; failures=$((failures + 1)); }
done
[ -f "$library/My Room.wav" ] || { echo "FAIL: the user's own file was removed"; failures=$((failures + 1)); }
check_exact "settings kept" "$(setting InstallLocation_Oskel_VST_32)" 'C:\Studio\VST'
echo "ok: uninstalled, the user's file and the settings kept"

scenario_end
