#!/usr/bin/env bash
# Usage: expect-exit-code.sh EXECUTABLE CODE BOX_TITLE
# Starts the executable, waits for the box with BOX_TITLE, presses Return on it and checks
# that the process ends with CODE.
set -u
exe="$1"; expected="$2"; title="$3"

"$exe" &
pid=$!

window=""
for _ in $(seq 300); do
    window=$(xdotool search --name "^${title}\$" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done

if [ -z "$window" ]; then
    echo "no window titled '$title' appeared"
    kill "$pid" 2>/dev/null
    exit 1
fi

# Give the box its keyboard focus, then press its button.
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window" 2>/dev/null
sleep 0.3
xdotool key --window "$window" Return
sleep 0.5
xdotool search --name "^${title}\$" >/dev/null 2>&1 && xdotool key Return 2>/dev/null

for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done

if kill -0 "$pid" 2>/dev/null; then
    echo "the installer did not end after its box was dismissed"
    kill "$pid"
    exit 1
fi

wait "$pid"
code=$?
# POSIX keeps only the low eight bits of a process's return value (2002 arrives as 210);
# Windows keeps all of it.
expected=$(( expected & 255 ))
echo "exit code $code (expected $expected)"
[ "$code" -eq "$expected" ]
