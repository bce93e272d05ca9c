#!/usr/bin/env bash
# The Windows code paths end to end: the 64-bit twin under wine64, in the Wine virtual desktop
# of $WINEPREFIX (keyboard input reaches message boxes only there), driven with real clicks and
# keys. A 64-bit process is not a WoW64 process, so this is the installer's "32-bit Windows" case:
# the 64-bit rows show " (not enabled)" and are skipped.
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
here="$(cd "$(dirname "$0")" && pwd)"
KEYS_TO_WINDOW=1
source "$here/../e2e/lib.sh"
exe="$1"
product="$2"
shots="${3:-}"

drive_c="$WINEPREFIX/drive_c"
vst2="$drive_c/Program Files/VSTPlugins/Wendral"
vst3="$drive_c/Program Files/Common Files/VST3/Wendral"
library="$drive_c/ProgramData/Wendral/Oskel/Library.Oskel"
settings="$drive_c/ProgramData/Wendral/PluginSetup/PluginSetup.settings"
studio="$drive_c/Studio/VST"

work="$(mktemp -d /tmp/pluginsetup-wine.XXXXXX)"
trap 'rm -rf "$work"' EXIT
screen="$work/screen.png"
failures=0

fail() {
    echo "FAIL: $*"
    [ -f "$screen" ] && cp "$screen" /tmp/pluginsetup-wine-failure.png 2> /dev/null \
        && echo "  (last screenshot: /tmp/pluginsetup-wine-failure.png)"
    wineserver -k 2> /dev/null
    exit 1
}

# A check that lets the scenario go on, so that one run reports every difference.
check() {
    if [ "$2" = "$3" ]; then
        echo "ok: $1"
    else
        echo "FAIL: $1: expected [$3], read [$2]"
        failures=$((failures + 1))
    fi
}

check_contains() {
    if grep -qF -- "$3" <<< "$2"; then
        echo "ok: $1"
    else
        echo "FAIL: $1: no [$3] in"
        sed 's/^/    | /' <<< "$2"
        failures=$((failures + 1))
    fi
}

# Absolute geometry of window $1: sets gx gy gw gh.
geometry() {
    local info
    info="$(xwininfo -id "$1")" || return 1
    gx=$(awk '/Absolute upper-left X/ {print $NF}' <<< "$info")
    gy=$(awk '/Absolute upper-left Y/ {print $NF}' <<< "$info")
    gw=$(awk '/^ *Width:/ {print $NF}' <<< "$info")
    gh=$(awk '/^ *Height:/ {print $NF}' <<< "$info")
}

# Wine draws the frame inside the X window: the 800x600 client area sits at (cx, cy) of the
# screen and at (ox, oy) of the X window.
locate_wizard() {
    geometry "$1" || fail "the main window went away"
    ox=$(( (gw - 800) / 2 ))
    oy=$(( gh - 600 - ox ))
    cx=$(( gx + ox ))
    cy=$(( gy + oy ))
}

click_client() {
    click_at "$w" $(( ox + $1 )) $(( oy + $2 ))
}

snap() {
    sleep "${1:-0.5}"
    import -window root "$screen" 2> /dev/null || fail "no screenshot"
}

# Texts in client rectangles "x,y,w,h[,dark]" of the wizard, one line each, from the last screenshot.
client_text() {
    local boxes=() box x y width height dark
    for box in "$@"; do
        IFS=, read -r x y width height dark <<< "$box"
        boxes+=("$(( cx + x )),$(( cy + y )),$width,$height${dark:+,$dark}")
    done
    python3 "$here/screen_text.py" "$screen" "${boxes[@]}"
}

# The text of the message box window $1, right of its icon (--block), or its drive key (--drive-key).
box_text() {
    geometry "$1" || return 1
    python3 "$here/screen_text.py" "$screen" "${2:---block}" "$(( gx + 100 )),$gy,$(( gw - 100 )),$gh"
}

keep_screenshot() {
    [ -n "$shots" ] || return 0
    mkdir -p "$shots"
    convert "$screen" -crop "$(( 800 + 2 * ox ))x$(( 600 + oy + ox ))+$(( cx - ox ))+$(( cy - oy ))" +repage \
        "$shots/$1.png" || fail "could not keep the screenshot $1"
}

