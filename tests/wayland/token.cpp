// What a launcher does before it starts a program: asks the compositor for an activation token (the
// xdg-activation interface) and prints it, for the program to take as XDG_ACTIVATION_TOKEN.
#include <cstdio>

#include "client.h"
#include "xdg-activation-v1-client.h"

namespace {

constexpr const char *Program = "token";

void Done(void *data, xdg_activation_token_v1 *, const char *token) {
    std::puts(token);
    *static_cast<bool *>(data) = true;
}

const xdg_activation_token_v1_listener TokenListener = {Done};

}  // namespace

int main(int argc, char **) {
    if (argc != 1)
        Die(Program, "usage: token");
    wl_display *display = Connect(Program);
    auto *activation =
        static_cast<xdg_activation_v1 *>(BindGlobal(Program, display, xdg_activation_v1_interface, 1));
    // A launcher started by a key or a click would name its seat and that input's serial; a token for
    // a start from a script carries neither, which the compositor may take as less trustworthy.
    xdg_activation_token_v1 *token = xdg_activation_v1_get_activation_token(activation);
    bool done = false;
    xdg_activation_token_v1_add_listener(token, &TokenListener, &done);
    xdg_activation_token_v1_commit(token);
    while (!done)
        if (wl_display_dispatch(display) < 0)
            Die(Program, "the connection to the compositor broke before it gave a token");
    wl_display_disconnect(display);
    return 0;
}
