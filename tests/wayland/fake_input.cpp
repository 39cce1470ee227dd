// A keyboard of the tests' own in kwin, through its fake-input interface (which kwin offers to any
// client only when started with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1): held for a whole test so that the
// seat keeps a keyboard (and a pointer: the device is both), or used for a few keys.
//
//   fake_input hold           keeps the device until killed; prints "ready" once kwin has it
//   fake_input keys KEY...    presses and releases each key in turn: F1, F2, Tab, space or Return,
//                             each optionally after shift+
//
// Keys return once kwin has handled them, so that the caller is in step.
#include <cstdint>

#include "client.h"
#include "fake-input-client.h"
#include "keys.h"

namespace {

constexpr const char *Program = "fake_input";

}  // namespace

int main(int argc, char **argv) {
    CheckKeyboardArguments(Program, argc, argv);
    wl_display *display = Connect(Program);
    // Version 4 is the first with keys.
    auto *input = static_cast<org_kde_kwin_fake_input *>(
        BindGlobal(Program, display, org_kde_kwin_fake_input_interface, 4));
    org_kde_kwin_fake_input_authenticate(input, Program, "the game's tests");
    return UseKeyboard(Program, display, argc, argv, [input](uint32_t code, bool pressed) {
        org_kde_kwin_fake_input_keyboard_key(
            input, code, pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    });
}
