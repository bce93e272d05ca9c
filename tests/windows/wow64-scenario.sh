#!/usr/bin/env bash
# The shipped 32-bit installer on 64-bit Windows: a WoW64 process in a win64 Wine prefix, driven
# with real clicks and keys. Every row is enabled; the 32-bit plug-ins go below
# "C:\Program Files (x86)", the 64-bit ones and the AAX bundle below "C:\Program Files".
#
#   1. licence, "I Agree", the six tiles with their folders (the AAX row ticked: its Avid folder
#      exists), "Install Now!", the summary with the drive key "C:\ ", "Installation has
#      finished!"; every item byte-identical to the product, the settings in both key forms;
#   2. the remembered folders are proposed; "..." moves the VST 32bit row to C:\Studio\VST; the
#      VST3 32bit plug-in, read-only since the first run, is replaced without a prompt;
#   3. the next version of the product (every payload file different) updates every row: each
#      file is the new one, the AAX bundle and the library whole, a user's own library file kept;
#   4. "Uninstall" removes every item, a plug-in marked read-only among them, and keeps the
#      user's file and the settings.
#
# Usage: wow64-scenario.sh EXE EXE_V2 PRODUCT PRODUCT_V2 [SCREENSHOT_FOLDER]
set -u
exe="$1"
exe_v2="$2"
product="$3"
product_v2="$4"
shots="${5:-}"
source "$(dirname "$0")/lib.sh"

pf="$drive_c/Program Files"
pf86="$drive_c/Program Files (x86)"
vst2_32="$pf86/VSTPlugins/Wendral"
vst2_64="$pf/VSTPlugins/Wendral"
vst3_32="$pf86/Common Files/VST3/Wendral"
vst3_64="$pf/Common Files/VST3/Wendral"
avid="$pf/Common Files/Avid/Audio/Plug-Ins"
aax="$avid/Wendral"
studio="$drive_c/Studio/VST"

W_LIBRARY='C:\ProgramData\Wendral\Oskel'
W_VST2_32='C:\Program Files (x86)\VSTPlugins\Wendral'
W_VST2_64='C:\Program Files\VSTPlugins\Wendral'
W_VST3_32='C:\Program Files (x86)\Common Files\VST3\Wendral'
W_VST3_64='C:\Program Files\Common Files\VST3\Wendral'
W_AAX='C:\Program Files\Common Files\Avid\Audio\Plug-Ins\Wendral'

