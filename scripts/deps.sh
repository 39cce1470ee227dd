# Debian packages the project needs, and the one step that installs whichever are missing.
# Sourced by scripts/run and scripts/test.

# To build and run the game.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev zlib1g-dev libgtest-dev
                libxcb1-dev libxcb-damage0-dev)
# To run the test suite: an X server of its own, pointer and keyboard input, a fixed clock, the
# accessibility bus and its Python reader, a window manager to minimise under, the fuzzing compiler
# and runtime, and the package and desktop-file checkers.
TEST_PACKAGES=(xvfb xdotool libfaketime x11-utils python3 dbus at-spi2-core python3-gi gir1.2-atspi-2.0
               twm clang libclang-rt-14-dev dpkg-dev appstream desktop-file-utils)

install_missing() {
    local missing=() pkg
    for pkg in "$@"; do
        if [[ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" != "install ok installed" ]]; then
            missing+=("$pkg")
        fi
    done
    ((${#missing[@]} == 0)) && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    ((EUID == 0)) || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
