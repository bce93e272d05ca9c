# Helpers of the Windows scenarios: the installer under Wine, in the virtual desktop of
# $WINEPREFIX (keyboard input reaches message boxes only there), driven with real clicks and keys.
# Window texts are read off screenshots (screen_text.py) and compared with what the installer
# should show through ocr_match.py, which forgives the OCR's known confusions.
# Sourced after setting exe and, where screenshots are kept, shots.
windows_here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
shots="${shots:-}"
work="$(mktemp -d /tmp/pluginsetup-wine.XXXXXX)"
trap 'rm -rf "$work"' EXIT
KEYS_TO_WINDOW=1
source "$windows_here/../e2e/lib.sh"

drive_c="$WINEPREFIX/drive_c"
# Where a process that is not a WoW64 one (the twin, 32-bit Windows) puts the 32-bit plug-ins, and
# the library in every case.
vst2="$drive_c/Program Files/VSTPlugins/Wendral"
vst3="$drive_c/Program Files/Common Files/VST3/Wendral"
library="$drive_c/ProgramData/Wendral/Oskel/Library.Oskel"
screen="$work/screen.png"
failures=0

fail() {
    echo "FAIL: $*"
    [ -f "$screen" ] && cp "$screen" /tmp/pluginsetup-wine-failure.png 2> /dev/null \
        && echo "  (last screenshot: /tmp/pluginsetup-wine-failure.png)"
    wineserver -k 2> /dev/null
    exit 1
}

failed() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Checks that let the scenario go on, so that one run reports every difference: $1 names the
# check, $2 is what was read, $3 what should be there.
check() {
    if python3 "$windows_here/ocr_match.py" equal "$2" "$3"; then
        echo "ok: $1"
    else
        failed "$1: expected [$3], read [$2]"
    fi
}

check_contains() {
    if python3 "$windows_here/ocr_match.py" contains "$2" "$3"; then
        echo "ok: $1"
    else
        failed "$1: no [$3] in"
        sed 's/^/    | /' <<< "$2"
    fi
}

# check_section WHAT TEXT HEADING LINE...: the lines under HEADING are the LINEs, one by one.
check_section() {
    local what="$1" text="$2"
    shift 2
    if python3 "$windows_here/ocr_match.py" section "$text" "$@"; then
        echo "ok: $what"
    else
        failed "$what: under [$1] not exactly [${*:2}] in"
        sed 's/^/    | /' <<< "$text"
    fi
}

# For values that are not read off the screen, or where a space matters (the drive key).
check_exact() {
    if [ "$2" = "$3" ]; then
        echo "ok: $1"
    else
        failed "$1: expected [$3], found [$2]"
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
    python3 "$windows_here/screen_text.py" "$screen" "${boxes[@]}"
}

# The text of the message box window $1, right of its icon (--block), or its drive key (--drive-key).
box_text() {
    geometry "$1" || return 1
    python3 "$windows_here/screen_text.py" "$screen" "${2:---block}" "$(( gx + 100 )),$gy,$(( gw - 100 )),$gh"
}

# The owner and access list of Windows path $1 in SDDL, or "error N" (tests/windows/AccessProbe.c,
# built on first use).
sddl_of() {
    local probe="$work/AccessProbe.exe"
    if [ ! -f "$probe" ]; then
        x86_64-w64-mingw32-gcc -municode -O1 -o "$probe" "$windows_here/AccessProbe.c" > "$work/probe.log" 2>&1 \
            || { cat "$work/probe.log" >&2; fail "could not build the access probe"; }
    fi
    "${WINE:-wine}" "$probe" "$1" 2> /dev/null | tr -d '\r' | cut -f 2
}

# The text of box $1 once the box is drawn whole: read from fresh screenshots until two reads agree
# (on a loaded machine the first one may catch the box half painted).
settled_box_text() {
    local previous="" text tries
    for tries in 1 2 3 4 5; do
        text="$(box_text "$1")" || return 1
        [ "$text" = "$previous" ] && break
        previous="$text"
        snap 1
    done
    printf '%s\n' "$text"
}

