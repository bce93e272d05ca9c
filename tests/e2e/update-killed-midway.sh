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

# v1, v2, missing, or what else lies at $1 ($2, $3: the file in each product, either may be empty).
version_of() {
    if [ -L "$1" ]; then echo "a link"
    elif [ ! -e "$1" ]; then echo "missing"
    elif [ ! -f "$1" ]; then echo "not a file"
    elif [ -n "$2" ] && cmp -s "$1" "$2"; then echo "v1"
    elif [ -n "$3" ] && cmp -s "$1" "$3"; then echo "v2"
    else echo "other bytes ($(stat -c %s "$1") bytes)"
    fi
}

# Checks one item. mode "killed": every file the old or the new version, a file only one version
# has may be absent, hidden files inside allowed; mode "final": exactly the new version. Sets
# item_state (v1, v2, mixed) for the report; problems go to the list.
check_item() {
    local path="$1" rel="$2" mode="$3"
    local -A old=() new=() seen=()
    local f state n1=0 n2=0

    if [ -f "$v2/$rel" ]; then
        state=$(version_of "$path" "$v1/$rel" "$v2/$rel")
        item_state="$state"
        case "$mode:$state" in
            killed:v1 | killed:v2 | final:v2) ;;
            final:v1) problem "$path: still the old version's" ;;
            *) problem "$path: $state" ;;
        esac
        return
    fi

    if [ -L "$path" ] || [ ! -d "$path" ]; then
        item_state="missing"
        problem "$path: not a folder"
        return
    fi

    while IFS= read -r -d '' f; do old["$f"]=1; done < <(cd "$v1/$rel" && find . -mindepth 1 -print0)
    while IFS= read -r -d '' f; do new["$f"]=1; done < <(cd "$v2/$rel" && find . -mindepth 1 -print0)

    for f in "${!old[@]}" "${!new[@]}"; do
        [ -n "${seen[$f]:-}" ] && continue
        seen["$f"]=1
        [ -f "$v1/$rel/$f" ] || [ -f "$v2/$rel/$f" ] || continue
        local a="" b=""
        [ -n "${old[$f]:-}" ] && a="$v1/$rel/$f"
        [ -n "${new[$f]:-}" ] && b="$v2/$rel/$f"
        state=$(version_of "$path/$f" "$a" "$b")
        case "$state" in
            v1) n1=$((n1 + 1)) ;;
            v2) n2=$((n2 + 1)) ;;
        esac
        case "$mode:$state" in
            killed:v1 | killed:v2 | final:v2) ;;
            killed:missing) [ -n "$a" ] && [ -n "$b" ] && problem "$path/${f#./}: missing (both versions have it)" ;;
            final:missing) [ -n "$b" ] && problem "$path/${f#./}: missing" ;;
            final:v1) problem "$path/${f#./}: still the old version's" ;;
            *) problem "$path/${f#./}: $state" ;;
        esac
    done

    if [ $n1 -gt 0 ] && [ $n2 -gt 0 ]; then item_state="mixed ($n1 old, $n2 new files)"
    elif [ $n2 -gt 0 ]; then item_state="v2"
    elif [ $n1 -gt 0 ]; then item_state="v1"
    else item_state="empty"
    fi

    # Nothing else inside (after a kill, hidden files are let be: they are for the installer).
    while IFS= read -r -d '' f; do
        [ -n "${old[$f]:-}" ] || [ -n "${new[$f]:-}" ] && continue
        [ "$path/${f#./}" = "$own_file" ] && continue
        [ "$mode" = killed ] && [[ "/${f#./}" == */.* ]] && continue
        problem "$path/${f#./}: foreign entry"
    done < <(cd "$path" && find . -mindepth 1 -print0)
}

# Beside each item only staging entries after a kill, nothing at all at the end.
check_beside() {
    local mode="$1" entry path name
    for entry in "${items[@]}"; do
        path="${entry%%|*}"
        while IFS= read -r -d '' name; do
            name="${name##*/}"
            [ "$name" = "${path##*/}" ] && continue
            [ "$mode" = killed ] && [[ "$name" == .pluginsetup~* ]] && continue
            problem "${path%/*}/$name: left beside the item"
        done < <(find "${path%/*}" -mindepth 1 -maxdepth 1 -print0 2> /dev/null)
    done
}

# The user's file: in the library, or (after a kill) set aside in a staging entry, never lost.
check_own_file() {
    local mode="$1" f
    if [ -f "$own_file" ] && [ "$(cat "$own_file")" = "$own_text" ]; then
        return
    fi
    if [ -e "$own_file" ]; then
        problem "$own_file: changed"
        return
    fi
    if [ "$mode" = killed ]; then
        while IFS= read -r -d '' f; do
            [ "$(cat "$f")" = "$own_text" ] && return
        done < <(find "${library%/*}" -path '*/.pluginsetup~*' -name "${own_file##*/}" -type f -print0)
    fi
    problem "$own_file: the user's file is gone"
}

# Checks everything; state_line tells the state of each item.
check_all() {
    local mode="$1" entry summary=""
    problems=()
    for entry in "${items[@]}"; do
        check_item "${entry%%|*}" "${entry#*|}" "$mode"
        summary+=" ${entry#*|}: $item_state;"
    done
    check_beside "$mode"
    check_own_file "$mode"
    state_line="${summary% ;}"
}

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
