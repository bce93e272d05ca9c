#!/usr/bin/env bash
# The Windows build fetches library sources through deb-src lines made from the machine's own
# apt configuration (scripts/common.sh deb_src_lines): each case is an /etc/apt of its own.
set -u
source "$(dirname "$0")/../../scripts/common.sh"
set +e

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
failures=0

# expect NAME EXPECTED_OUTPUT (the case's files are in $root/NAME)
expect() {
    local got
    got="$(deb_src_lines "$root/$1" bookworm)"
    if [ "$got" = "$2" ]; then
        echo "ok    $1"
    else
        echo "FAIL  $1"; echo "--- expected"; echo "$2"; echo "--- got"; echo "$got"
        failures=$((failures + 1))
    fi
}

mkdir -p "$root/deb822/sources.list.d"
cat > "$root/deb822/sources.list.d/debian.sources" <<'SOURCES'
Types: deb
# a comment inside the stanza
URIs: http://mirror.example/debian http://other.example/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb deb-src
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main

Types: deb
URIs: http://mirror.example/old
Suites: bookworm
Components: main
Enabled: no
SOURCES
cat > "$root/deb822/sources.list.d/vendor.sources" <<'SOURCES'
Types: deb
URIs: https://vendor.example/repo
Suites: nodistro
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 -----END PGP PUBLIC KEY BLOCK-----
SOURCES
expect deb822 "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://mirror.example/debian bookworm main contrib
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://mirror.example/debian bookworm-updates main contrib
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://other.example/debian bookworm main contrib
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://other.example/debian bookworm-updates main contrib
deb-src http://mirror.example/debian-security bookworm-security main"

mkdir -p "$root/one-line/sources.list.d"
cat > "$root/one-line/sources.list" <<'SOURCES'
# deb http://commented.example/debian bookworm main
deb [arch=amd64 signed-by=/etc/apt/keyrings/d.gpg] http://mirror.example/debian bookworm main
deb-src http://mirror.example/debian bookworm main
deb http://mirror.example/debian-security bookworm-security main
SOURCES
echo "deb https://vendor.example/repo stable main" > "$root/one-line/sources.list.d/vendor.list"
expect one-line "deb-src [arch=amd64 signed-by=/etc/apt/keyrings/d.gpg] http://mirror.example/debian bookworm main
deb-src http://mirror.example/debian-security bookworm-security main"

mkdir -p "$root/none/sources.list.d"
echo "deb https://vendor.example/repo stable main" > "$root/none/sources.list.d/vendor.list"
expect none ""

[ $failures -eq 0 ] && echo "all cases passed"
exit $((failures > 0))
