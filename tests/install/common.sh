# What the install tests share: the files of an installed game and the failure report. Sourced by them.

# Prints, one a line, the files an installed game consists of, relative to the installation prefix.
# $1: the application id.
expected_files() {
    local id="$1" size
    echo "bin/zorvandika"
    echo "share/applications/$id.desktop"
    echo "share/metainfo/$id.metainfo.xml"
    for size in 16 24 32 48 64 128 256; do
        echo "share/icons/hicolor/${size}x${size}/apps/zorvandika.png"
    done
    echo "share/icons/hicolor/scalable/apps/zorvandika.svg"
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
