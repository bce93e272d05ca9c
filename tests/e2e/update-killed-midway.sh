#!/usr/bin/env bash
# Runs inside scripts/sandbox: installs the product with its installer, then runs the installer of
# the next version again and again, killed (kill -9) at a spread of moments after the summary was
# confirmed. After every kill, each installed item must hold, file by file, the old or the new
# bytes: nothing missing, short or foreign, the user's own file kept; only staging entries
# (".pluginsetup~...") may lie beside the items. A last, whole update must then leave exactly the
# new version plus the user's file, and no staging entry anywhere. At least one kill must have
# landed inside the pass, or the scenario proved nothing.
# Usage: update-killed-midway.sh OLD_EXECUTABLE OLD_PRODUCT NEW_EXECUTABLE NEW_PRODUCT
set -u
source "$(dirname "$0")/lib.sh"
old_exe="$1"
v1="$2"
new_exe="$3"
v2="$4"
pid=""

fail() { echo "FAIL: $*"; [ -n "$pid" ] && kill -9 "$pid" 2> /dev/null; exit 1; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Installed item | its entry in the product folder. On Linux the program-files folder is /usr and
# the 64-bit one is empty (64-bit plug-ins go below /); the library goes below /opt.
library=/opt/Wendral/Oskel/Library.Oskel
items=(
    "/usr/VSTPlugins/Wendral/Oskel.dll|VST 32bit/Oskel.dll"
    "/VSTPlugins/Wendral/Oskel.dll|VST 64bit/Oskel.dll"
    "/usr/Common Files/VST3/Wendral/Oskel.vst3|VST3 32bit/Oskel.vst3"
    "/Common Files/VST3/Wendral/Oskel.vst3|VST3 64bit/Oskel.vst3"
    "/Common Files/Avid/Audio/Plug-Ins/Wendral/Oskel.aaxplugin|AAX/Oskel.aaxplugin"
    "$library|ContentLibrary"
)
install_roots=(/usr/VSTPlugins "/usr/Common Files" /VSTPlugins "/Common Files" /opt/Wendral)
own_file="$library/My Room.wav"
own_text="my own impulse"

# The update must really differ from what it replaces, or the comparisons below prove nothing:
# every file both versions have changes its size, and the library loses one file and gains one.
for entry in "${items[@]}"; do
    rel="${entry#*|}"
    [ -e "$v1/$rel" ] && [ -e "$v2/$rel" ] || fail "the products lack $rel"
    while IFS= read -r -d '' f; do
        [ ! -f "$v2/$rel$f" ] || [ "$(stat -c %s "$v1/$rel$f")" != "$(stat -c %s "$v2/$rel$f")" ] \
            || fail "$rel$f has the same size in both products"
    done < <(find "$v1/$rel" -type f -printf '/%P\0' | sed -z 's|^/$||')
done
[ -n "$(cd "$v1/ContentLibrary" && find . -type f -exec test ! -e "$v2/ContentLibrary/{}" \; -print)" ] \
    && [ -n "$(cd "$v2/ContentLibrary" && find . -type f -exec test ! -e "$v1/ContentLibrary/{}" \; -print)" ] \
    || fail "the update neither removes nor adds a library file"

problems=()
problem() { problems+=("$*"); }

source "$(dirname "$0")/item-versions.sh"

# Presses Return in the summary box and returns as soon as it has gone: the pass starts then.
confirm_summary() {
    local box="Please confirm the installation settings:" w
    w=$(wait_window "$box") || return 1
    for _ in 1 2 3 4; do
        sleep 0.4
        timeout 3 xdotool windowfocus --sync "$w" > /dev/null 2>&1 || true
        xdotool key Return
        for _ in $(seq 100); do
            xdotool search --onlyvisible --name "^${box}\$" > /dev/null 2>&1 || return 0
            sleep 0.01
        done
    done
    return 1
}

# The first version, installed whole. The Avid folder makes the AAX target part of it.
mkdir -p "/Common Files/Avid/Audio/Plug-Ins"
start_and_agree "$old_exe" || fail "no main window (first version)"
click_until_window "$w" $WIZARD_MAIN_BUTTON_X $WIZARD_MAIN_BUTTON_Y "Please confirm the installation settings:"           # Install Now!
answer_box "Please confirm the installation settings:" || fail "no summary (first version)"
answer_box "Installation has finished!" || fail "no end box (first version)"
wait "$pid"; code=$?; pid=""
[ "$code" -eq 0 ] || fail "the first version's installer exited with $code"
for entry in "${items[@]}"; do
    check_item "${entry%%|*}" "${entry#*|}" killed
    [ "$item_state" = v1 ] || fail "${entry%%|*} after installing the first version: $item_state ${problems[*]}"
done
echo "$own_text" > "$own_file" || fail "cannot write the user's file"

# The update, killed ever later. The wizard spends 50 ms on each new line of its log, so steps of a
# round length would hit every target at the same point of its work: 187 ms shifts the point each
# time.
failures=()
runs=0
landed=0
for delay in $(seq 0 187 2431); do
    start_and_agree "$new_exe" || fail "no main window (update killed at $delay ms)"
    click_until_window "$w" $WIZARD_MAIN_BUTTON_X $WIZARD_MAIN_BUTTON_Y "Please confirm the installation settings:"       # Install Now!
    confirm_summary || fail "summary not confirmed (update killed at $delay ms)"
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    boxes=$(xdotool search --onlyvisible --name '^(An error has occurred|Internal Error|Error|Installation canceled!|Installation has finished!)$' \
            getwindowname %@ 2> /dev/null | tr '\n' ',')
    ended=""
    if ! kill -9 "$pid" 2> /dev/null; then
        wait "$pid"; ended="the installer had ended before the kill (exit code $?)"
    fi
    wait "$pid" 2> /dev/null
    pid=""
    runs=$((runs + 1))

    check_all killed
    [ -n "$ended" ] && problem "$ended"
    when="during the update"

    # A kill that landed inside the pass leaves an item between versions, or a staging entry
    # beside one (the next run's preparation removes the earlier run's first).
    if [[ "$state_line" == *mixed* ]] || { [[ "$state_line" == *": v1"* ]] && [[ "$state_line" == *": v2"* ]]; } \
       || [ -n "$(find "${install_roots[@]}" -xdev -name '.pluginsetup~*' -print -quit 2> /dev/null)" ]; then
        landed=$((landed + 1))
        when="inside the pass"
    fi

    [ "$boxes" = "Installation has finished!," ] && when="after the end box"
    if [ -n "$boxes" ] && [ "$boxes" != "Installation has finished!," ]; then
        problem "a box was up at the kill: ${boxes%,}"
    fi
    if [ ${#problems[@]} -eq 0 ]; then
        echo "killed at $delay ms ($when):$state_line"
    else
        echo "FAIL: killed at $delay ms ($when):$state_line"
        printf '    %s\n' "${problems[@]}"
        failures+=("$delay ms")
    fi
done

# A whole update over whatever the kills left.
start_and_agree "$new_exe" || fail "no main window (whole update)"
click_until_window "$w" $WIZARD_MAIN_BUTTON_X $WIZARD_MAIN_BUTTON_Y "Please confirm the installation settings:"           # Install Now!
confirm_summary || fail "summary not confirmed (whole update)"
start=$(now_ms)
wait_window "Installation has finished!" > /dev/null || fail "the whole update did not finish"
took=$(( $(now_ms) - start ))
answer_box "Installation has finished!" || fail "end box not answered (whole update)"
wait "$pid"; code=$?; pid=""
[ "$code" -eq 0 ] || fail "the whole update exited with $code"

check_all final
while IFS= read -r -d '' f; do
    problem "$f: staging entry left"
done < <(find "${install_roots[@]}" -xdev -name '.pluginsetup~*' -print0 2> /dev/null)
echo "whole update: about $took ms from the confirmation to the end box;$state_line"
if [ ${#problems[@]} -gt 0 ]; then
    echo "FAIL: after the whole update"
    printf '    %s\n' "${problems[@]}"
    failures+=("the whole update")
fi

echo "$landed of $runs kills landed inside the pass"
[ "$landed" -gt 0 ] || failures+=("no kill landed inside the pass")
[ ${#failures[@]} -eq 0 ] || fail "${#failures[@]} of $((runs + 1)) runs: ${failures[*]}"
echo "scenario finished"