# Row i of the wizard (content library, VST 32, VST 64, VST3 32, VST3 64, AAX 64): its label
# (light on dark, right of the tick box) and its folder field.
row_x() { [ $(( $1 % 2 )) -eq 1 ] && echo 405 || echo 10; }
row_y() { echo $(( 133 * ($1 / 2) + 110 )); }
label_box()  { echo "$(( $(row_x "$1") + 25 )),$(row_y "$1"),300,41,dark"; }
folder_box() { echo "$(( $(row_x "$1") + 8 )),$(( $(row_y "$1") + 89 )),305,27"; }
# The text of the big button shared by "I Agree" and "Install Now!".
MAIN_BUTTON_TEXT=497,539,200,22

# Checks every tile and the main button of the last screenshot: $1 names the run, $2 to $4 are
# the folders of the content library, VST 32bit and VST3 32bit.
check_rows() {
    local texts
    mapfile -t texts < <(client_text "$(label_box 0)" "$(folder_box 0)" "$(label_box 1)" "$(folder_box 1)"         "$(label_box 2)" "$(label_box 3)" "$(folder_box 3)" "$(label_box 4)" "$(label_box 5)" "$MAIN_BUTTON_TEXT")
    check "$1: library tile"            "${texts[0]:-}" "Oskel Content Library"
    check "$1: library folder"          "${texts[1]:-}" "$2"
    check "$1: VST 32bit tile"          "${texts[2]:-}" "VST 32bit"
    check "$1: VST 32bit folder"        "${texts[3]:-}" "$3"
    check "$1: VST 64bit tile"          "${texts[4]:-}" "VST 64bit (not enabled)"
    check "$1: VST3 32bit tile"         "${texts[5]:-}" "VST3 32bit"
    check "$1: VST3 32bit folder"       "${texts[6]:-}" "$4"
    check "$1: VST3 64bit tile"         "${texts[7]:-}" "VST3 64bit (not enabled)"
    check "$1: AAX 64bit tile"          "${texts[8]:-}" "AAX 64bit (not enabled)"
    check "$1: main button"             "${texts[9]:-}" "Install Now!"
}

start_installer() {
    wine "$exe" > "$work/wine.log" 2>&1 &
    pid=$!
    w=$(wait_window PluginSetup) || fail "no main window ($1)"
    locate_wizard "$w"
}

agree() {
    click_client $WIZARD_MAIN_BUTTON_X $WIZARD_MAIN_BUTTON_Y      # I Agree
    sleep 3                                                     # the licence fades out
    snap
}

finish() {
    local title="$1" run="$2"
    wait_window "$title" > /dev/null || fail "no \"$title\" box ($run)"
    answer_box "$title" || fail "\"$title\" not answered ($run)"
    wait "$pid"
    local code=$?
    [ "$code" -eq 0 ] || fail "the $run run exited with $code"
    echo "ok: $run: \"$title\", exit code 0"
}

same() {
    cmp -s "$1" "$2" || { echo "FAIL: ${2#"$drive_c/"} differs from ${1#"$product/"}"; failures=$((failures + 1)); }
}

setting() {
    sed -n "s/.*name=\"$1\" val=\"\\([^\"]*\\)\".*/\\1/p" "$settings"
}

#===============================================================================================
echo "--- first run: install into the proposed folders"
start_installer "first run"
snap 1.5
mapfile -t texts < <(client_text 10,105,760,22 "$MAIN_BUTTON_TEXT")
check "licence text" "${texts[0]:-}" "$(head -n 1 "$product/metaData/license.txt")"
# (Tesseract reads the lone capital I of this typeface as "|".)
check_contains "licence button" "${texts[1]:-}" "Agree"
keep_screenshot windows-licence

agree
check_rows "first run" 'C:\ProgramData\Wendral\Oskel' 'C:\Program Files\VSTPlugins\Wendral' \
    'C:\Program Files\Common Files\VST3\Wendral'
keep_screenshot windows-tiles

click_client $WIZARD_MAIN_BUTTON_X $WIZARD_MAIN_BUTTON_Y         # Install Now!
box=$(wait_window "Please confirm the installation settings:") || fail "no summary"
snap
summary="$(box_text "$box")"
check_contains "summary title" "$summary" "Please confirm the installation settings:"
check_contains "summary: folders to create" "$summary" "The following directories will be created:"
check_contains "summary: files to create" "$summary" "The following files will be created:"
for line in 'C:\ProgramData\Wendral\Oskel' 'C:\Program Files\VSTPlugins\Wendral' 'C:\Program Files\Common Files\VST3\Wendral' \
            'C:\ProgramData\Wendral\Oskel\Library.Oskel' 'C:\Program Files\VSTPlugins\Wendral\Oskel.dll' \
            'C:\Program Files\Common Files\VST3\Wendral\Oskel.vst3'; do
    check_contains "summary: $line" "$summary" "$line"
