#!/usr/bin/env bash
# The package step of scripts/run and scripts/test for a user who cannot install: it names the
# missing packages and stops, whether there is no sudo or sudo fails.
set -euo pipefail
source_dir="$1"
source "$(dirname "$0")/common.sh"

tools="$(mktemp -d)"
trap 'rm -rf "$tools"' EXIT
chmod 755 "$tools"
ln -s "$(command -v dpkg-query)" "$tools/dpkg-query"
# A copy nobody can read, wherever the source tree lies.
mkdir -p "$tools/src/scripts"
cp "$source_dir/scripts/deps.sh" "$tools/src/scripts/"
chmod -R a+rX "$tools/src"
missing=zorvandika-test-no-such-package

# Runs install_missing as user nobody with only the tools in $tools on PATH; prints its status and
# its messages.
install_as_nobody() {
    local status=0
    setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH="$tools" /bin/bash -c \
        'source "$1/scripts/deps.sh"; install_missing bash "$2"; echo "went on"' \
        bash "$tools/src" "$missing" >"$tools/out" 2>&1 || status=$?
    echo "$status"
}

while IFS='|' read -r sudo expected what; do
    rm -f "$tools/sudo"
    if [[ -n "$sudo" ]]; then
        printf '#!/bin/sh\nexit 1\n' >"$tools/sudo"
        chmod 755 "$tools/sudo"
    fi
    status="$(install_as_nobody)"
    out="$(cat "$tools/out")"
    ((status == 1)) || fail "$what: status $status, expected 1: $out"
    grep -qF "$expected" <<<"$out" || fail "$what: no '$expected' in: $out"
    grep -qF "$missing" <<<"$out" || fail "$what: the missing package is not named: $out"
    ! grep -qE '\bbash\b|went on' <<<"$out" || fail "$what: named an installed package or went on: $out"
done <<'TABLE'
|Not root and no sudo|without sudo
failing|Could not install the missing Debian packages|with a sudo that fails
TABLE
echo "deps test passed"
