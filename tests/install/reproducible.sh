#!/usr/bin/env bash
# Builds the .deb twice with scripts/package, from two copies of the source tree at different paths,
# each run from another folder, the second into a build folder outside its tree, the copies' files
# dated and permitted differently: the two packages
# must be the same bytes, every member dated from the last commit, and every compile line must keep
# Debian's optimisation level.
set -euo pipefail
source_dir="$1"
source "$(dirname "$0")/common.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The tree as it stands (changes not yet committed included; a tree that is no git checkout as it is), committed in a repository of its own
# at a known date, from which the package takes its dates.
commit_date=1797336000  # 2026-12-15 12:00:00 UTC
copy_tree() {
    local dir="$1"
    mkdir -p "$dir"
    if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
            (cd "$source_dir" && tar --null --files-from=- --ignore-failed-read -cf -) | tar -xf - -C "$dir"
    else  # a tree that is no checkout: its files but the builds'
        tar -C "$source_dir" --exclude=./build -cf - . | tar -xf - -C "$dir"
    fi
    GIT_AUTHOR_DATE="@$commit_date +0000" GIT_COMMITTER_DATE="@$commit_date +0000" \
        git -C "$dir" -c init.defaultBranch=main -c user.name=test -c user.email=test@localhost \
        -c commit.gpgsign=false init -q
    git -C "$dir" add -A
    GIT_AUTHOR_DATE="@$commit_date +0000" GIT_COMMITTER_DATE="@$commit_date +0000" \
        git -C "$dir" -c user.name=test -c user.email=test@localhost -c commit.gpgsign=false \
        commit -qm 'the tree under test'
}

# The first copy keeps the files' own dates and is built from its own top folder; the second, made
# under another umask, has every file dated 2001 and is built from a folder outside it, into another.
copy_tree "$work/first/zorvandika"
(umask 077 && copy_tree "$work/second/elsewhere/zorvandika")
find "$work/second/elsewhere/zorvandika" -path '*/.git' -prune -o -exec touch -h -d @1000000000 {} +
mkdir "$work/started-here"

log="$work/log"
# One compiler at a time, leaving the other core to the tests that run beside this one.
export CMAKE_BUILD_PARALLEL_LEVEL=1
first="$(cd "$work/first/zorvandika" && scripts/package 2>"$log")" || fail "first scripts/package: $(cat "$log")"
second="$(cd "$work/started-here" && umask 077 &&
    "$work/second/elsewhere/zorvandika/scripts/package" "$work/second/build-outside" 2>"$log")" ||
    fail "second scripts/package: $(cat "$log")"

# Where the packages differ, which members do and how, for whoever has to find out why.
describe_difference() {
    local which dir
    for which in first second; do
        dir="$work/$which.unpacked"
        mkdir -p "$dir"
        dpkg-deb --ctrl-tarfile "${!which}" | tar -xf - -C "$dir"
        dpkg-deb --contents "${!which}" >"$dir/contents"
        (cd "$dir" && ar tv "${!which}" >ar)
    done
    diff -r "$work/first.unpacked" "$work/second.unpacked" || true
}
if ! cmp -s "$first" "$second"; then
    describe_difference >&2
    fail "two builds of the same tree differ: $(sha256sum "$first" "$second")"
fi
sha256sum "$first" "$second"

# The archive's members and every file and folder in the package carry the commit's date.
python3 - "$first" "$commit_date" <<'PY' || fail "the package is not dated from the last commit"
import io, sys, tarfile

path, date = sys.argv[1], int(sys.argv[2])
data = open(path, "rb").read()
assert data.startswith(b"!<arch>\n")
offset, wrong = 8, []
while offset < len(data):
    header = data[offset:offset + 60]
    name, mtime, size = header[:16].decode().strip(), int(header[16:28]), int(header[48:58])
    member = data[offset + 60:offset + 60 + size]
    offset += 60 + size + size % 2
    if mtime != date:
        wrong.append(f"{name}: {mtime}")
    if name.startswith(("control.tar", "data.tar")):
        with tarfile.open(fileobj=io.BytesIO(member)) as tar:
            wrong += [f"{name}/{m.name}: {m.mtime}" for m in tar if m.mtime != date]
for line in wrong:
    print(line, file=sys.stderr)
sys.exit(1 if wrong else 0)
PY

# Debian's optimisation flag is the last on every compile line, so DEB_BUILD_OPTIONS reaches it.
debian_level="$(dpkg-buildflags --get CXXFLAGS | grep -oE '(^| )-O[^ ]*' | tail -n 1 | tr -d ' ')"
python3 - "$work/first/zorvandika/build/package/compile_commands.json" "$debian_level" <<'PY' ||
import json, re, shlex, sys

commands, level = json.load(open(sys.argv[1])), sys.argv[2]
wrong = [c["file"] for c in commands
         if [a for a in shlex.split(c["command"]) if re.fullmatch(r"-O.*", a)][-1:] != [level]]
for name in wrong:
    print(f"{name} is not compiled with {level} last", file=sys.stderr)
sys.exit(1 if wrong or not commands else 0)
PY
    fail "a compile line's optimisation is not dpkg-buildflags' $debian_level"
echo "reproducible package test passed"
