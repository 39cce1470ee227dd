// Entry point: the application object, its windows in their order, and the event loop.
#include <QApplication>
#include <QDateTime>
#include <QIcon>
#include <QStyleFactory>
#include <cstdlib>
#include <future>
#include <utility>

#include "ExitSignals.h"
#include "RandomSource.h"
#include "ResultsStore.h"
#include "SingleInstance.h"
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

// When the X server goes away (a logout that ends by killing the display), Qt's connection to it ends
// the process with exit() from inside the event loop, past every close. While the main window lives, an
// exit handler then saves the results: into the results file, else a rescue file, with no widget call.
class SaveAtExit {
public:
    explicit SaveAtExit(TForm1 &form) {
        form_ = &form;
        [[maybe_unused]] static const bool registered = std::atexit(Run) == 0;
    }
    ~SaveAtExit() { form_ = nullptr; }
    SaveAtExit(const SaveAtExit &) = delete;
    SaveAtExit &operator=(const SaveAtExit &) = delete;

private:
    static void Run() {
        if (form_)
            form_->SaveAtAbruptEnd();
    }
    static inline TForm1 *form_ = nullptr;
};

}  // namespace

int main(int argc, char *argv[]) {
    ExitSignals::Install();
    ChooseWindowSystem();
    // The program takes no arguments: Qt sees only the program name.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    ExitSignals exitSignals;
    QApplication::setApplicationName(QStringLiteral("Zorvandika"));
    QApplication::setApplicationVersion(QStringLiteral(ZORVANDIKA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zorvandika.Zorvandika"));
    SingleInstance instance;
    if (!instance.Claim())
        return 0;  // the game already running on this results file has come forward instead
    // A large results file takes a while to read and inflate: that goes on beside the making of the
    // windows, on another core.
    std::future<results::StoreLoad> load = results::StartLoad();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128})
        icon.addFile(QStringLiteral(":/icons/zorvandika-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);

    TForm1 Form1(SeedFromClock(), std::move(load));
    // The dialogs belong to the main window: the window system keeps them with it and gives them no
    // task-bar entries of their own.
    TForm2 Form2(Form1.Results, Form1.Game, &Form1);
    TAboutBox AboutBox(&Form1);
    Form1.Form2 = &Form2;
    Form1.AboutBox = &AboutBox;
    const SaveAtExit saveAtExit(Form1);
    exitSignals.SetReceiver([&Form1](int signal) { Form1.SignalClose(signal); });

    Form1.show();
    instance.SetWindow(&Form1);
    return app.exec();
}
