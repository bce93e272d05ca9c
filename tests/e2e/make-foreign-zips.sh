#!/usr/bin/env bash
# Usage: make-foreign-zips.sh PRODUCT_FOLDER OUT_FOLDER
# Zips the product as other tools do, into OUT_FOLDER: zip.zip (Info-ZIP without folder entries),
# 7z.zip, bsdtar.zip, python.zip (Python's zipfile, files only) and macos.zip (with __MACOSX/,
# ._* and .DS_Store entries). OUT_FOLDER is left untouched when it was made from the same inputs
# (OUT_FOLDER.stamp): the archives carry the time they were made, and would be packed anew.
# Exits with 77 when one of the tools is missing.
set -euo pipefail
src="$1"
out="$2"

# Exit status 77: a tool is missing, and the installers of these archives cannot be made.
for tool in zip 7z bsdtar python3; do
    command -v "$tool" > /dev/null || { echo "make-foreign-zips.sh: $tool is missing (scripts/test installs it)" >&2; exit 77; }
done

stamp="$( { cat "$0"; cd "$src" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum; } | sha256sum)"
[ -d "$out" ] && [ "$(cat "$out.stamp" 2> /dev/null)" = "$stamp" ] && exit 0

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
rm -rf "$out"
mkdir -p "$out"
cp -a "$src" "$work/product"
cd "$work/product"

zip -q -r -D "$out/zip.zip" .
7z a -bd -tzip "$out/7z.zip" . > /dev/null
bsdtar -a -cf "$out/bsdtar.zip" ./*
python3 - "$out/python.zip" <<'PYTHON'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for folder, _, files in os.walk("."):
        for f in files:
            z.write(os.path.join(folder, f))
PYTHON
mkdir -p __MACOSX/ContentLibrary
echo "resource fork" > __MACOSX/ContentLibrary/._SmallRoom.oskel
echo "finder" > .DS_Store
echo "finder" > ContentLibrary/.DS_Store
zip -q -r "$out/macos.zip" .

echo "$stamp" > "$out.stamp"
