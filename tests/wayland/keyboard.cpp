// A keyboard of the tests' own in sway, through wlroots' virtual-keyboard interface: held for a whole
// test so that the seat keeps a keyboard, or used for a few keys.
//
//   keyboard hold           keeps the device until killed; prints "ready" once sway has it
//   keyboard keys KEY...    presses and releases each key in turn: F1, F2, Tab, space or Return, each
//                           optionally after shift+
//
// Every device has the same keymap. A virtual keyboard brings a keymap of its own, which the seat
// passes on to its clients whenever another device types; with newer sway and XWayland, keys that came
// with a new keymap never reached a window on XWayland. With one keymap there is none to pass on.
//
// Keys return once sway has handled them, so that the caller is in step.
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string_view>

#include "client.h"
#include "keys.h"
#include "virtual-keyboard-client.h"

namespace {

constexpr const char *Program = "keyboard";

// The keys of keys.h at their Linux input codes plus 8, as XKB numbers them, with Shift its modifier.
constexpr std::string_view Keymap = R"(xkb_keymap {
    xkb_keycodes "tests" {
        minimum = 8;
        maximum = 255;
        <TAB> = 23;
        <RTRN> = 36;
        <LFSH> = 50;
        <SPCE> = 65;
        <FK01> = 67;
        <FK02> = 68;
    };
    xkb_types "tests" { include "complete" };
    xkb_compatibility "tests" { include "complete" };
    xkb_symbols "tests" {
        key <TAB> { [ Tab, ISO_Left_Tab ] };
        key <RTRN> { [ Return ] };
        key <LFSH> { [ Shift_L ] };
        key <SPCE> { [ space ] };
        key <FK01> { [ F1 ] };
        key <FK02> { [ F2 ] };
        modifier_map Shift { <LFSH> };
    };
};
)";

// Shift is the keymap's first modifier.
constexpr uint32_t ShiftMask = 1;

// A keyboard device with the keymap on the compositor's seat.
zwp_virtual_keyboard_v1 *MakeKeyboard(wl_display *display) {
    auto *manager = static_cast<zwp_virtual_keyboard_manager_v1 *>(
        BindGlobal(Program, display, zwp_virtual_keyboard_manager_v1_interface, 1));
    auto *seat = static_cast<wl_seat *>(BindGlobal(Program, display, wl_seat_interface, 1));
    zwp_virtual_keyboard_v1 *keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
    const int file = memfd_create("keymap", MFD_CLOEXEC);
    // The compositor reads the keymap as a C string: its NUL goes with it.
    const auto size = static_cast<ssize_t>(Keymap.size() + 1);
    if (file < 0 || write(file, Keymap.data(), static_cast<size_t>(size)) != size)
        Die(Program, "the keymap could not be written to a file of its own");
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file,
                                   static_cast<uint32_t>(size));
    if (wl_display_roundtrip(display) < 0)
        Die(Program, "the connection to the compositor broke");
    close(file);
    return keyboard;
}

}  // namespace

int main(int argc, char **argv) {
    CheckKeyboardArguments(Program, argc, argv);
    wl_display *display = Connect(Program);
    zwp_virtual_keyboard_v1 *keyboard = MakeKeyboard(display);
    return UseKeyboard(Program, display, argc, argv, [keyboard](uint32_t code, bool pressed) {
        zwp_virtual_keyboard_v1_key(keyboard, EventTime(), code,
                                    pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        // A virtual keyboard's keys leave the modifiers as they are: the client says what they are.
        if (code == KEY_LEFTSHIFT)
            zwp_virtual_keyboard_v1_modifiers(keyboard, pressed ? ShiftMask : 0, 0, 0, 0);
    });
}
