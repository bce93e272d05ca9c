#!/usr/bin/env bash
# Makes the next version of a product folder for update tests: version 1.0.4, every payload file
# different from the one before, one library file dropped and one added, one file added to the
# AAX bundle. Prints nothing; the folder DEST is made anew.
#
# Usage: make-next-version.sh PRODUCT DEST
set -eu
src="$1"
dest="$2"
rm -rf "$dest"
mkdir -p "$dest"
cp -a "$src/." "$dest/"
echo 1.0.4 > "$dest/metaData/version.txt"
find "$dest" -type f ! -path "$dest/metaData/*" -print0 | while IFS= read -r -d '' f; do
    printf '\n1.0.4 of %s\n' "${f#"$dest/"}" >> "$f"
done
rm "$dest/ContentLibrary/Plate.oskel"
echo "Cathedral, new in 1.0.4" > "$dest/ContentLibrary/Cathedral.oskel"
echo "What changed in 1.0.4" > "$dest/AAX/Oskel.aaxplugin/Contents/Resources/Changes.txt"
