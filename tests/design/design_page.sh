#!/usr/bin/env bash
# The design page names only what the code has, and its check finds a name, a file or a folder the code
# does not have.
set -euo pipefail
root="$1"
check="$(dirname "$0")/check_design.py"
python3 "$check" "$root/docs/design.md" "$root"
page="$(mktemp)"
trap 'rm -f "$page"' EXIT
for gone in '`TForm1::NoSuchHandler`' '`NoSuchFunction`' '`app/NoSuchFile.cpp`' '`NoSuchUnit.h`' '`nowhere/`'; do
    { cat "$root/docs/design.md"; echo "$gone"; } >"$page"
    if python3 "$check" "$page" "$root" 2>/dev/null; then
        echo "FAIL: the check let $gone pass" >&2
        exit 1
    fi
done
echo "design page test passed"
