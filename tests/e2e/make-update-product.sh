#!/usr/bin/env bash
# Usage: make-update-product.sh PRODUCT_FOLDER OUT_FOLDER FILLER_BYTES
# Writes the next version of a product (same layout and name) to OUT_FOLDER, for the test that
# kills an update midway: the version is 1.1.0, every file the installer writes has new bytes
# and a new size (a header that no old file starts with, the old bytes, then filler, so neither
# version is a prefix of the other), ContentLibrary/Spring.oskel is gone and
# ContentLibrary/Cathedral.oskel is new. Plug-in binaries and impulse responses get
# FILLER_BYTES more or less of filler each: enough that an installation takes a while, so that
# a kill can land in the middle of it; the filler compresses well, so the installer stays small.
# OUT_FOLDER is left untouched when it was made from the same inputs (OUT_FOLDER.stamp), so that
# the payload is not packed again at every configure.
set -euo pipefail
src="$1"
out="$2"
filler="$3"

stamp="$( { cat "$0"; echo "$filler"; cd "$src" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum; } | sha256sum)"
[ -d "$out" ] && [ "$(cat "$out.stamp" 2> /dev/null)" = "$stamp" ] && exit 0

new="$out.new"
rm -rf "$new"
mkdir -p "$new"
cp -R "$src/." "$new/"

printf '1.1.0' > "$new/metaData/version.txt"
rm "$new/ContentLibrary/Spring.oskel"
cp "$src/ContentLibrary/Spring.oskel" "$new/ContentLibrary/Cathedral.oskel"

n=0
while IFS= read -r -d '' f; do
    rel="${f#"$new/"}"
    n=$((n + 1))
    case "$rel" in
        *.dll | *.vst3 | */Oskel.aaxplugin | *.oskel) size=$((filler + n * 4099)) ;;
        *) size=$((n * 97)) ;;
    esac
    {
        printf '~v2~ Oskel 1.1.0: %s\n' "$rel"
        cat "$f"
        head -c "$size" < <(yes "Oskel 1.1.0 update filler for $rel")
    } > "$f.tmp"
    mv "$f.tmp" "$f"
done < <(find "$new" -type f ! -path "$new/metaData/*" -print0 | LC_ALL=C sort -z)

rm -rf "$out"
mv "$new" "$out"
echo "$stamp" > "$out.stamp"
