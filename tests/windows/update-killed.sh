#!/usr/bin/env bash
# Nothing is lost on Windows when a run dies or a file is held open, under Wine:
#
#   1. the moment Windows has no single call for: a folder item (the content library) set aside
#      as "<staging>.old" and its replacement half staged, as a run killed between the two
#      renames leaves them. The next run's preparation alone, ended with "Cancel" on the tiles,
#      puts the library back whole and removes the half-staged folder;
#   2. the update to the next version killed (TerminateProcess's equivalent, kill -9) at a spread
#      of moments after the summary: after each kill every item holds the old or the new bytes,
#      file by file, or lies set aside beside its place; a last whole update leaves exactly the
#      new version and the user's own file, and no staging entry. At least one kill must have
#      landed inside the pass;
#   3. an uninstall while a host holds the VST plug-in and a library file open (reading, sharing
#      reading only): the retry prompt's "Ignore" leaves the plug-in whole, the held library file
#      stays, and the run ends "Uninstallation is incomplete!", never "finished".
#
# Usage: update-killed.sh OLD_EXE OLD_PRODUCT NEW_EXE NEW_PRODUCT BITS
set -u
old_exe="$1"
v1="$2"
new_exe="$3"
v2="$4"
bits="$5"
exe="$old_exe"
product="$v1"
source "$(dirname "$0")/lib.sh"

if [ "$bits" = 32 ]; then
    x86=" (x86)"
    triple=i686-w64-mingw32
else
    x86=""
    triple=x86_64-w64-mingw32
fi
library="$drive_c/ProgramData/Wendral/Oskel/Library.Oskel"
# Installed item | its entry in the product folder: the rows a 32-bit process installs, and on
# 64-bit Windows (the real exe, a WoW64 process) the 64-bit rows and the AAX bundle too.
items=(
    "$library|ContentLibrary"
    "$drive_c/Program Files$x86/VSTPlugins/Wendral/Oskel.dll|VST 32bit/Oskel.dll"
    "$drive_c/Program Files$x86/Common Files/VST3/Wendral/Oskel.vst3|VST3 32bit/Oskel.vst3"
)
avid="$drive_c/Program Files/Common Files/Avid/Audio/Plug-Ins"
if [ "$bits" = 32 ]; then
    items+=(
        "$drive_c/Program Files/VSTPlugins/Wendral/Oskel.dll|VST 64bit/Oskel.dll"
        "$drive_c/Program Files/Common Files/VST3/Wendral/Oskel.vst3|VST3 64bit/Oskel.vst3"
        "$avid/Wendral/Oskel.aaxplugin|AAX/Oskel.aaxplugin"
    )
fi
own_file="$library/My Room.wav"
own_text="my own impulse"

problems=()
problem() { problems+=("$*"); }

source "$windows_here/../e2e/item-versions.sh"

staging_entries() {
    local entry
    for entry in "${items[@]}"; do
        entry="${entry%%|*}"
        find "${entry%/*}" -mindepth 1 -maxdepth 1 -name '.pluginsetup~*' 2> /dev/null
    done
}

