// Bringing windows forward with a launch's tokens, the focus kept on a modal dialog, and the task-bar hint
// on X.
#include "WindowManager.h"

#include <QApplication>
#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#ifdef ZORVANDIKA_X11
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb.h>
#endif

namespace {

#ifdef ZORVANDIKA_X11
// The X connection, where the game runs on X: only there are its windows X windows (the offscreen
// platform, for one, also answers as an X application, without a connection).
xcb_connection_t *X11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The X server's atom of the given name, or XCB_ATOM_NONE when it cannot be had.
xcb_atom_t Atom(xcb_connection_t *connection, const char *name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_window_t RootOf(xcb_connection_t *connection, xcb_window_t window) {
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
    return geometry ? geometry->root : xcb_window_t{XCB_NONE};
}

// The launch's time, which an X startup id carries after "_TIME" (the X server's time of the click that
// launched the start); 0 when it has none. A window manager that prevents focus stealing compares it with
// the player's last action.
std::uint32_t LaunchTime(const QByteArray &startupId) {
    const qsizetype at = startupId.lastIndexOf("_TIME");
    if (at < 0)
        return 0;
    bool ok = false;
    const std::uint32_t time = startupId.mid(at + 5).toUInt(&ok);
    return ok ? time : 0;
}

// Tells the launcher through the root window that the launch with this id is over (its busy cursor
// goes): the X startup-notification message "remove: ID=…", in pieces of 20 bytes, the first marked as
// the beginning.
void EndLaunchFeedback(xcb_connection_t *connection, xcb_window_t root, const QByteArray &startupId) {
    const xcb_atom_t begin = Atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = Atom(connection, "_NET_STARTUP_INFO");
    if (begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE)
        return;
    // The id is quoted, with its backslashes and quotes escaped, and the message ends with a zero byte.
    QByteArray message = "remove: ID=\"";
    for (const char c : startupId) {
        if (c == '"' || c == '\\')
            message += '\\';
        message += c;
    }
    message += "\"";
    message += '\0';
    for (qsizetype at = 0; at < message.size(); at += 20) {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = root;
        event.type = at == 0 ? begin : more;
        std::memcpy(event.data.data8, message.constData() + at,
                    static_cast<std::size_t>(std::min<qsizetype>(20, message.size() - at)));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char *>(&event));
    }
}

// Asks an X window manager for the focus of `window` on behalf of the launch with this startup id: names
// the launch on the window (_NET_STARTUP_ID) and asks to activate it as of the launch's time. Qt's own
// request, which follows, carries the time of the last event the game saw instead.
void ActivateForLaunch(xcb_connection_t *connection, xcb_window_t window, const QByteArray &startupId) {
    const xcb_window_t root = RootOf(connection, window);
    const xcb_atom_t startupIdAtom = Atom(connection, "_NET_STARTUP_ID");
    const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
    const xcb_atom_t activeWindow = Atom(connection, "_NET_ACTIVE_WINDOW");
    if (root == XCB_NONE || startupIdAtom == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE ||
        activeWindow == XCB_ATOM_NONE)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, startupIdAtom, utf8, 8,
                        static_cast<std::uint32_t>(startupId.size()), startupId.constData());
    if (const std::uint32_t time = LaunchTime(startupId)) {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = activeWindow;
        event.data.data32[0] = 1;  // from an application
        event.data.data32[1] = time;
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&event));
    }
    EndLaunchFeedback(connection, root, startupId);
    xcb_flush(connection);
}
#endif

// Whether the modal window `modal` keeps input from `window`: an application-modal one from every window
// but its own, a window-modal one from the windows it belongs to.
bool Blocks(const QWindow *modal, const QWindow *window) {
    for (const QWindow *w = window; w; w = w->transientParent())
        if (w == modal)
            return false;
    if (modal->modality() == Qt::ApplicationModal)
        return true;
    for (const QWindow *w = modal->transientParent(); w; w = w->transientParent())
        if (w == window)
            return true;
    return false;
}

// The window the player's keys belong to while `window` is blocked: the modal dialog in front of it.
QWidget *InFront(QWidget *window) {
    QWidget *modal = QApplication::activeModalWidget();
    return modal && modal != window ? modal : window;
}

}  // namespace

void BringForward(QWidget *window, const LaunchTokens &tokens) {
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    QWidget *target = InFront(window);
    if (target != window)
        target->raise();
    // Qt's Wayland support activates with the token in the environment, once, where there is one; without
    // it, a compositor gives the focus only to a window that has it already.
    if (QGuiApplication::platformName() == QLatin1String("wayland") && !tokens.activation.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", tokens.activation);
#ifdef ZORVANDIKA_X11
    if (xcb_connection_t *connection = X11Connection(); connection && !tokens.startupId.isEmpty())
        ActivateForLaunch(connection, static_cast<xcb_window_t>(target->winId()), tokens.startupId);
#endif
    target->activateWindow();
}

void KeepModalsInFront() {
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qGuiApp, [](QWindow *focused) {
        if (QWindow *modal = QGuiApplication::modalWindow(); modal && focused && Blocks(modal, focused))
            modal->requestActivate();
    });
}

void SkipTaskBar(const QWidget *dialog) {
#ifdef ZORVANDIKA_X11
    // Qt marks the dialog a dialog (_NET_WM_WINDOW_TYPE_DIALOG) and keeps the states an unmapped window
    // already holds when it maps it, adding its own. The window manager drops them when the window is
    // withdrawn, so they are set before every mapping.
    xcb_connection_t *connection = X11Connection();
    if (!connection)
        return;
    const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skip = Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(dialog->winId()), state,
                        XCB_ATOM_ATOM, 32, 1, &skip);
#else
    Q_UNUSED(dialog);
#endif
}
