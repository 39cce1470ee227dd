// Chooses the window system before the application object opens it, and turns a missing display into one
// plain line.
#include "WindowSystem.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QApplication>
#include <QWidget>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// A message Qt gave while it looked for a window system, kept until it is known whether one opened.
struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};

QList<HeldMessage> held;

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
void Opened() {
    qInstallMessageHandler(nullptr);
    for (const HeldMessage &m : std::as_const(held)) {
        const auto text = [](const QByteArray &b) { return b.isNull() ? nullptr : b.constData(); };
        const QMessageLogContext context(text(m.file), m.line, text(m.function), text(m.category));
        qt_message_output(m.type, context, m.text);
    }
    held.clear();
}

}  // namespace

void ChooseWindowSystem() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Wayland stays the fallback for a desktop without an X server.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
#endif
    qInstallMessageHandler(WhileOpening);
    qAddPreRoutine(Opened);
}

LaunchTokens OwnLaunchTokens() { return {qgetenv("XDG_ACTIVATION_TOKEN"), qgetenv("DESKTOP_STARTUP_ID")}; }

void BringForward(QWidget *window, const LaunchTokens &) {
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
    // A box the game waits for stays in front of the window it belongs to.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}
