// Entry point: the application object, its windows in their order, and the event loop.
#include <QApplication>
#include <QDateTime>
#include <QIcon>
#include <QStyleFactory>

#include "ExitSignals.h"
#include "RandomSource.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "WindowSystem.h"

namespace {

// The only reading of the clock: the UTC time of day seeds the random source.
std::uint32_t SeedFromClock() {
    const QTime now = QDateTime::currentDateTimeUtc().time();
    return puzzle::RandomSource::SeedFromTimeOfDay(now.hour(), now.minute(), now.second(), now.msec());
}

}  // namespace

int main(int argc, char *argv[]) {
    ChooseWindowSystem();
    // The program takes no arguments: Qt sees only the program name.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Zorvandika"));
    QApplication::setApplicationVersion(QStringLiteral(ZORVANDIKA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zorvandika.Zorvandika"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128})
        icon.addFile(QStringLiteral(":/icons/zorvandika-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);

    TForm1 Form1(SeedFromClock());
    // The dialogs belong to the main window: the window system keeps them with it and gives them no
    // task-bar entries of their own.
    TForm2 Form2(Form1.Results, Form1.Game, &Form1);
    TAboutBox AboutBox(&Form1);
    Form1.Form2 = &Form2;
    Form1.AboutBox = &AboutBox;
    ExitSignals exitSignals(&Form1);

    Form1.show();
    return app.exec();
}
