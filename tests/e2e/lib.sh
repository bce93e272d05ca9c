# Helpers for driving the real installer window with xdotool. Sourced by the scenarios.

# Waits for a window whose title is exactly $1; prints its id.
wait_window() {
    local title="$1" tries="${2:-300}" w=""
    for _ in $(seq "$tries"); do
        w=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1)
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.1
    done
    echo "no window titled '$title'; visible windows:" >&2
    xdotool search --onlyvisible --name . 2>/dev/null | while read -r id; do
        echo "  $id '$(xdotool getwindowname "$id" 2>/dev/null)'" >&2
    done
    return 1
}

wait_gone() {
    local title="$1" tries="${2:-300}"
    for _ in $(seq "$tries"); do
        xdotool search --onlyvisible --name "^${title}\$" > /dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}

# Clicks at client coordinates (x, y) of window $1.
click_at() {
    xdotool mousemove --window "$1" "$2" "$3"
    sleep 0.3
    xdotool click 1
}

# Clicks at (x, y) of window $1 until a window titled $4 shows. A wizard still busy with its
# preparation ignores a click; once the box is up it is modal, and later clicks reach nothing.
click_until_window() {
    for _ in $(seq 12); do
        click_at "$1" "$2" "$3"
        wait_window "$4" 50 > /dev/null 2>&1 && return 0
    done
    wait_window "$4" 10 > /dev/null
}

# Presses a key in the message box titled $1 (the box's default button for Return).
# The key is typed as a keyboard would (XTEST) into the box, which is given the input focus
# first: a key sent to the box alone loses its release when the box closes on the press, and
# JUCE then takes the key for still held down, so the next box's button for that key fires.
# A key can reach the box before it is ready on a busy machine: it is pressed again until the
# box closes. Wine's virtual desktop takes keys only as events sent to the box's own window
# (KEYS_TO_WINDOW=1, set by the Windows scenario).
answer_box() {
    local w
    w=$(wait_window "$1") || return 1
    for _ in 1 2 3 4; do
        sleep 0.4
        if [ -n "${KEYS_TO_WINDOW:-}" ]; then
            xdotool windowactivate --sync "$w" > /dev/null 2>&1 || true
            xdotool key --window "$w" "${2:-Return}"
        else
            timeout 3 xdotool windowfocus --sync "$w" > /dev/null 2>&1 || true
            xdotool key "${2:-Return}"
        fi
        wait_gone "$1" 50 && return 0
    done
    return 1
}

screenshot() {
    [ -n "${SCREENSHOTS:-}" ] || return 0
    mkdir -p "$SCREENSHOTS"
    import -window root "$SCREENSHOTS/$1.png" 2> /dev/null || true
}

# The wizard's client area: "I Agree" and "Install Now!" share (405, 510, 385, 80).
WIZARD_MAIN_BUTTON_X=597
WIZARD_MAIN_BUTTON_Y=550

# Waits until the preparation's search window has stayed away for 1.5 s: a walk of a large tree
# keeps the wizard busy, and a click that lands then starts nothing.
wait_prepared() {
    local quiet=0
    for _ in $(seq 900); do
        if xdotool search --onlyvisible --name "^Search for previously installed" > /dev/null 2>&1; then
            quiet=0
        else
            quiet=$((quiet + 1))
        fi
        [ $quiet -ge 15 ] && return 0
        sleep 0.1
    done
    return 1
}

# Starts the installer $1, waits for its window and presses "I Agree"; sets pid and w. The window
# of an installer that was just killed can outlive it for a moment on a busy machine: the new one
# is looked for only once it has gone.
start_and_agree() {
    wait_gone PluginSetup 100 || true
    "$1" & pid=$!
    w=$(wait_window PluginSetup) || return 1
    sleep 1
    click_at "$w" $WIZARD_MAIN_BUTTON_X $WIZARD_MAIN_BUTTON_Y       # I Agree
    sleep 1.5
    wait_prepared
}

# On the main page past "I Agree": "Uninstall", then "Uninstall Now!", then the end box titled $1
# is answered.
uninstall_through() {
    click_until_window "$w" 745 90 "Uninstalling: " || return 1      # Uninstall (700, 80, 90, 20)
    wait_window "Uninstalling: " > /dev/null || return 1
    answer_box "Uninstalling: " || return 1
    wait_window "$1" > /dev/null || return 1
    answer_box "$1"
}
