#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks the files, the desktop entry and the AppStream metadata.
set -euo pipefail
export LC_ALL=C.UTF-8  # the check of Russian text reads letters, not bytes
build="$1" version="$2" id="$3"
source "$(dirname "$0")/common.sh"

prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

# Every file of the game is in its place, and the program is executable.
while read -r path; do
    [[ -f "$prefix/$path" ]] || fail "$path was not installed"
done < <(expected_files "$id" bin)
[[ -x "$prefix/bin/zorvandika" ]] || fail "bin/zorvandika is not executable"
# An installed program must not look for libraries in the build tree.
if readelf -d "$prefix/bin/zorvandika" | grep -E 'R(UN)?PATH'; then
    fail "bin/zorvandika keeps a run path"
fi

# The desktop entry: valid without a single warning, naming the installed program and icon.
desktop="$prefix/share/applications/$id.desktop"
report="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop-file-validate: $report"
[[ -z "$report" ]] || fail "desktop-file-validate: $report"
desktop_value() {
    awk -v key="$1" 'index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }' "$desktop"
}
while read -r key expected; do
    actual="$(desktop_value "$key")"
    [[ "$actual" == "$expected" ]] || fail "desktop entry has $key=$actual, expected $expected"
done <<'TABLE'
Type Application
Terminal false
Categories Game;LogicGame;
TABLE
[[ -f "$prefix/bin/$(desktop_value Exec)" ]] || fail "Exec=$(desktop_value Exec) is not an installed program"
icon="$(desktop_value Icon)"
[[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ]] || fail "Icon=$icon has no installed icon"
# English by default, Russian under [ru]; each of them a real text in its own script.
while read -r key; do
    grep -qP '^[[:print:]]+$' <<<"$(desktop_value "$key")" || fail "$key is missing or not plain English"
    grep -qP '\p{Cyrillic}' <<<"$(desktop_value "$key[ru]")" || fail "$key[ru] is missing or not in Russian"
done <<'TABLE'
Name
GenericName
Comment
Keywords
TABLE
[[ "$(desktop_value Name)" == Zorvandika ]] || fail "Name is $(desktop_value Name), expected Zorvandika"

# The manual page is read by man without a warning from groff, and says what it has to.
manual="$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man6/zorvandika.6.gz" 2>"$prefix/man.log")" \
    || fail "man: $(cat "$prefix/man.log")"
[[ ! -s "$prefix/man.log" ]] || fail "man: $(cat "$prefix/man.log")"
# Its FILES name every file the game makes, and EXIT STATUS the status of an end by signal.
while read -r text; do
    grep -qF -- "$text" <<<"$manual" || fail "the manual page lacks $text"
done <<'TABLE'
NAME
SYNOPSIS
DESCRIPTION
FILES
EXIT STATUS
Zorvandika.result
Zorvandika.result.damaged-
Zorvandika.result.unreadable-
Zorvandika.result.changed-
Zorvandika.result.in-place-
$XDG_DATA_HOME/zorvandika/Zorvandika.result.
$XDG_RUNTIME_DIR/zorvandika-
128 + n
TABLE
! grep -qF 'reads and writes no other files' <<<"$manual" || fail "the manual page says the game writes no other files"

# The AppStream metadata: valid without an error, a warning or a note (pedantic remarks are shown),
# and naming this program, its desktop entry and this version, in English first, in Russian beside.
# Two remarks are allowed, each where the validator makes it: the missing homepage (the game has no
# web site, and AppStream 1.0 warns of it), and the developer's tag where the validator is older than
# that tag (AppStream before 1.0 knew only the name).
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
report="$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1)" || true
allowed=': url-homepage-missing$'
if [[ "$(appstreamcli --version | grep -oE '[0-9]+' | head -n1)" == 0 ]]; then
    allowed+='|: unknown-tag developer$'
fi
! grep -E '^[EWI]: ' <<<"$report" | grep -vE "$allowed" || fail "appstreamcli validate: $report"
grep -qE 'Validation was successful|^W: [^ ]+: url-homepage-missing$' <<<"$report" || fail "appstreamcli validate: $report"
grep -E '^P: ' <<<"$report" || true
while IFS='|' read -r what expected actual; do
    [[ "$actual" == "$expected" ]] || fail "metainfo $what is '$actual', expected '$expected'"
done < <(python3 - "$metainfo" "$id" "$version" <<'PY'
import sys
import xml.etree.ElementTree as ET

path, app_id, version = sys.argv[1:]
root = ET.parse(path).getroot()
latest = root.find("releases/release")
rating = root.find("content_rating")
for what, expected, actual in [
    ("component type", "desktop-application", root.get("type")),
    ("id", app_id, root.findtext("id")),
    ("launchable", app_id + ".desktop", root.findtext("launchable[@type='desktop-id']")),
    ("binary", "zorvandika", root.findtext("provides/binary")),
    ("latest release", version, None if latest is None else latest.get("version")),
    ("content rating", "oars-1.1", None if rating is None else rating.get("type")),
    ("licence", "MIT AND OFL-1.1", root.findtext("project_license")),
    ("developer's id", "org.zorvandika", None if root.find("developer") is None else root.find("developer").get("id")),
]:
    print(f"{what}|{expected}|{actual}")
# Each text untranslated in English, with its Russian beside it.
lang = "{http://www.w3.org/XML/1998/namespace}lang"
for tag, english, russian in [
    ("name", "Zorvandika", "Зорвандика"),
    ("summary", "The 15 puzzle", "Игра в пятнашки"),
    ("developer/name", "The Zorvandika developers", "Команда Зорвандики"),
]:
    texts = {e.get(lang): e.text for e in root.findall(tag)}
    print(f"untranslated {tag}|{english}|{texts.get(None)}")
    print(f"Russian {tag}|{russian}|{texts.get('ru')}")
    print(f"languages of {tag}|None ru|{' '.join(sorted(map(str, texts)))}")
paragraphs = {p.get(lang): p.text for p in root.findall("description/p")}
for what, expected, actual in [
    ("description's languages", "None ru", " ".join(sorted(map(str, paragraphs)))),
    ("Cyrillic in the untranslated description", "False",
     str(any("\u0400" <= c <= "\u04ff" for c in paragraphs.get(None) or "Я"))),
]:
    print(f"{what}|{expected}|{actual}")
PY
)
echo "install tree test passed"
