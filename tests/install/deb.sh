#!/usr/bin/env bash
# Builds the .deb as a packager does (scripts/package) and checks its control fields, its contents,
# its copyright file, changelog and README, and that lintian finds nothing to warn about.
set -euo pipefail
export LC_ALL=C.UTF-8  # the check for Russian text reads letters, not bytes
source_dir="$1" build="$2" version="$3" id="$4"
source "$(dirname "$0")/common.sh"

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
deb="$("$source_dir/scripts/package" "$build" 2>"$log")" || fail "scripts/package: $(cat "$log")"
[[ -f "$deb" ]] || fail "scripts/package made no package: $deb"
# cpack ran in the source tree and wrote nothing there.
leftovers="$(find "$source_dir" -maxdepth 1 \( -name '*.deb' -o -name _CPack_Packages \))"
[[ -z "$leftovers" ]] || fail "cpack wrote into the source tree: $leftovers"

while read -r field expected; do
    actual="$(dpkg-deb --field "$deb" "$field")"
    [[ "$actual" == "$expected" ]] || fail "$field is '$actual', expected '$expected'"
done <<TABLE
Package zorvandika
Version $version
Architecture $(dpkg --print-architecture)
Section games
TABLE
# The description is in English alone, as Debian's untranslated fields are.
description="$(dpkg-deb --field "$deb" Description)"
[[ "$description" == "15 puzzle game"$'\n'* ]] || fail "the Description's summary: $description"
! grep -qP '\p{Cyrillic}' <<<"$description" || fail "the Description is not in English alone: $description"
# dpkg-shlibdeps found the libraries the program is linked with, by the names of this release's
# packages: since the 64-bit time transition (Debian 13) some end in "t64" (libqt6core6t64).
depends="$(dpkg-deb --field "$deb" Depends)"
depended_on="$(tr ',|' '\n\n' <<<"$depends" | awk '{ print $1 }')"
for library in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6; do
    grep -qxE "${library//+/\\+}(t64)?" <<<"$depended_on" || fail "Depends does not name $library: $depends"
done

# Every file of the game, the program in /usr/games, and nothing outside /usr.
contents="$(dpkg-deb --contents "$deb")"
while read -r path; do
    grep -qE " \./usr/${path//./\\.}$" <<<"$contents" || fail "the package lacks /usr/$path"
done < <(expected_files "$id" games)
grep -qE '^-rwxr-xr-x .* \./usr/games/zorvandika$' <<<"$contents" || fail "/usr/games/zorvandika is not executable"
outside="$(awk '{ print $NF }' <<<"$contents" | grep -vE '^\./(usr/)?$|^\./usr/' || true)"
[[ -z "$outside" ]] || fail "the package has files outside /usr: $outside"

unpacked="$(mktemp -d)"
trap 'rm -f "$log"; rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$deb" "$unpacked"
# The changelog's latest entry is this version; the README, which the About window points to, is
# the project's; the copyright file names both licences and holds their texts.
zcat "$unpacked/usr/share/doc/zorvandika/changelog.Debian.gz" >"$unpacked/changelog"
changelog_version="$(dpkg-parsechangelog -l "$unpacked/changelog" -S Version)"
[[ "$changelog_version" == "$version" ]] || fail "the changelog's latest version is $changelog_version, not $version"
zcat "$unpacked/usr/share/doc/zorvandika/README.md.gz" | cmp -s - "$source_dir/README.md" ||
    fail "the README in the package is not the project's"
copyright="$unpacked/usr/share/doc/zorvandika/copyright"
for text in '^License: MIT$' '^License: OFL-1.1$' '^ Permission is hereby granted' '^ SIL OPEN FONT LICENSE Version 1.1'; do
    grep -qE "$text" "$copyright" || fail "the copyright file lacks '$text'"
done

# Debian's own checker: no error and no warning (its informational notes are shown, not failed on).
report="$(lintian --fail-on error,warning --info "$deb" 2>&1)" || fail "lintian: $report"
grep -vE '^running with root privileges' <<<"$report" || true
echo "deb test passed"
