// The keys the tests' keyboards press, by the names the tests give them, and what a keyboard client does.
#pragma once

#include <linux/input-event-codes.h>

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "client.h"

// The input code of F1, F2, Tab, space or Return; exits with a message for any other name.
uint32_t KeyCode(const char *program, std::string_view name);

// Presses and releases the key named (a name KeyCode knows, optionally after "shift+", which holds the
// left Shift around it) through `send(code, pressed)`.
template <typename Send>
void PressKey(const char *program, std::string_view name, Send send) {
    constexpr std::string_view Shift = "shift+";
    const bool shifted = name.substr(0, Shift.size()) == Shift;
    const uint32_t code = KeyCode(program, shifted ? name.substr(Shift.size()) : name);
    if (shifted)
        send(KEY_LEFTSHIFT, true);
    send(code, true);
    send(code, false);
    if (shifted)
        send(KEY_LEFTSHIFT, false);
}

// Checks a keyboard client's arguments, "hold" or "keys KEY...", and exits with its usage otherwise.
void CheckKeyboardArguments(const char *program, int argc, char **argv);

// What a keyboard client does once its device is on the seat, by its checked arguments: "hold" prints
// "ready" and keeps the connection, and with it the device, until killed; "keys KEY..." presses and
// releases each key in turn through `send` (PressKey) and returns once the compositor has handled them,
// so that the caller is in step. Returns the program's exit status.
template <typename Send>
int UseKeyboard(const char *program, wl_display *display, int argc, char **argv, Send send) {
    if (std::string_view(argv[1]) == "hold") {
        if (wl_display_roundtrip(display) < 0)
            Die(program, "the connection to the compositor broke");
        std::puts("ready");
        std::fflush(stdout);
        // Nothing more to send: the device lives as long as the connection.
        while (wl_display_dispatch(display) >= 0) {
        }
        return 0;
    }
    for (int i = 2; i < argc; ++i)
        PressKey(program, argv[i], send);
    if (wl_display_roundtrip(display) < 0)
        Die(program, "the connection to the compositor broke");
    wl_display_disconnect(display);
    return 0;
}
