#!/usr/bin/env bash
# Usage: expect-exit-code.sh EXECUTABLE CODE BOX_TITLE [BOXES]
# Starts the executable and answers BOXES (default 1) boxes titled BOX_TITLE one after the other,
# each of which must stay open until its button is pressed; then checks that no further box
# comes and that the process ends with CODE.
set -u
exe="$1"; expected="$2"; title="$3"; boxes="${4:-1}"

"$exe" &
pid=$!
seen=" "

fail() { echo "FAIL: $*"; kill "$pid" 2> /dev/null; exit 1; }

# Prints the id of a visible box titled $title not answered yet, waiting up to $1 tenths of a second.
next_box() {
    local w
    for _ in $(seq "$1"); do
        for w in $(xdotool search --onlyvisible --name "^${title}\$" 2> /dev/null); do
            case "$seen" in *" $w "*) ;; *) echo "$w"; return 0 ;; esac
        done
        kill -0 "$pid" 2> /dev/null || return 1
        sleep 0.1
    done
    return 1
}

for n in $(seq "$boxes"); do
    window=$(next_box 300) || fail "box $n of $boxes titled '$title' did not appear"

    # It must wait for its button, not close by itself.
    sleep 0.7
    xdotool search --onlyvisible --name "^${title}\$" 2> /dev/null | grep -qx "$window" \
        || fail "box $n of $boxes closed without its button being pressed"

    # Give the box its keyboard focus, then press its button as a keyboard would (a key sent to
    # the box alone loses its release when the box closes, and the next box would take the key
    # for still held down); again, if the first press came early.
    seen="$seen$window "
    for _ in 1 2 3; do
        timeout 3 xdotool windowfocus --sync "$window" > /dev/null 2>&1 || true
        sleep 0.3
        xdotool key Return
        sleep 0.5
        xdotool search --onlyvisible --name "^${title}\$" 2> /dev/null | grep -qx "$window" || break
    done
    echo "box $n answered"
done

next_box 10 > /dev/null && fail "one more box than $boxes appeared"

for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done

kill -0 "$pid" 2>/dev/null && fail "the installer did not end after its boxes were answered"

wait "$pid"
code=$?
# POSIX keeps only the low eight bits of a process's return value (2002 arrives as 210);
# Windows keeps all of it.
expected=$(( expected & 255 ))
echo "exit code $code (expected $expected)"
[ "$code" -eq "$expected" ]
