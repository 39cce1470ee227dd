// What the tests' Wayland clients share: the connection, a compositor global, an input event's time.
#include "client.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Lives on BindGlobal's stack and reaches Global as the listener's data; bound stays null until a
// global matches.
struct Wanted {
    const wl_interface &interface;
    unsigned version;
    void *bound = nullptr;
};

// Runs once for each global announced. The first match wins, and it is bound at the version asked
// for, not the one offered: offered 7 and wanted 4 gives 4.
void Global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version) {
    auto &wanted = *static_cast<Wanted *>(data);
    if (wanted.bound == nullptr && std::strcmp(interface, wanted.interface.name) == 0 &&
        version >= wanted.version)
        wanted.bound = wl_registry_bind(registry, name, &wanted.interface, wanted.version);
}

// libwayland aborts on an event whose handler is null, so removals need this empty one.
void GlobalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener RegistryListener = {Global, GlobalRemove};

}  // namespace

void Die(const char *program, const char *message) {
    std::fprintf(stderr, "%s: %s\n", program, message);
    std::exit(1);
}

wl_display *Connect(const char *program) {
    wl_display *display = wl_display_connect(nullptr);
    if (display == nullptr)
        Die(program, "no Wayland compositor to connect to");
    return display;
}

void *BindGlobal(const char *program, wl_display *display, const wl_interface &interface, unsigned version) {
    Wanted wanted{interface, version};
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &RegistryListener, &wanted);
    // The announcements are dispatched to Global during this round trip; before it, bound is still
    // null.
    if (wl_display_roundtrip(display) < 0)
        Die(program, "the connection to the compositor broke");
    // The bound object outlives the registry it came from.
    wl_registry_destroy(registry);
    if (wanted.bound == nullptr) {
        std::fprintf(stderr, "%s: the compositor does not offer %s version %u\n", program, interface.name,
                     version);
        std::exit(1);
    }
    return wanted.bound;
}

uint32_t EventTime() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 12 s and 345678901 ns give 12345; the cast wraps to zero after about 49.7 days.
    return static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}
