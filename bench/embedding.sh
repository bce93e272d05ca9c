#!/usr/bin/env bash
# Measures the embedding step for a payload of the shipped product's size: packing a
# ~170 MB product folder into the ZIP, writing the assembler source, and assembling it into
# the object the executable links. Prints seconds and peak memory of each step.
#
# Usage: bench/embedding.sh [MEGABYTES]   (default 170)
source "$(dirname "$0")/../scripts/common.sh"

megabytes="${1:-170}"
ensure_packages "${BUILD_PACKAGES[@]}" time
mkdir -p "$BUILD_DIR"
build_targets pluginsetup-pack

work="$(mktemp -d /tmp/pluginsetup-embed.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# Random data compresses as badly as real audio and plug-in binaries.
mkdir -p "$work/product/metaData" "$work/product/ContentLibrary"
printf 'Bench' > "$work/product/metaData/productName.txt"
for i in $(seq 1 "$megabytes"); do
    head -c 1000000 /dev/urandom > "$work/product/ContentLibrary/ir$i.oskel"
done

measure() {
    local label="$1"; shift
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" > /dev/null
    read -r seconds kilobytes < "$work/time"
    printf '%-40s %8.2f s %8d MB peak\n' "$label" "$seconds" $(( kilobytes / 1024 ))
}

pack="$BUILD_DIR/pluginsetup-pack"
[ -x "$pack" ] || pack="$(find "$BUILD_DIR" -type f -name pluginsetup-pack -perm -u+x | head -n 1)"

echo "Embedding a ${megabytes} MB product:"
measure "pack folder into ZIP"          "$pack" --allow-broken --zip "$work/product.zip" "$work/product"
measure "write assembler source"         "$pack" --allow-broken --zip "$work/product.zip" --asm "$work/payload.S" "$work/product.zip"
measure "assemble pieces (cc -c)"        cc -c -I "$PROJECT_DIR/cmake" "$work/payload.S" -o "$work/payload.o"
printf '%-40s %8d bytes in %d pieces\n' "ZIP" "$(stat -c %s "$work/product.zip")" "$(grep -c '\.incbin' "$work/payload.S")"