report() {
    if [ ${#problems[@]} -eq 0 ]; then
        echo "ok: $1:$state_line"
    else
        failed "$1:$state_line"
        printf '    %s\n' "${problems[@]}"
    fi
}

clean_prefix
rm -f "$drive_c/holding" "$drive_c/release"
# The Avid folder makes the AAX row part of the installation.
[ "$bits" = 32 ] && mkdir -p "$avid"

#===============================================================================================
echo "--- the old version, installed whole"
start_installer "old version"
agree
install_now "old version" > /dev/null
finish "Installation has finished!" "old version"
echo "$own_text" > "$own_file"
problems=()
for entry in "${items[@]}"; do
    check_item "${entry%%|*}" "${entry#*|}" killed
    [ "$item_state" = v1 ] && [ ${#problems[@]} -eq 0 ] || fail "${entry%%|*} after the old version: $item_state ${problems[*]}"
done

#===============================================================================================
echo "--- leftovers of staging names that no run of this installer made: left alone"
# As a run of an installer from before the staging journal, or a standard user, would leave them:
# the journal does not hold them, so nothing proves them ours. A real run that dies between
# setting the library aside and renaming the new one in is recovered below, by the kills.
exe="$new_exe"
aside="${library%/*}/.pluginsetup~Library.Oskel~0badf00d.old"
half="${library%/*}/.pluginsetup~Library.Oskel~5eed1e55"
mv "$library" "$aside"
mkdir "$half"
head -c 100 "$v2/ContentLibrary/SmallRoom.oskel" > "$half/SmallRoom.oskel"
start_installer "the run after the leftovers"
agree
click_client 202 550                                              # Cancel on the tiles
wait "$pid"
[ -f "$aside/My Room.wav" ] && [ -f "$half/SmallRoom.oskel" ] \
    && echo "ok: the preparation left both entries it did not make as they were" \
    || failed "the preparation touched entries it did not make"
[ -e "$library" ] && failed "something was put in the library's place"
# Put back by hand, for the kills below.
rm -rf "$half"
mv "$aside" "$library"
problems=()
check_item "$library" ContentLibrary killed
check_own_file final
[ "$item_state" = v1 ] && [ ${#problems[@]} -eq 0 ] || fail "the library put back by hand: $item_state ${problems[*]}"

#===============================================================================================
echo "--- the update, killed ever later"
# Steps of no round length: each kill meets the pass at another point of its work.
runs=0
landed=0
for delay in 0 230 460 690 920 1150; do
    start_installer "update killed at $delay ms"
    agree
    click_client $WIZARD_MAIN_BUTTON_X $WIZARD_MAIN_BUTTON_Y      # Install Now!
    answer_box "Please confirm the installation settings:" || fail "summary not confirmed (killed at $delay ms)"
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    boxes=$(xdotool search --onlyvisible --name '^(An error has occurred|Internal Error|Error|Installation canceled!|Installation is incomplete!)$' \
            getwindowname %@ 2> /dev/null | tr '\n' ',')
    kill -9 "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
    wineserver -w
    runs=$((runs + 1))

    check_all killed
    [ -n "$boxes" ] && problem "a box was up at the kill: ${boxes%,}"
    if [[ "$state_line" == *mixed* ]] || [[ "$state_line" == *"set aside"* ]] \
       || { [[ "$state_line" == *": v1"* ]] && [[ "$state_line" == *": v2"* ]]; } || [ -n "$(staging_entries)" ]; then
        landed=$((landed + 1))
        report "killed at $delay ms, inside the pass"
    else
        report "killed at $delay ms"
    fi
done
echo "$landed of $runs kills landed inside the pass"
[ "$landed" -gt 0 ] || failed "no kill landed inside the pass"

start_installer "whole update"
agree
install_now "whole update" > /dev/null
finish "Installation has finished!" "whole update"
check_all final
report "after the whole update"

#===============================================================================================
echo "--- an uninstall while a host holds the plug-in and a library file open"
vst2="${items[1]%%|*}"
"$triple-gcc" -O1 -municode -o "$work/HoldOpen.exe" "$windows_here/HoldOpen.c" || fail "cannot build HoldOpen.exe"
held_library_file='C:\ProgramData\Wendral\Oskel\Library.Oskel\SmallRoom.oskel'
"${WINE:-wine}" "$work/HoldOpen.exe" 'C:\holding' 'C:\release' "C:\\Program Files$x86\\VSTPlugins\\Wendral\\Oskel.dll" \
    "$held_library_file" > "$work/hold.log" 2>&1 &
holder=$!
for _ in $(seq 100); do [ -e "$drive_c/holding" ] && break; sleep 0.2; done
[ -e "$drive_c/holding" ] || fail "HoldOpen.exe did not open the files"

start_installer "uninstall, files held open"
agree
uninstall_now "uninstall, files held open" > /dev/null
prompt=$(wait_window "An error has occurred") || fail "no retry prompt for the held plug-in"
snap
# (The full path: with WoW64 there are two Oskel.dll, and only the 32-bit one is held.)
check_contains "the retry prompt names the held plug-in" "$(box_text "$prompt")" \
    "C:\\Program Files$x86\\VSTPlugins\\Wendral\\Oskel.dll"
# "Ignore" has no key: it is clicked where it is read.
geometry "$prompt"
read -r bx by < <(python3 "$windows_here/screen_text.py" "$screen" --find Ignore "$gx,$(( gy + gh - 60 )),$gw,60") \
    || fail "no Ignore button on the retry prompt"
xdotool mousemove "$bx" "$by"; sleep 0.3; xdotool click 1
wait_gone "An error has occurred" 50 || fail "Ignore was not taken"
finish "Uninstallation is incomplete!" "uninstall, files held open"
touch "$drive_c/release"
wait "$holder"

same "$v2/VST 32bit/Oskel.dll" "$vst2"
same "$v2/ContentLibrary/SmallRoom.oskel" "$library/SmallRoom.oskel"
check_exact "the user's file kept" "$(cat "$own_file" 2> /dev/null)" "$own_text"
gone "${items[2]%%|*}"
gone "$library/MediumHall.oskel"
check_exact "nothing staged beside the items" "$(staging_entries)" ""

scenario_end
