// What a launcher does before it starts a program: from its own window, once that has the keyboard
// focus, asks the compositor for an activation token (the xdg-activation interface) tied to its surface,
// its seat and the serial of the keyboard's entry, and prints it, for the program to take as
// XDG_ACTIVATION_TOKEN. Compositors grant the focus with a token only when a focused client asked for
// it; a token without the seat and serial of an input event may only mark the window as urgent.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "client.h"
#include "xdg-activation-v1-client.h"
#include "xdg-shell-client.h"

namespace {

constexpr const char *Program = "token";
constexpr int Side = 64;  // the window's size in pixels: any will do, the compositor may tile it anyway

struct Launcher {
    wl_surface *surface = nullptr;
    wl_seat *seat = nullptr;
    wl_keyboard *keyboard = nullptr;
    bool configured = false;
    bool focused = false;
    uint32_t serial = 0;
    std::string token;
};

void Ping(void *, xdg_wm_base *base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener BaseListener = {Ping};

void SurfaceConfigure(void *data, xdg_surface *surface, uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    static_cast<Launcher *>(data)->configured = true;
}
const xdg_surface_listener SurfaceListener = {SurfaceConfigure};

// The events a version 1 window, keyboard and seat get that the launcher has no use for; the listeners
// name the later versions' events too.
void ToplevelConfigure(void *, xdg_toplevel *, int32_t, int32_t, wl_array *) {}
void ToplevelClose(void *, xdg_toplevel *) {}
void ToplevelBounds(void *, xdg_toplevel *, int32_t, int32_t) {}
void ToplevelCapabilities(void *, xdg_toplevel *, wl_array *) {}
const xdg_toplevel_listener ToplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                ToplevelCapabilities};

void Keymap(void *, wl_keyboard *, uint32_t, int32_t fd, uint32_t) { close(fd); }
void Enter(void *data, wl_keyboard *, uint32_t serial, wl_surface *surface, wl_array *) {
    auto &launcher = *static_cast<Launcher *>(data);
    if (surface == launcher.surface) {
        launcher.focused = true;
        launcher.serial = serial;
    }
}
void Leave(void *data, wl_keyboard *, uint32_t, wl_surface *) {
    static_cast<Launcher *>(data)->focused = false;
}
void Key(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t, uint32_t) {}
void Modifiers(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void RepeatInfo(void *, wl_keyboard *, int32_t, int32_t) {}
const wl_keyboard_listener KeyboardListener = {Keymap, Enter, Leave, Key, Modifiers, RepeatInfo};

void Capabilities(void *data, wl_seat *seat, uint32_t capabilities) {
    auto &launcher = *static_cast<Launcher *>(data);
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && launcher.keyboard == nullptr) {
        launcher.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(launcher.keyboard, &KeyboardListener, &launcher);
    }
}
void SeatName(void *, wl_seat *, const char *) {}
const wl_seat_listener SeatListener = {Capabilities, SeatName};

void Done(void *data, xdg_activation_token_v1 *, const char *token) {
    static_cast<Launcher *>(data)->token = token;
}
const xdg_activation_token_v1_listener TokenListener = {Done};

// A white buffer of Side × Side pixels, shared with the compositor through a memory file.
wl_buffer *WhiteBuffer(wl_shm *shm) {
    constexpr int Stride = Side * 4, Size = Stride * Side;
    const int fd = memfd_create("launcher", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, Size) != 0)
        Die(Program, "no memory file for the window's pixels");
    void *pixels = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED)
        Die(Program, "the window's pixels could not be mapped");
    auto *words = static_cast<uint32_t *>(pixels);
    for (int i = 0; i < Side * Side; ++i)
        words[i] = 0xffffffff;
    munmap(pixels, Size);
    wl_shm_pool *pool = wl_shm_create_pool(shm, fd, Size);
    wl_buffer *buffer = wl_shm_pool_create_buffer(pool, 0, Side, Side, Stride, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

// Handles the compositor's events until `done` holds; ends the program with `why` after ten seconds.
template <typename Condition>
void WaitFor(wl_display *display, Condition done, const char *why) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (wl_display_flush(display) < 0)
            Die(Program, "the connection to the compositor broke");
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0)
            Die(Program, why);
        pollfd connection = {wl_display_get_fd(display), POLLIN, 0};
        if (poll(&connection, 1, static_cast<int>(left)) > 0 && wl_display_dispatch(display) < 0)
            Die(Program, "the connection to the compositor broke");
    }
}

}  // namespace

int main(int argc, char **) {
    if (argc != 1)
        Die(Program, "usage: token");
    wl_display *display = Connect(Program);
    auto *compositor = static_cast<wl_compositor *>(BindGlobal(Program, display, wl_compositor_interface, 1));
    auto *shm = static_cast<wl_shm *>(BindGlobal(Program, display, wl_shm_interface, 1));
    auto *base = static_cast<xdg_wm_base *>(BindGlobal(Program, display, xdg_wm_base_interface, 1));
    auto *activation =
        static_cast<xdg_activation_v1 *>(BindGlobal(Program, display, xdg_activation_v1_interface, 1));
    Launcher launcher;
    launcher.seat = static_cast<wl_seat *>(BindGlobal(Program, display, wl_seat_interface, 1));
    xdg_wm_base_add_listener(base, &BaseListener, nullptr);
    wl_seat_add_listener(launcher.seat, &SeatListener, &launcher);

    // The launcher's window: a toplevel that the compositor shows once it has pixels.
    launcher.surface = wl_compositor_create_surface(compositor);
    xdg_surface *surface = xdg_wm_base_get_xdg_surface(base, launcher.surface);
    xdg_surface_add_listener(surface, &SurfaceListener, &launcher);
    xdg_toplevel *toplevel = xdg_surface_get_toplevel(surface);
    xdg_toplevel_add_listener(toplevel, &ToplevelListener, nullptr);
    xdg_toplevel_set_title(toplevel, "launcher");
    wl_surface_commit(launcher.surface);
    WaitFor(display, [&] { return launcher.configured; }, "the compositor did not configure the window");
    wl_surface_attach(launcher.surface, WhiteBuffer(shm), 0, 0);
    wl_surface_commit(launcher.surface);
    WaitFor(display, [&] { return launcher.focused; }, "the window did not get the keyboard focus");

    xdg_activation_token_v1 *token = xdg_activation_v1_get_activation_token(activation);
    xdg_activation_token_v1_add_listener(token, &TokenListener, &launcher);
    xdg_activation_token_v1_set_serial(token, launcher.serial, launcher.seat);
    xdg_activation_token_v1_set_surface(token, launcher.surface);
    xdg_activation_token_v1_commit(token);
    WaitFor(display, [&] { return !launcher.token.empty(); }, "the compositor gave no token");
    std::puts(launcher.token.c_str());
    wl_display_disconnect(display);
    return 0;
}