# Every item of product $1 in its folder; $2 is the VST 32bit folder.
check_items() {
    local from="$1" vst2="$2" f
    same "$from/VST 32bit/Oskel.dll"   "$vst2/Oskel.dll"
    same "$from/VST 64bit/Oskel.dll"   "$vst2_64/Oskel.dll"
    same "$from/VST3 32bit/Oskel.vst3" "$vst3_32/Oskel.vst3"
    same "$from/VST3 64bit/Oskel.vst3" "$vst3_64/Oskel.vst3"
    same "$from/AAX/Oskel.aaxplugin"   "$aax/Oskel.aaxplugin"
    for f in "$from"/ContentLibrary/*; do
        same "$f" "$library/$(basename "$f")"
    done
}

settings_for() {
    local entry key
    for entry in "$@"; do
        key="${entry%%=*}"
        check_exact "setting InstallLocation_Oskel_$key" "$(setting "InstallLocation_Oskel_$key")" "${entry#*=}"
        check_exact "setting InstallLocation_$key" "$(setting "InstallLocation_$key")" "${entry#*=}"
    done
}

clean_prefix
mkdir -p "$avid"

#===============================================================================================
echo "--- first run: every row into its proposed folder"
start_installer "first run"
check_licence_page

agree
check_rows "first run" "$W_LIBRARY" "$W_VST2_32" "$W_VST2_64" "$W_VST3_32" "$W_VST3_64" "$W_AAX"
keep_screenshot windows-tiles

summary="$(install_now "first run" windows-summary)"
for line in "Please confirm the installation settings:" "Required additional space on 'C:"; do
    check_contains "summary: $line" "$summary" "$line"
done
check_section "summary: folders to create" "$summary" "The following directories will be created:" \
    "$W_LIBRARY" "$W_VST2_32" "$W_VST2_64" "$W_VST3_32" "$W_VST3_64" "$W_AAX"
check_section "summary: files to create" "$summary" "The following files will be created:" \
    "$W_LIBRARY\\Library.Oskel" "$W_VST2_32\\Oskel.dll" "$W_VST2_64\\Oskel.dll" "$W_VST3_32\\Oskel.vst3" \
    "$W_VST3_64\\Oskel.vst3" "$W_AAX\\Oskel.aaxplugin"
finish "Installation has finished!" "first"
keep_screenshot windows-finished
echo "  (the first run took $SECONDS s)"

check_items "$product" "$vst2_32"
check_exact "library listing" "$(cd "$library" && find . | sort)" "$(cd "$product/ContentLibrary" && find . | sort)"
[ -f "$drive_c/ProgramData/Wendral/PluginSetup/PluginSetup.settings" ] || fail "no settings file"
settings_for "ContentLibrary=$W_LIBRARY" "VST_32=$W_VST2_32" "VST_64=$W_VST2_64" "VST3_32=$W_VST3_32" \
    "VST3_64=$W_VST3_64" "AAX_64=$W_AAX"
echo "ok: every item byte-identical in its folder"

# The bundle was staged in a folder of its own before it took its place: made with the private
# access list, so that nobody else could add to it meanwhile; its folder lets Everyone read.
sddl="$(sddl_of "$W_AAX\\Oskel.aaxplugin")"
echo "  the AAX bundle: $sddl"
[[ "$sddl" == O:*D:* ]] || failed "the AAX bundle: no owner and access list read back ($sddl)"
[[ "$sddl" == *";;;WD)"* ]] && failed "the AAX bundle was staged with its folder's access list: Everyone has access ($sddl)"
[[ "$(sddl_of "$W_AAX")" == *";;;WD)"* ]] || failed "the AAX bundle's folder shows no entry for Everyone: the check above shows nothing"

#===============================================================================================
echo "--- second run: remembered folders, another folder through \"...\""
# Marked read-only (Wine keeps a file's read-only attribute as its permission bits): Windows
# neither replaces nor deletes such a file as it stands.
chmod a-w "$vst3_32/Oskel.vst3"
start_installer "second run"
snap 1
agree
check_rows "second run" "$W_LIBRARY" "$W_VST2_32" "$W_VST2_64" "$W_VST3_32" "$W_VST3_64" "$W_AAX"

mkdir -p "$studio"
choose_vst32_folder 'C:\Studio\VST'
snap 1
check "second run: chosen VST 32bit folder" "$(client_text "$(folder_box 1)")" 'C:\Studio\VST'
check_contains "second summary: the moved plug-in" "$(install_now "second run")" 'C:\Studio\VST\Oskel.dll'
finish "Installation has finished!" "second"
same "$product/VST 32bit/Oskel.dll" "$studio/Oskel.dll"
same "$product/VST3 32bit/Oskel.vst3" "$vst3_32/Oskel.vst3"
check_exact "the read-only VST3 plug-in was replaced" "$(stat -c %A "$vst3_32/Oskel.vst3" | cut -c3)" "w"
settings_for "VST_32=C:\\Studio\\VST"

#===============================================================================================
echo "--- third run: the next version updates every row"
echo "my own impulse" > "$library/My Room.wav" || fail "no library folder"
chmod a-w "$vst3_64/Oskel.vst3"
exe="$exe_v2"
start_installer "update"
snap 1
agree
check_rows "update" "$W_LIBRARY" 'C:\Studio\VST' "$W_VST2_64" "$W_VST3_32" "$W_VST3_64" "$W_AAX"
summary="$(install_now "update")"
check_contains "update summary: files to replace" "$summary" "The following files will be replaced:"
finish "Installation has finished!" "update"
check_items "$product_v2" "$studio"
[ -f "$library/My Room.wav" ] || failed "the user's own library file went in the update"
# The old version's library files that the new one no longer has are gone; the user's stays.
check_exact "library listing after the update" "$(cd "$library" && find . | sort)" \
    "$( (cd "$product_v2/ContentLibrary" && find .; echo "./My Room.wav") | sort)"
staged="$(find "$pf" "$pf86" "$drive_c/ProgramData/Wendral" "$drive_c/Studio" -name '.pluginsetup~*' 2> /dev/null)"
check_exact "no staging entry left" "$staged" ""
echo "ok: every item is the new version"

#===============================================================================================
echo "--- fourth run: uninstall every row"
chmod a-w "$vst3_64/Oskel.vst3"
start_installer "uninstall"
snap 1
agree
removal="$(uninstall_now "uninstall")"
for line in "$W_LIBRARY\\Library.Oskel" 'C:\Studio\VST\Oskel.dll' "$W_VST2_64\\Oskel.dll" "$W_VST3_32\\Oskel.vst3" \
            "$W_VST3_64\\Oskel.vst3" "$W_AAX\\Oskel.aaxplugin"; do
    check_contains "uninstall list: $line" "$removal" "$line"
done
finish "Uninstallation has finished!" "uninstall"
for item in "$studio/Oskel.dll" "$vst2_64/Oskel.dll" "$vst3_32/Oskel.vst3" "$vst3_64/Oskel.vst3" \
            "$aax/Oskel.aaxplugin"; do
    gone "$item"
done
for f in "$product_v2"/ContentLibrary/*; do
    gone "$library/$(basename "$f")"
done
[ -f "$library/My Room.wav" ] || failed "the user's own file was removed"
settings_for "VST_32=C:\\Studio\\VST" "AAX_64=$W_AAX"
echo "  (the four runs took $SECONDS s)"
scenario_end