done
check_contains "summary: space line" "$summary" "Required additional space on 'C:"
check "summary: drive key" "$(box_text "$box" --drive-key)" "'C:\\ '"
grep -q 'Z:' <<< "$summary" && { echo "FAIL: the summary lists a disabled 64-bit row"; failures=$((failures + 1)); }
keep_screenshot windows-summary
answer_box "Please confirm the installation settings:" || fail "summary not answered"
finish "Installation has finished!" "first"
echo "  (the first run took $SECONDS s)"
cp "$work/wine.log" "$work/first.log"

same "$product/VST 32bit/Oskel.dll"   "$vst2/Oskel.dll"
same "$product/VST3 32bit/Oskel.vst3" "$vst3/Oskel.vst3"
expected_library="$(cd "$product/ContentLibrary" && find . | sort)"
check "library listing" "$(cd "$library" && find . | sort)" "$expected_library"
for f in "$product"/ContentLibrary/*; do
    same "$f" "$library/$(basename "$f")"
done
echo "ok: the plug-ins and the library are byte-identical to the product"
# Wine 8 keeps no read-only attribute on folders (it warns and drops it): what can be seen is
# that the installer asked for it, on a folder, right after putting the library in its place.
readonly_request="$(grep -B1 'FILE_ATTRIBUTE_READONLY ignored for directory' "$work/first.log" | head -n 1)"
check_contains "read-only requested for the library folder" "$readonly_request" 'C:\\ProgramData\\Wendral\\Oskel\\Library.Oskel'
check "one folder made read-only" "$(grep -c 'FILE_ATTRIBUTE_READONLY ignored for directory' "$work/first.log")" 1

[ -f "$settings" ] || fail "no settings file at C:\\ProgramData\\Wendral\\PluginSetup\\PluginSetup.settings"
for entry in 'ContentLibrary:C:\ProgramData\Wendral\Oskel' 'VST_32:C:\Program Files\VSTPlugins\Wendral' \
             'VST3_32:C:\Program Files\Common Files\VST3\Wendral'; do
    key="${entry%%:*}"
    check "setting InstallLocation_Oskel_$key" "$(setting "InstallLocation_Oskel_$key")" "${entry#*:}"
    check "setting InstallLocation_$key" "$(setting "InstallLocation_$key")" "${entry#*:}"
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
check_rows "second run" 'C:\ProgramData\Wendral\Oskel' 'C:\Program Files\VSTPlugins\Wendral' \
    'C:\Program Files\Common Files\VST3\Wendral'

mkdir -p "$studio"
click_client 763 212                                               # "..." of the VST 32bit row
chooser=$(wait_window "Choose a new directory") || fail "the folder chooser did not open"
sleep 0.5
geometry "$chooser"
click_at "$chooser" $(( gw * 2 / 3 )) $(( gh - 47 ))              # its folder name field
xdotool type --delay 20 'C:\Studio\VST'
xdotool key Return
wait_gone "Choose a new directory" || fail "the folder chooser did not close"
echo "ok: the folder chooser opened and took C:\\Studio\\VST"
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
check "the read-only VST3 plug-in was replaced" "$(stat -c %A "$vst3/Oskel.vst3" | cut -c3)" "w"
check "setting InstallLocation_Oskel_VST_32 after the move" "$(setting InstallLocation_Oskel_VST_32)" 'C:\Studio\VST'
check "setting InstallLocation_VST_32 after the move" "$(setting InstallLocation_VST_32)" 'C:\Studio\VST'

# Marked read-only again: the uninstall must remove it all the same.
chmod a-w "$vst3/Oskel.vst3"

# A user's own file in the library must survive the uninstall.
echo "my own impulse" > "$library/My Room.wav" || fail "no library folder"

#===============================================================================================
echo "--- third run: uninstall from the remembered folders"
start_installer "third run"
snap 1
agree
check_rows "third run" 'C:\ProgramData\Wendral\Oskel' 'C:\Studio\VST' 'C:\Program Files\Common Files\VST3\Wendral'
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
check "settings kept" "$(setting InstallLocation_Oskel_VST_32)" 'C:\Studio\VST'
echo "ok: uninstalled, the user's file and the settings kept"

wineserver -w
[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "scenario finished"
