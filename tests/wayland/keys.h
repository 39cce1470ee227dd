// The keys the tests' keyboards press, by the names the tests give them, as Linux input codes.
#pragma once

#include <linux/input-event-codes.h>

#include <cstdint>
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
