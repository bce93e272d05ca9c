#!/usr/bin/env bash
# Usage: internal-error-rounds.sh EXECUTABLE [ROUNDS]
# The real installer over a product whose "VST 32bit/" folder lacks its plug-in, driven with real
# clicks ROUNDS times (default 12), with the timing varied from round to round and every other
# round under CPU load. After "I Agree" the "Internal Error" box must come, wait for its button,
# and from then on no click on "Install Now!" may open anything: the installer must end by
# itself with exit code 3000 (184 on Linux, which keeps the low eight bits).
#   Round kinds: "answer, then click" clicks only once the box is answered; "click throughout"
#   clicks from "I Agree" on, while the rows are prepared and the box is up.
set -u
source "$(dirname "$0")/../e2e/lib.sh"
exe="$1"; rounds="${2:-12}"
pid=""; hogs=()

stop_hogs() {
    local h
    for h in "${hogs[@]}"; do kill "$h" 2> /dev/null; wait "$h" 2> /dev/null; done
    hogs=()
}

fail() {
    echo "FAIL (round $round): $*"
    screenshot "internal-error-round-$round"
    [ -n "$pid" ] && kill -9 "$pid" 2> /dev/null
    stop_hogs
    exit 1
}

trap stop_hogs EXIT

# A box that must never open once the run is ending.
any_later_box() {
    xdotool search --onlyvisible --name "^Please confirm the installation settings:\$|^Not Enough Space!\$|^Uninstalling: \$" \
        2> /dev/null | head -n 1
}

# Clicks "Install Now!" every $1 milliseconds (one xdotool, so that the clicks come evenly and
# densely) until the installer has ended, for at most $2 clicks; fails as soon as a box opens.
click_until_end() {
    xdotool mousemove --window "$w" $WIZARD_MAIN_BUTTON_X $WIZARD_MAIN_BUTTON_Y 2> /dev/null
    xdotool click --repeat "$2" --delay "$1" 1 2> /dev/null & clicker=$!
    while kill -0 "$clicker" 2> /dev/null; do
        [ -n "$(any_later_box)" ] && { kill "$clicker" 2> /dev/null; fail "a box opened after the internal error"; }
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    kill "$clicker" 2> /dev/null; wait "$clicker" 2> /dev/null
    [ -n "$(any_later_box)" ] && fail "a box opened after the internal error"
    return 0
}

gaps=(7 16 40 11 25 4)
answer_delays=(0.1 0.9 0.3 1.6 0.5 0.2)

for round in $(seq "$rounds"); do
    gap="${gaps[$(( round % ${#gaps[@]} ))]}"
    answer_delay="${answer_delays[$(( (round / 2) % ${#answer_delays[@]} ))]}"
    kind=$(( round % 2 ))

    # Every other pair of rounds under load: two busy loops on the shared cores.
    if [ $(( (round / 2) % 2 )) -eq 1 ]; then
        for _ in 1 2; do ( while :; do :; done ) & hogs+=($!); done
    fi

    wait_gone PluginSetup 100 || true
    "$exe" & pid=$!
    w=$(wait_window PluginSetup) || fail "no window"
    sleep 0.5
    click_at "$w" $WIZARD_MAIN_BUTTON_X $WIZARD_MAIN_BUTTON_Y        # I Agree

    if [ $kind -eq 1 ]; then
        # Clicks while the rows are prepared; the box, once up, takes them.
        xdotool mousemove --window "$w" $WIZARD_MAIN_BUTTON_X $WIZARD_MAIN_BUTTON_Y 2> /dev/null
        xdotool click --repeat 400 --delay "$gap" 1 2> /dev/null & clicker=$!
        for _ in $(seq 100); do
            xdotool search --onlyvisible --name "^Internal Error\$" > /dev/null 2>&1 && break
            [ -n "$(any_later_box)" ] && { kill "$clicker" 2> /dev/null; fail "a box opened before the internal error"; }
            sleep 0.1
        done
        kill "$clicker" 2> /dev/null; wait "$clicker" 2> /dev/null
    fi

    box=$(wait_window "Internal Error") || fail "no Internal Error box"
    sleep "$answer_delay"
    xdotool search --onlyvisible --name "^Internal Error\$" 2> /dev/null | grep -qx "$box" \
        || fail "the Internal Error box closed without its button being pressed"
    answer_box "Internal Error" || fail "the Internal Error box did not take its button"

    click_until_end "$gap" 600

    for _ in $(seq 300); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2> /dev/null && fail "still running 30 s after the Internal Error box was answered"
    wait "$pid"; code=$?; pid=""
    [ "$code" -eq $(( 3000 & 255 )) ] || fail "exit code $code"
    stop_hogs
    echo "round $round (kind $kind, a click every $gap ms, answered after $answer_delay s): ended with 3000"
done
echo "all $rounds rounds ended with 3000, nothing opened after the internal error"
