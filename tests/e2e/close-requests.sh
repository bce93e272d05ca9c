#!/usr/bin/env bash
# Runs inside scripts/sandbox: the title bar's close button (WM_DELETE_WINDOW) in three phases of
# the real installer. On the licence page it ends the run at once. While the summary box is open it
# is kept: the box still waits for its button, and its "Install Now!" then starts nothing. During a
# pass it is kept too: the pass runs to its end, its end box waits for its button, and then the
# installer ends. Every time with exit code 0.
# Usage: close-requests.sh CLOSE_TOOL EXECUTABLE SLOW_EXECUTABLE SLOW_PRODUCT
set -u
source "$(dirname "$0")/lib.sh"
close_tool="$1"; exe="$2"; slow_exe="$3"; slow_product="$4"
pid=""

fail() { echo "FAIL: $*"; [ -n "$pid" ] && kill -9 "$pid" 2> /dev/null; exit 1; }

# Waits up to $1 tenths of a second for the installer to end; checks its exit code is 0.
expect_end() {
    for _ in $(seq "$1"); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2> /dev/null && fail "$2: still running"
    wait "$pid"; local code=$?
    pid=""
    [ "$code" -eq 0 ] || fail "$2: exit code $code"
}

# The atoms of the close protocol, made and kept as a window manager would.
"$close_tool" --atoms > "/tmp/pluginsetup-atoms.$$" & holder=$!
trap 'kill $holder 2> /dev/null; rm -f "/tmp/pluginsetup-atoms.$$"' EXIT
for _ in $(seq 50); do grep -q ready "/tmp/pluginsetup-atoms.$$" 2> /dev/null && break; sleep 0.1; done
confirm_box="Please confirm the installation settings:"
plugin=/usr/VSTPlugins/Wendral/Oskel.dll

# 1. The licence page.
"$exe" & pid=$!
w=$(wait_window PluginSetup) || fail "no window"
sleep 1
"$close_tool" "$w" || fail "close request not sent"
expect_end 50 "closed on the licence page"
echo "licence page: ended with 0"

# 2. The summary box.
start_and_agree "$exe" || fail "no wizard"
click_until_window "$w" $WIZARD_MAIN_BUTTON_X $WIZARD_MAIN_BUTTON_Y "$confirm_box" || fail "no summary"
"$close_tool" "$w" || fail "close request not sent"
sleep 1.5
wait_window "$confirm_box" 5 > /dev/null || fail "the summary box closed without its button"
kill -0 "$pid" 2> /dev/null || fail "ended while the summary box was open"
answer_box "$confirm_box" || fail "summary not answered"
expect_end 100 "closed with the summary open"
[ -e "$plugin" ] && fail "a pass ran after the close request: $plugin"
echo "summary box: kept open, nothing installed, ended with 0"

# 3. A pass (a product large enough that the pass is still running when the request arrives).
start_and_agree "$slow_exe" || fail "no wizard"
click_until_window "$w" $WIZARD_MAIN_BUTTON_X $WIZARD_MAIN_BUTTON_Y "$confirm_box" || fail "no summary"
answer_box "$confirm_box" || fail "summary not answered"
"$close_tool" "$w" || fail "close request not sent"
wait_window "Installation has finished!" 1200 > /dev/null || fail "the pass did not finish"
sleep 1.5
wait_window "Installation has finished!" 5 > /dev/null || fail "the end box closed without its button"
answer_box "Installation has finished!" || fail "end box not answered"
expect_end 100 "closed during the pass"
cmp -s "$plugin" "$slow_product/VST 32bit/Oskel.dll" || fail "the pass was cut short: $plugin"
diff -r "$slow_product/ContentLibrary" /opt/Wendral/Oskel/Library.Oskel > /dev/null || fail "the library is not whole"
echo "pass: ran to its end, end box answered, ended with 0"
echo "scenario finished"
