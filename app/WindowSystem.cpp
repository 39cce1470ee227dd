// Chooses the window system before the application object opens it, and turns a missing display into one
// plain line.
#include "WindowSystem.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Whether the Wayland compositor named by the environment offers to draw the title bars of the windows
// it shows (xdg-decoration): there the game's windows look as on X, with the desktop's own title bar.
// False where no compositor answers.
bool CompositorDecorates() {
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return false;
    bool decorates = false;
    static const wl_registry_listener listener = {
        [](void *data, wl_registry *, std::uint32_t, const char *interface, std::uint32_t) {
            if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
                *static_cast<bool *>(data) = true;
        },
        [](void *, wl_registry *, std::uint32_t) {},
    };
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &decorates);
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return answered && decorates;
}

// Whether Qt's Wayland support is installed (a package of its own on Debian).
bool QtHasWayland() {
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QLatin1String("/platforms"));
    return !platforms.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty();
}

// The platforms Qt is to try, in order; empty to leave the choice to Qt.
QByteArray Platforms() {
    const bool x = !qEnvironmentVariableIsEmpty("DISPLAY");
    // A socket handed over by the launcher is taken by the first connection: Qt's must be that one.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return "wayland;xcb";
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return x ? "xcb;wayland" : QByteArray();
    // Where there is an X server too, only where Qt can run on Wayland is the compositor asked.
    if (!x || (QtHasWayland() && CompositorDecorates()))
        return "wayland;xcb";
    return "xcb;wayland";
}

// A message Qt gave while it looked for a window system, kept until it is known whether one opened.
struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};

QList<HeldMessage> held;
QtMessageHandler qtHandler = nullptr;  // Qt's own, which prints

// While the application object opens the window system. Qt reports a failure with warnings about
// each platform it tried and then a fatal message ("Reinstalling the application may fix this
// problem") followed by abort(); none of that helps someone who started the game without a display.
void WhileOpening(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (type == QtFatalMsg) {
        std::fputs(
            "zorvandika: the game needs a graphical display (X11 or Wayland), and none could be opened\n",
            stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    held.append({type, context.file, context.function, context.category, context.line, text});
}

// Runs inside the application object's constructor once the window system is open: from here on
// Qt's messages go out as usual, the held ones first.
void OnOpening() {
    qInstallMessageHandler(qtHandler);
    for (const HeldMessage &m : std::as_const(held)) {
        const auto text = [](const QByteArray &b) { return b.isNull() ? nullptr : b.constData(); };
        const QMessageLogContext context(text(m.file), m.line, text(m.function), text(m.category));
        qt_message_output(m.type, context, m.text);
    }
    held.clear();
}

}  // namespace

void ChooseWindowSystem() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (const QByteArray platforms = Platforms(); !platforms.isEmpty())
            qputenv("QT_QPA_PLATFORM", platforms);
    }
    qtHandler = qInstallMessageHandler(WhileOpening);
    qAddPreRoutine(OnOpening);
}
