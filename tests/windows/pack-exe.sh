#!/usr/bin/env bash
# A vendor's one command: pluginsetup-pack --exe DIR --sign CERT.pfx PRODUCT.zip, from a product
# folder (the demo product unless another is given) zipped on macOS (no folder entries of its
# own kind, __MACOSX/ and .DS_Store entries) to DIR/Oskel-<version>-Setup.exe, signed with a
# throw-away certificate whose password comes from the environment. Checks what it prints (path, size, SHA-256, the missing time stamp), that the
# password is nowhere in it, the signature (osslsigncode verify against the certificate), and
# that the file passes tests/windows/check_exe.py (which --exe runs too).
# The file it makes is the update of the Windows scenario (tests/windows/wow64-scenario.sh).
# Usage: pack-exe.sh DIR [PRODUCT]   (DIR is made anew; the builds are kept in build-pack/ and reused)
set -u
source "$(dirname "$0")/../../scripts/common.sh"
set +e
dir="$1"
product="${2:-$PROJECT_DIR/demo/product}"
version="$(tr -d '\r\n' < "$product/metaData/version.txt")"
failures=0
check() {
    if eval "$1"; then echo "ok    $2"; else echo "FAIL  $2"; failures=$((failures + 1)); fi
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
make_test_certificate "$work/certificate"
mkdir -p "$work/product"
cp -a "$product/." "$work/product/"
(
    cd "$work/product" && mkdir -p __MACOSX/ContentLibrary && echo fork > __MACOSX/ContentLibrary/._Plate.oskel &&
    echo finder > .DS_Store && zip -q -r -D "$work/Oskel.zip" .
) || { echo "could not zip the product"; exit 1; }

launcher=()
command -v ccache > /dev/null && launcher=(CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache)
password="$(cat "$work/certificate/password")"
rm -rf "$dir"
env "${launcher[@]}" PLUGINSETUP_SIGN_PASSWORD="$password" \
    "$BUILD_DIR/tools/pluginsetup-pack" --exe "$dir" --sign "$work/certificate/cert.pfx" "$work/Oskel.zip" \
    > "$work/out" 2> "$work/err"
status=$?
shipped="$dir/Oskel-$version-Setup.exe"

check '[ $status -eq 0 ]' "pluginsetup-pack exits with 0 (it exited with $status; its log: $work/err)"
[ $status -eq 0 ] || { tail -n 30 "$work/err"; exit 1; }
check 'grep -q "macOS metadata entries left out" "$work/out"' "the macOS metadata is left out, with a warning"
check 'grep -qxF "Windows installer: $shipped" "$work/out"' "it names $shipped"
check '[ "$(ls -A "$dir" | sort | paste -sd " ")" = "Oskel-$version-Setup.exe Oskel-$version-Setup.exe.sha256" ]' \
    "DIR holds the installer and its .sha256 line, nothing else"
check '(cd "$dir" && sha256sum -c --quiet "Oskel-$version-Setup.exe.sha256")' "sha256sum -c accepts the .sha256 line"
check 'grep -qxF "  size:    $(stat -c %s "$shipped") bytes" "$work/out"' "it prints the size"
check 'grep -qxF "  SHA-256: $(sha256sum "$shipped" | cut -d " " -f 1) (Oskel-$version-Setup.exe.sha256)" "$work/out"' \
    "it prints the SHA-256 and names the .sha256 file"
check 'grep -q "not time-stamped" "$work/out"' "it says that the signature is not time-stamped"
check '! grep -qF "$password" "$work/out" "$work/err"' "the password is in none of its output"
check 'grep -q "^all checks passed" "$work/err"' "check_exe.py passes on the signed file (PE32 GUI, manifest, payload)"
check 'osslsigncode verify -in "$shipped" -CAfile "$work/certificate/cert.pem" > "$work/verify" 2>&1' \
    "osslsigncode verifies the signature against the certificate"
check 'grep -q "Text description: Oskel" "$work/verify" && grep -q "SHA256" "$work/verify"' "signed with SHA-256 and the product's name"

[ $failures -eq 0 ] && echo "the one command passed"
exit $((failures > 0))
