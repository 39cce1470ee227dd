// What the tests' Wayland clients share: the connection, a compositor global, an input event's time.
#pragma once

#include <wayland-client.h>

#include <cstdint>

// A connection to the compositor of WAYLAND_DISPLAY; exits with a message where there is none.
wl_display *Connect(const char *program);

// Binds the compositor's global of `interface` at `version`; exits with a message where the compositor
// offers none, or only an older version.
void *BindGlobal(const char *program, wl_display *display, const wl_interface &interface, unsigned version);

// Ends the program with a message and status 1.
[[noreturn]] void Die(const char *program, const char *message);

// The time of an input event: milliseconds of a monotonic clock, as an input device's are.
uint32_t EventTime();
