# What the install tests share: the files of an installed game and the failure report. Sourced by them.

# Prints, one a line, the files an installed game consists of, relative to the installation prefix.
# $1: the application id; $2: the program's directory (bin, or games in the .deb).
expected_files() {
    local id="$1" bindir="$2" size
    echo "$bindir/zorvandika"
    echo "share/applications/$id.desktop"
    echo "share/metainfo/$id.metainfo.xml"
    echo "share/man/man6/zorvandika.6.gz"
    echo "share/doc/zorvandika/copyright"
    echo "share/doc/zorvandika/changelog.Debian.gz"
    echo "share/doc/zorvandika/README.md.gz"
    echo "share/lintian/overrides/zorvandika"
    for size in 16 24 32 48 64 128 256; do
        echo "share/icons/hicolor/${size}x${size}/apps/zorvandika.png"
    done
    echo "share/icons/hicolor/scalable/apps/zorvandika.svg"
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
