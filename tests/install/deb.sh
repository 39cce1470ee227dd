#!/usr/bin/env bash
# Builds the .deb from the build tree with cpack and checks its control fields and its contents.
set -euo pipefail
build="$1" version="$2" id="$3"
source "$(dirname "$0")/common.sh"

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || fail "cpack: $(cat "$out/cpack.log")"
debs=("$out"/*.deb)
((${#debs[@]} == 1)) && [[ -f "${debs[0]}" ]] || fail "cpack made ${#debs[@]} packages: ${debs[*]}"
deb="${debs[0]}"

while read -r field expected; do
    actual="$(dpkg-deb --field "$deb" "$field")"
    [[ "$actual" == "$expected" ]] || fail "$field is '$actual', expected '$expected'"
done <<TABLE
Package zorvandika
Version $version
Architecture $(dpkg --print-architecture)
Section games
TABLE
# dpkg-shlibdeps found the libraries the program is linked with.
depends="$(dpkg-deb --field "$deb" Depends)"
depended_on="$(tr ',|' '\n\n' <<<"$depends" | awk '{ print $1 }')"
for library in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6; do
    grep -qxF "$library" <<<"$depended_on" || fail "Depends does not name $library: $depends"
done

# Every file of the game, under /usr, and nothing anywhere else.
contents="$(dpkg-deb --contents "$deb")"
while read -r path; do
    grep -qE " \./usr/${path//./\\.}$" <<<"$contents" || fail "the package lacks /usr/$path"
done < <(expected_files "$id")
grep -qE '^-rwxr-xr-x .* \./usr/bin/zorvandika$' <<<"$contents" || fail "/usr/bin/zorvandika is not executable"
outside="$(awk '{ print $NF }' <<<"$contents" | grep -vE '^\./(usr/)?$|^\./usr/' || true)"
[[ -z "$outside" ]] || fail "the package has files outside /usr: $outside"
echo "deb test passed"
