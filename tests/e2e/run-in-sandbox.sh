#!/usr/bin/env bash
# Usage: run-in-sandbox.sh [--expect-no-changes] SCENARIO ARGS...
# Runs a scenario in scripts/sandbox (exit 77, a skip, where the sandbox is refused) and,
# if asked, checks that the installer wrote nothing at all.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
expect_none=0
if [ "${1:-}" = "--expect-no-changes" ]; then expect_none=1; shift; fi

changes="$(mktemp -d /tmp/pluginsetup-changes.XXXXXX)"
trap 'rm -rf "$changes"' EXIT

status=0
"$here/../../scripts/sandbox" --changes "$changes" bash "$@" || status=$?

# Screenshots taken inside land in the throw-away layer: bring them out.
if [ -n "${SCREENSHOTS:-}" ] && [ -d "$changes$SCREENSHOTS" ]; then
    mkdir -p "$SCREENSHOTS"
    cp -a "$changes$SCREENSHOTS/." "$SCREENSHOTS/"
    rm -rf "${changes:?}$SCREENSHOTS"
fi

[ $status -eq 0 ] || exit $status

if [ $expect_none -eq 1 ]; then
    written="$(cd "$changes" && find . \( -type f -o -type l \) ! -path './root/.*')"
    [ -z "$written" ] || { echo "FAIL: files were written:"; echo "$written"; exit 1; }
fi
exit 0