keep_screenshot() {
    [ -n "${shots:-}" ] || return 0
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
ROW_NAMES=("Oskel Content Library" "VST 32bit" "VST 64bit" "VST3 32bit" "VST3 64bit" "AAX 64bit")

# Checks every tile and the main button of the last screenshot: $1 names the run, $2 to $7 are
# the six rows' folders in row order, "-" for a row that is not enabled (its name then ends in
# " (not enabled)" and its folder is not read).
check_rows() {
    local run="$1" boxes=() texts i
    shift
    local folders=("$@")
    for i in 0 1 2 3 4 5; do
        boxes+=("$(label_box $i)")
        [ "${folders[$i]}" = "-" ] || boxes+=("$(folder_box $i)")
    done
    mapfile -t texts < <(client_text "${boxes[@]}" "$MAIN_BUTTON_TEXT")
    local n=0
    for i in 0 1 2 3 4 5; do
        if [ "${folders[$i]}" = "-" ]; then
            check "$run: ${ROW_NAMES[$i]} tile" "${texts[$n]:-}" "${ROW_NAMES[$i]} (not enabled)"
            n=$((n + 1))
        else
            check "$run: ${ROW_NAMES[$i]} tile" "${texts[$n]:-}" "${ROW_NAMES[$i]}"
            check "$run: ${ROW_NAMES[$i]} folder" "${texts[$((n + 1))]:-}" "${folders[$i]}"
            n=$((n + 2))
        fi
    done
    check "$run: main button" "${texts[$n]:-}" "Install Now!"
}

# The licence page of the last started installer: its first line of text and "I Agree".
check_licence_page() {
    snap 1.5
    local texts
    mapfile -t texts < <(client_text 10,105,760,22 "$MAIN_BUTTON_TEXT")
    check "licence text" "${texts[0]:-}" "$(head -n 1 "$product/metaData/license.txt")"
    check "licence button" "${texts[1]:-}" "I Agree"
    keep_screenshot windows-licence
}

start_installer() {
    wait_gone PluginSetup 100 || true
    "${WINE:-wine}" "$exe" > "$work/wine.log" 2>&1 &
    pid=$!
    w=$(wait_window PluginSetup) || { sed 's/^/  wine: /' "$work/wine.log" | tail -n 20; fail "no main window ($1)"; }
    locate_wizard "$w"
}

agree() {
    click_client $WIZARD_MAIN_BUTTON_X $WIZARD_MAIN_BUTTON_Y      # I Agree
    sleep 3                                                     # the licence fades out
    wait_prepared || fail "the preparation did not end"
    snap
}

# Waits for the end box $1 of the run $2, answers it and checks the exit code.
finish() {
    local title="$1" run="$2"
    wait_window "$title" > /dev/null || fail "no \"$title\" box ($run)"
    answer_box "$title" || fail "\"$title\" not answered ($run)"
    wait "$pid"
    local code=$?
    [ "$code" -eq 0 ] || fail "the $run run exited with $code"
    echo "ok: $run: \"$title\", exit code 0"
}

# Opens the folder chooser with the "..." of the VST 32bit row and types the folder $1 into it.
choose_vst32_folder() {
    click_client 763 212
    local chooser
    chooser=$(wait_window "Choose a new directory") || fail "the folder chooser did not open"
    sleep 0.5
    geometry "$chooser"
    click_at "$chooser" $(( gw * 2 / 3 )) $(( gh - 47 ))          # its folder name field
    xdotool type --delay 20 "$1"
    xdotool key Return
    wait_gone "Choose a new directory" || fail "the folder chooser did not close"
    echo "ok: the folder chooser opened and took $1"
}

# Presses "Install Now!" and confirms the summary; prints the summary's text.
install_now() {
    click_client $WIZARD_MAIN_BUTTON_X $WIZARD_MAIN_BUTTON_Y
    local box
    box=$(wait_window "Please confirm the installation settings:") || fail "no summary ($1)"
    snap
    settled_box_text "$box"
    [ -z "${2:-}" ] || keep_screenshot "$2"
    answer_box "Please confirm the installation settings:" || fail "summary not answered ($1)"
}

# Presses "Uninstall" and confirms; prints the list of what goes.
uninstall_now() {
    click_client 745 90
    local box
    box=$(wait_window "Uninstalling: ") || fail "no uninstall confirmation ($1)"
    snap
    settled_box_text "$box"
    answer_box "Uninstalling: " || fail "uninstall not confirmed ($1)"
}

# $2 (in the prefix) holds the bytes of $1 (a file or a whole folder).
same() {
    if [ -d "$1" ]; then
        diff -r "$1" "$2" > /dev/null 2>&1 || failed "${2#"$drive_c/"} differs from ${1}"
    else
        cmp -s "$1" "$2" || failed "${2#"$drive_c/"} differs from ${1}"
    fi
}

gone() {
    [ -e "$1" ] && failed "${1#"$drive_c/"} was not removed"
    return 0
}

setting() {
    sed -n "s/.*name=\"$1\" val=\"\\([^\"]*\\)\".*/\\1/p" "$drive_c/ProgramData/Wendral/PluginSetup/PluginSetup.settings"
}

# Removes everything an earlier run of the installer wrote to the prefix.
clean_prefix() {
    wineserver -k 2> /dev/null || true
    local folder
    for folder in "Program Files/VSTPlugins" "Program Files/Common Files/VST3" "Program Files/Common Files/Avid" \
                  "Program Files (x86)/VSTPlugins" "Program Files (x86)/Common Files/VST3" \
                  "Program Files (x86)/Common Files/Avid" "ProgramData/Wendral" "Studio" "dll-probes"; do
        if [ -e "$drive_c/$folder" ]; then
            chmod -R u+w "$drive_c/$folder"
            rm -rf "${drive_c:?}/$folder"
        fi
    done
}

scenario_end() {
    wineserver -w
    [ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
    echo "scenario finished"
}
