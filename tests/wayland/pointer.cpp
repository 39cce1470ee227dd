// A pointer device of the tests' own, through wlroots' virtual-pointer interface: held for a whole test
// so that the seat keeps a pointer, or moved to a point of the output layout and clicked there.
//
//   pointer hold                     keeps a pointer device until killed
//   pointer move X Y WIDTH HEIGHT    moves to (X, Y) of the WIDTH × HEIGHT layout (logical pixels)
//   pointer click X Y WIDTH HEIGHT   the same, then presses and releases the left button there
//
// A move or click returns once the compositor has handled it, so that the caller is in step.
#include <linux/input-event-codes.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "client.h"
#include "virtual-pointer-client.h"

namespace {

constexpr const char *Program = "pointer";

uint32_t Coordinate(const char *text) {
    char *end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value > UINT32_MAX)
        Die(Program, "coordinates are whole non-negative numbers");
    return static_cast<uint32_t>(value);
}

void Button(zwlr_virtual_pointer_v1 *pointer, uint32_t state) {
    zwlr_virtual_pointer_v1_button(pointer, EventTime(), BTN_LEFT, state);
    zwlr_virtual_pointer_v1_frame(pointer);
}

}  // namespace

int main(int argc, char **argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    const bool hold = argc == 2 && mode == "hold";
    if (!hold && !(argc == 6 && (mode == "move" || mode == "click")))
        Die(Program, "usage: pointer hold | pointer move|click X Y WIDTH HEIGHT");
    wl_display *display = Connect(Program);
    auto *manager = static_cast<zwlr_virtual_pointer_manager_v1 *>(
        BindGlobal(Program, display, zwlr_virtual_pointer_manager_v1_interface, 1));
    zwlr_virtual_pointer_v1 *pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, nullptr);
    if (hold) {
        // Nothing to send: the device lives as long as the connection.
        while (wl_display_dispatch(display) >= 0) {
        }
        return 0;
    }
    zwlr_virtual_pointer_v1_motion_absolute(pointer, EventTime(), Coordinate(argv[2]), Coordinate(argv[3]),
                                            Coordinate(argv[4]), Coordinate(argv[5]));
    zwlr_virtual_pointer_v1_frame(pointer);
    if (mode == "click") {
        Button(pointer, 1);
        Button(pointer, 0);
    }
    if (wl_display_roundtrip(display) < 0)
        Die(Program, "the connection to the compositor broke");
    wl_display_disconnect(display);
    return 0;
}
