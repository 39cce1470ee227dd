#!/usr/bin/env bash
# The design page names only what the program has, and its check finds a name, a file or a folder the
# program does not have, a name that only the tests have among them.
set -euo pipefail
root="$1"
check="$(dirname "$0")/check_design.py"
python3 "$check" "$root/docs/design.md" "$root"
page="$(mktemp)"
trap 'rm -f "$page"' EXIT
# Names the tests or the benchmarks have and the program does not: a name that moved into them is gone.
grep -rqw NamedCase "$root/tests" || { echo "FAIL: the tests no longer have NamedCase" >&2; exit 1; }
[[ -f "$root/tests/results/store/store_test.h" && -f "$root/bench/baseline.cpp" ]] ||
    { echo "FAIL: store_test.h or baseline.cpp is gone from the tests" >&2; exit 1; }
for gone in '`TForm1::NoSuchHandler`' '`NoSuchFunction`' '`app/NoSuchFile.cpp`' '`NoSuchUnit.h`' '`nowhere/`' \
    '`NamedCase`' '`store_test.h`' '`baseline.cpp`'; do
    { cat "$root/docs/design.md"; echo "$gone"; } >"$page"
    if python3 "$check" "$page" "$root" 2>/dev/null; then
        echo "FAIL: the check let $gone pass" >&2
        exit 1
    fi
done
echo "design page test passed"
