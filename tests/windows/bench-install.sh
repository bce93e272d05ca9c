#!/usr/bin/env bash
# One install of a large product through the wizard, timed, for scripts/bench-windows: licence,
# "I Agree", "Install Now!", the summary confirmed, "Installation has finished!" answered, the
# exit code 0. Then the library's files are the ZIP's ContentLibrary entries, and ENTRY (the ZIP's
# name of one library file, the large one) is byte-identical to what unzip inflates from the ZIP
# (its CRC-32 checked), compared with cmp. The installed files are removed again at the end.
#
# Appends to RESULTS one line of figures:
#   windows_install startup=S install=S peak_rss_mb=MB archive_bytes=B entry_bytes=B
# startup: from starting the exe to its window; install: from the summary's confirmation to the
# "Installation has finished!" box, each to about 0.2 s (the windows are polled); peak_rss_mb:
# VmHWM of the installer's Wine process (the largest among the processes that run the exe), read
# from /proc while the finished box shows and the process still runs, so the peak of its whole
# run up to there, and sampled every 0.5 s from its window on: the larger of the two, as the
# kernel may report a lower peak later (it takes the figure up to date only at some events).
#
# Usage: bench-install.sh EXE PRODUCT_ZIP ENTRY RESULTS
set -u
exe="$1"
zip="$2"
entry="$3"
results="$4"
source "$(dirname "$0")/lib.sh"

case "$entry" in
    ContentLibrary/*) installed="$library/${entry#ContentLibrary/}" ;;
    *) fail "$entry is no file of the content library" ;;
esac
# An install may take minutes under Wine on a loaded machine.
install_limit=1200

# The processes of Wine's loader that run the exe in this prefix: a script given the exe's path
# has it in its command line too, but not a Wine loader as its program, and another prefix's
# installers may run beside this one.
installer_pids() {
    local dir name
    name="$(basename "$exe")"
    for dir in /proc/[0-9]*; do
        case "$(readlink "$dir/exe" 2> /dev/null)" in
            */wine*) ;;
            *) continue ;;
        esac
        tr '\0' '\n' < "$dir/cmdline" 2> /dev/null | grep -qiF "$name" || continue
        tr '\0' '\n' < "$dir/environ" 2> /dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "${dir#/proc/}"
    done
}

# The largest VmHWM of processes $@, in kB (0 when none is left); builtins only, so that the
# sampling takes no CPU from the pass it measures.
peak_kb() {
    local p key value unit peak=0
    for p in "$@"; do
        while read -r key value unit; do
            [ "$key" = "VmHWM:" ] && [ "$value" -gt "$peak" ] && peak=$value
        done 2> /dev/null < "/proc/$p/status" || true
    done
    echo "$peak"
}

clean_prefix

echo "--- the installer with $(basename "$zip") embedded"
launched=$EPOCHREALTIME
start_installer "bench"
startup=$(python3 -c "print(f'{$EPOCHREALTIME - $launched:.2f}')")

mapfile -t pids < <(installer_pids)
[ ${#pids[@]} -gt 0 ] || fail "no Wine process runs $(basename "$exe")"
sampled="$work/sampled-kb"
echo 0 > "$sampled"
(
    peak=0
    while :; do
        now=$(peak_kb "${pids[@]}")
        [ "$now" -gt "$peak" ] && { peak=$now; echo "$peak" > "$sampled"; }
        sleep 0.5
    done
) &
sampler=$!
trap 'kill $sampler 2> /dev/null; rm -rf "$work"' EXIT

agree
click_client $WIZARD_MAIN_BUTTON_X $WIZARD_MAIN_BUTTON_Y         # Install Now!
wait_window "Please confirm the installation settings:" > /dev/null || fail "no summary"
answer_box "Please confirm the installation settings:" || fail "summary not answered"
confirmed=$EPOCHREALTIME
echo "ok: summary confirmed, installing ..."

finished="Installation has finished!"
while ! xdotool search --onlyvisible --name "^$finished\$" > /dev/null 2>&1; do
    if ! kill -0 "$pid" 2> /dev/null; then
        snap 0
        sed 's/^/  wine: /' "$work/wine.log" | tail -n 20
        fail "the installer ended before \"$finished\""
    fi
    if [ $(( ${EPOCHREALTIME%.*} - ${confirmed%.*} )) -gt $install_limit ]; then
        snap 0
        wait_window "$finished" 1 > /dev/null
        fail "no \"$finished\" within $install_limit s"
    fi
    sleep 0.1
done
install=$(python3 -c "print(f'{$EPOCHREALTIME - $confirmed:.2f}')")
at_end=$(peak_kb "${pids[@]}")
kill $sampler 2> /dev/null
wait $sampler 2> /dev/null
during=$(cat "$sampled")
echo "ok: \"$finished\" after $install s; VmHWM $at_end kB at that box, $during kB sampled before"
[ "$at_end" -gt 0 ] || echo "  (the process could not be read at the box: the figure is the sampled one)"
peak=$(( at_end > during ? at_end : during ))

answer_box "$finished" || fail "\"$finished\" not answered"
wait "$pid"
code=$?
[ "$code" -eq 0 ] || fail "the installer exited with $code"
echo "ok: exit code 0"

expected_files="$(unzip -Z1 "$zip" | sed -n 's|^ContentLibrary/\(.*[^/]\)$|\1|p' | sort)"
check_exact "the library's files are the ZIP's" "$(cd "$library" && find . -type f | sed 's|^\./||' | sort)" "$expected_files"
# unzip checks the entry's CRC-32 as it inflates: what cmp reads is the product's file.
unzip -p "$zip" "$entry" | cmp - "$installed"
statuses=("${PIPESTATUS[@]}")
if [ "${statuses[1]}" -ne 0 ]; then
    failed "${installed#"$drive_c/"} differs from $entry of the product (cmp: ${statuses[1]}, unzip: ${statuses[0]})"
elif [ "${statuses[0]}" -ne 0 ]; then
    failed "unzip could not inflate $entry from $zip (exit code ${statuses[0]})"
else
    echo "ok: ${installed#"$drive_c/"} is byte-identical to $entry of the product (cmp)"
fi
entry_bytes=$(stat -c %s "$installed" 2> /dev/null || echo 0)

clean_prefix
[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
printf 'windows_install startup=%s install=%s peak_rss_mb=%.1f archive_bytes=%s entry_bytes=%s\n' \
    "$startup" "$install" "$(python3 -c "print($peak / 1024)")" "$(stat -c %s "$zip")" "$entry_bytes" >> "$results"
echo "scenario finished"
