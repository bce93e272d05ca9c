#!/usr/bin/env bash
# The shipped 32-bit installer on 32-bit Windows (a win32 Wine prefix): the 64-bit rows show
# " (not enabled)" and are skipped, the 32-bit ones install below "C:\Program Files" (no
# " (x86)") and uninstall again, a user's own library file kept.
#
# Usage: win32-scenario.sh EXE PRODUCT
set -u
exe="$1"
product="$2"
source "$(dirname "$0")/lib.sh"

clean_prefix
[ -e "$drive_c/Program Files (x86)" ] && fail "not a 32-bit prefix: it has C:\\Program Files (x86)"
# An Avid folder would tick the AAX row on 64-bit Windows; here the row stays disabled.
mkdir -p "$drive_c/Program Files/Common Files/Avid/Audio/Plug-Ins"

echo "--- 32-bit Windows: install the 32-bit rows"
start_installer "install"
snap 1.5
agree
check_rows "32-bit Windows" 'C:\ProgramData\Wendral\Oskel' 'C:\Program Files\VSTPlugins\Wendral' - \
    'C:\Program Files\Common Files\VST3\Wendral' - -
summary="$(install_now "install")"
check_section "summary: folders to create" "$summary" "The following directories will be created:" \
    'C:\ProgramData\Wendral\Oskel' 'C:\Program Files\VSTPlugins\Wendral' 'C:\Program Files\Common Files\VST3\Wendral'
check_section "summary: files to create" "$summary" "The following files will be created:" \
    'C:\ProgramData\Wendral\Oskel\Library.Oskel' 'C:\Program Files\VSTPlugins\Wendral\Oskel.dll' \
    'C:\Program Files\Common Files\VST3\Wendral\Oskel.vst3'
grep -qi 'aaxplugin' <<< "$summary" && failed "the summary lists the disabled AAX row"
finish "Installation has finished!" "install"

same "$product/VST 32bit/Oskel.dll" "$vst2/Oskel.dll"
same "$product/VST3 32bit/Oskel.vst3" "$vst3/Oskel.vst3"
for f in "$product"/ContentLibrary/*; do
    same "$f" "$library/$(basename "$f")"
done
check_exact "nothing of the 64-bit rows" "$(find "$drive_c/Program Files/Common Files/Avid" -name '*.aaxplugin')" ""
for key in VST_64 VST3_64 AAX_64; do
    grep -q "InstallLocation_\(Oskel_\)\?$key\"" "$drive_c/ProgramData/Wendral/PluginSetup/PluginSetup.settings" \
        && failed "a setting for the skipped $key row"
done

echo "--- 32-bit Windows: uninstall"
echo "my own impulse" > "$library/My Room.wav" || fail "no library folder"
start_installer "uninstall"
snap 1
agree
removal="$(uninstall_now "uninstall")"
check_contains "uninstall list: the VST plug-in" "$removal" 'C:\Program Files\VSTPlugins\Wendral\Oskel.dll'
finish "Uninstallation has finished!" "uninstall"
gone "$vst2/Oskel.dll"
gone "$vst3/Oskel.vst3"
gone "$library/SmallRoom.oskel"
[ -f "$library/My Room.wav" ] || failed "the user's own file was removed"
scenario_end
