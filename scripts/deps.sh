# Debian packages the project needs, and the one step that installs whichever are missing.
# Sourced by scripts/run, scripts/test and scripts/package.

# To build and run the game, and nothing more: on a Wayland desktop it runs through Qt's Wayland support.
BUILD_PACKAGES=(cmake ninja-build g++ qt6-base-dev zlib1g-dev libwayland-dev qt6-wayland)
# To run the test suite and the benchmarks: GoogleTest, the start-up benchmark's X event watcher
# (libxcb, xcb-damage, found through pkg-config), an X server of its own, pointer and keyboard
# input, a fixed clock, the accessibility bus and its Python reader, a window manager to minimise
# under, Wayland compositors of their own (sway; weston, which draws no title bars; GNOME's mutter and
# KDE Plasma's kwin with its title bars, breeze) with XWayland, keys and screenshots there (ImageMagick
# takes an X window's picture alone), the code generator and the protocol definitions of the tests'
# own Wayland clients (a pointer, a keyboard, a launcher, kwin's fake input), a tracer that fails system calls on
# purpose, a FUSE file system that makes no unnamed files, the fuzzing compiler and runtime, the
# formatter that keeps one style (one version, 19, which Debian 12 and 13 both have: each version
# formats a few places its own way), git for the package's reproducibility test, and the package,
# manual-page and desktop-file checkers. GTK's platform theme for Qt (which Debian's libqt6gui6
# recommends) and qt6ct are there for the tests and the start-up benchmark in a desktop session's
# environment, where Qt would load them: the game must look, start and save as it does without them.
TEST_PACKAGES=(pkg-config libgtest-dev libxcb1-dev libxcb-damage0-dev
               xvfb xdotool libfaketime x11-utils python3 dbus at-spi2-core python3-gi gir1.2-atspi-2.0
               twm sway weston xwayland grim wayland-protocols qt6-gtk-platformtheme qt6ct
               mutter kwin-wayland breeze imagemagick plasma-wayland-protocols
               strace bindfs clang libclang-rt-dev clang-format-19 git dpkg-dev lintian man-db appstream desktop-file-utils)
# Plasma's platform theme for Qt 6, for the same tests, where the release has one: Debian 13 on (Debian
# 12's is Qt 5's, which the game never loads).
if [[ "$(. /etc/os-release && echo "${VERSION_ID:-99}")" -ge 13 ]]; then
    TEST_PACKAGES+=(plasma-integration)
fi
# To build the .deb.
PACKAGE_PACKAGES=(dpkg-dev)

# Installs whichever of the given packages are missing, as root or through sudo; where neither is
# possible, or the installation fails, names the missing packages and stops. A package this release's
# archive does not have is named and left out, and the others are installed all the same: then it
# returns 1, and the caller decides whether it can go on without it.
install_missing() {
    local missing=() pkg
    for pkg in "$@"; do
        if [[ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" != "install ok installed" ]]; then
            missing+=("$pkg")
        fi
    done
    ((${#missing[@]} == 0)) && return 0
    local sudo=()
    if ((EUID != 0)); then
        if ! command -v sudo >/dev/null; then
            echo "Missing Debian packages: ${missing[*]}" >&2
            echo "Not root and no sudo: install them as root with apt-get install ${missing[*]}" >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    if ! "${sudo[@]}" true; then
        echo "Could not install the missing Debian packages: ${missing[*]}" >&2
        exit 1
    fi
    local available=() absent=()
    # An update that fails for one repository still refreshes the others; what apt then knows decides.
    "${sudo[@]}" apt-get update -qq || echo "apt-get update reported errors: going on with what it could read" >&2
    for pkg in "${missing[@]}"; do
        if [[ "$(apt-cache policy "$pkg" 2>/dev/null | sed -n 's/^ *Candidate: //p')" =~ ^(|\(none\))$ ]]; then
            absent+=("$pkg")
        else
            available+=("$pkg")
        fi
    done
    if ((${#available[@]})); then
        echo "Installing: ${available[*]}"
        if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${available[@]}"; then
            echo "Could not install the missing Debian packages: ${available[*]}" >&2
            exit 1
        fi
    fi
    if ((${#absent[@]})); then
        echo "Not in this release's package archive, so left out: ${absent[*]}" >&2
        return 1
    fi
}
